import { render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { textMessage } from '../session/chatState';
import { MessageView } from './MessageView';

// The first render of the component library is slow on a loaded machine.
vi.setConfig({ testTimeout: 20000 });

const shown = (text: string, streaming: boolean) =>
  render(
    <MessageView
      message={textMessage('asst-1', 'ai', text, streaming)}
      quotable={false}
      onQuote={vi.fn()}
      onOpenLink={vi.fn()}
      card={null}
    />,
  ).container;

describe('an answer still coming', () => {
  it.each([
    ['no text yet', ''],
    ['only line breaks and blanks so far', '\n\n '],
  ])('shows it is coming while it has %s', (_name, text) => {
    const bubble = shown(text, true);
    expect(bubble.querySelector('.ant-bubble-loading .ant-bubble-dot')).not.toBeNull();
    expect(bubble.querySelector('.ant-bubble-content')).toBeNull();
  });

  it('shows its words once they come, and nothing when it ended without any', () => {
    expect(shown('\n好的', true).querySelector('.ant-bubble-loading')).toBeNull();
    expect(shown('\n好的', true).textContent).toContain('好的');
    expect(shown('\n ', false).innerHTML).toBe('');
  });
});
