import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ToolSwitch, type ToolTab } from './ToolSwitch';

const tools: ToolTab[] = [
  { key: 'customer', label: '客户助手', accessibleName: '客户助手' },
  { key: 'order', label: '订单', accessibleName: '订单信息' },
  { key: 'ai', label: '代购助手', accessibleName: '代购助手', badge: true },
];

function renderSwitch(selected: string, disabled: string[] = []) {
  const onChange = vi.fn();
  render(<ToolSwitch tools={tools} selected={selected} disabled={disabled} onChange={onChange} />);
  return onChange;
}

const focusedName = () => document.activeElement?.getAttribute('aria-label');

// Rendering is slow on a busy machine; the limit only guards against a hang.
describe('ToolSwitch', { timeout: 60_000 }, () => {
  it('is a tab list with only the selected tab in the tab order', () => {
    renderSwitch('order');
    expect(screen.getByRole('tablist', { name: '工具切换' })).toBeTruthy();
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((tab) => tab.tabIndex)).toEqual([-1, 0, -1]);
    expect(tabs.map((tab) => tab.getAttribute('aria-keyshortcuts'))).toEqual([
      'Control+1',
      'Control+2',
      'Control+3',
    ]);
    expect(screen.getByRole('tab', { name: '订单信息', selected: true })).toBeTruthy();
  });

  it.each([
    ['right from the selected tab', 'customer', [], null, '{ArrowRight}', '订单信息'],
    ['left wrapping around', 'customer', [], null, '{ArrowLeft}', '代购助手'],
    ['right from the focused tab', 'customer', [], '订单信息', '{ArrowRight}', '代购助手'],
    ['right past disabled tabs', 'customer', ['order', 'ai'], null, '{ArrowRight}', '客户助手'],
    ['left skipping a disabled tab', 'ai', ['order'], null, '{ArrowLeft}', '客户助手'],
  ])('moves the focus %s', async (_case, selected, disabled, focused, key, expected) => {
    const onChange = renderSwitch(selected, disabled);
    const start = focused ? screen.getByRole('tab', { name: focused }) : null;
    (start ?? screen.getByRole('tab', { selected: true })).focus();
    await userEvent.keyboard(key);
    expect(focusedName()).toBe(expected);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('selects an enabled tab on click and ignores a disabled one', async () => {
    const onChange = renderSwitch('customer', ['order']);
    await userEvent.click(screen.getByRole('tab', { name: '订单信息' }));
    await userEvent.click(screen.getByRole('tab', { name: '代购助手' }));
    expect(onChange.mock.calls).toEqual([['ai']]);
  });

  it('moves the thumb under the selected tab, or the first when it is unknown', () => {
    const { container, rerender } = render(
      <ToolSwitch tools={tools} selected="ai" disabled={[]} onChange={() => {}} />,
    );
    const thumb = () => (container.querySelector('[aria-hidden]') as HTMLElement).style.transform;
    expect(thumb()).toBe('translateX(200%)');
    rerender(<ToolSwitch tools={tools} selected="other" disabled={[]} onChange={() => {}} />);
    expect(thumb()).toBe('translateX(0%)');
  });
});
