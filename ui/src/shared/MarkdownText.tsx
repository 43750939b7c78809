import { type AnchorHTMLAttributes, type MouseEvent, useLayoutEffect, useMemo, useRef } from 'react';
import Markdown, { type Components } from 'react-markdown';
import rehypeSanitize from 'rehype-sanitize';
import remarkGfm from 'remark-gfm';

const remarkPlugins = [remarkGfm];
const rehypePlugins = [rehypeSanitize];

export interface MarkdownTextProps {
  text: string;
  // Opens an http(s) address outside the sidebar; without it links are inert.
  onOpenLink?(url: string): void;
}

function webAddress(href: string | undefined): string | undefined {
  if (href === undefined) return undefined;
  try {
    const url = new URL(href);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : undefined;
  } catch {
    return undefined;
  }
}

// Renders untrusted text (AI answers) as GitHub-flavoured markdown; whatever HTML or link could
// run script in the page is sanitised away, since page scripts may call the shell's commands.
// A link never navigates the sidebar itself: a web address goes to the desktop's browser, any
// other address stays plain text.
export function MarkdownText({ text, onOpenLink }: MarkdownTextProps) {
  // The link renderer must keep its identity across renders, or every re-render of the page
  // would replace each link element (losing focus and a click in progress); it reads the
  // latest opener instead.
  const opener = useRef(onOpenLink);
  useLayoutEffect(() => {
    opener.current = onOpenLink;
  });
  const components = useMemo<Components>(() => ({ a: WebLink(opener) }), []);
  return (
    <Markdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={components}>
      {text}
    </Markdown>
  );
}

function WebLink(opener: { current: MarkdownTextProps['onOpenLink'] }) {
  return function Link({
    href,
    children,
    node: _node,
    ...rest
  }: AnchorHTMLAttributes<HTMLAnchorElement> & {
    node?: unknown;
  }) {
    const url = webAddress(href);
    if (url === undefined) return <span>{children}</span>;
    const open = (event: MouseEvent) => {
      event.preventDefault();
      opener.current?.(url);
    };
    return (
      <a {...rest} href={url} rel="noopener noreferrer" onClick={open} onAuxClick={open}>
        {children}
      </a>
    );
  };
}
