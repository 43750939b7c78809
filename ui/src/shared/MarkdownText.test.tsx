import { fireEvent, render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { MarkdownText } from './MarkdownText';

function renderMarkdown(text: string, onOpenLink?: (url: string) => void): HTMLElement {
  return render(<MarkdownText text={text} onOpenLink={onOpenLink} />).container;
}

describe('MarkdownText', () => {
  it('renders GitHub-flavoured markdown', () => {
    const page = renderMarkdown(
      '| 商品 | 数量 |\n| --- | --- |\n| 茶 | 2 |\n\n~~旧价~~\n\n- [x] 已确认',
    );
    expect(page.querySelectorAll('table td')[0]?.textContent).toBe('茶');
    expect(page.querySelector('del')?.textContent).toBe('旧价');
    expect(page.querySelector('input[type="checkbox"]')).not.toBeNull();
  });

  it.each([
    ['a script element', '<script>window.pwned = 1</script>', 'script'],
    ['an event handler', '<img src="x" onerror="window.pwned = 1">', 'img'],
    ['a frame', '<iframe src="https://example.invalid"></iframe>', 'iframe'],
  ])('leaves out %s written as HTML', (_name, text, tag) => {
    expect(renderMarkdown(text).querySelector(tag)).toBeNull();
  });

  it('hands web links to the opener instead of navigating', async () => {
    const opened: string[] = [];
    const page = renderMarkdown('[b](https://example.invalid/p) <http://x.invalid>', (url) =>
      opened.push(url),
    );
    const [web, auto] = page.querySelectorAll('a');
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    web.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    await userEvent.click(auto);
    fireEvent(web, new MouseEvent('auxclick', { bubbles: true, cancelable: true, button: 1 }));
    expect(opened).toEqual([
      'https://example.invalid/p',
      'http://x.invalid/',
      'https://example.invalid/p',
    ]);
    expect(web.getAttribute('href')).toBe('https://example.invalid/p');
  });

  it('keeps a link the same element across renders, opening with the latest opener', async () => {
    const first = vi.fn();
    const latest = vi.fn();
    const view = render(<MarkdownText text="[b](https://example.invalid/p)" onOpenLink={first} />);
    const link = view.container.querySelector('a');
    // The page re-renders with a fresh opener while the operator is clicking.
    view.rerender(<MarkdownText text="[b](https://example.invalid/p)" onOpenLink={latest} />);
    expect(view.container.querySelector('a')).toBe(link);
    await userEvent.click(link!);
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledWith('https://example.invalid/p');
  });

  it.each([
    ['a script link', '[a](javascript:alert(1))'],
    ['a relative link', '[a](/index.html)'],
    ['an anchor', '[a](#top)'],
    ['a mail link', '[a](mailto:x@y.invalid)'],
  ])('leaves %s inert', async (_name, text) => {
    const open = vi.fn();
    const page = renderMarkdown(text, open);
    expect(page.querySelector('a')).toBeNull();
    await userEvent.click(page.querySelector('span')!);
    expect(page.textContent).toBe('a');
    expect(open).not.toHaveBeenCalled();
  });
});
