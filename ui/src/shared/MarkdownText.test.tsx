import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { MarkdownText } from './MarkdownText';

function renderMarkdown(text: string): HTMLElement {
  return render(<MarkdownText text={text} />).container;
}

describe('MarkdownText', () => {
  it('renders GitHub-flavoured markdown', () => {
    const page = renderMarkdown('| 商品 | 数量 |\n| --- | --- |\n| 茶 | 2 |\n\n~~旧价~~\n\n- [x] 已确认');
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

  it('drops script links but keeps web links', () => {
    const page = renderMarkdown('[a](javascript:alert(1)) [b](https://example.invalid/p)');
    const [script, web] = page.querySelectorAll('a');
    expect(script?.getAttribute('href') ?? '').not.toMatch(/javascript/i);
    expect(web?.getAttribute('href')).toBe('https://example.invalid/p');
  });
});
