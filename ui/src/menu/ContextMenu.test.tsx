import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContextMenu, type OpenMenu } from './ContextMenu';
import type { MenuItem } from './menuItems';
import { Toast } from './Toast';

const item = (key: string, extra: Partial<MenuItem> = {}): MenuItem => ({
  key,
  icon: 'copy',
  label: key,
  onSelect: () => {},
  ...extra,
});

function openMenu(menu: OpenMenu) {
  const frames: (() => void)[] = [];
  const onClose = vi.fn();
  const opener = document.createElement('button');
  opener.textContent = 'row';
  document.body.append(opener);
  opener.focus();
  const view = render(
    <ContextMenu menu={menu} onClose={onClose} requestFrame={(run) => frames.push(run)} />,
  );
  const nextFrame = () => act(() => frames.splice(0).forEach((run) => run()));
  const close = () => view.rerender(<ContextMenu menu={null} onClose={onClose} />);
  return { onClose, opener, nextFrame, close };
}

const focusedLabel = () => document.activeElement?.textContent;

// Rendering is slow on a busy machine; the limit only guards against a hang.
describe('ContextMenu', { timeout: 60_000 }, () => {
  afterEach(() => {
    vi.restoreAllMocks();
    document.body.innerHTML = '';
  });

  it('focuses the first enabled item on the next frame; arrows wrap', async () => {
    const items = [item('busy', { disabled: true }), item('a'), item('b'), item('c')];
    const { nextFrame } = openMenu({ x: 10, y: 10, items });
    expect(focusedLabel()).toBe('row');
    nextFrame();
    expect(focusedLabel()).toBe('a');
    await userEvent.keyboard('{ArrowUp}');
    expect(focusedLabel()).toBe('c');
    await userEvent.keyboard('{ArrowDown}{ArrowDown}');
    expect(focusedLabel()).toBe('b');
  });

  it('closes, gives the focus back, then runs the chosen item', async () => {
    const order: string[] = [];
    const { onClose, opener } = openMenu({
      x: 10,
      y: 10,
      items: [
        item('copy', {
          onSelect: () => order.push(`run, focus on ${focusedLabel()}`),
        }),
      ],
    });
    onClose.mockImplementation(() => order.push('close'));
    await userEvent.click(screen.getByRole('menuitem', { name: 'copy' }));
    expect(order).toEqual(['close', 'run, focus on row']);
    expect(document.activeElement).toBe(opener);
  });

  // A scroll before the first frame is the opening press bringing its row into view.
  it.each([
    ['a pointer press outside', () => fireEvent.pointerDown(document.body), false, 1],
    ['a pointer press inside', () => fireEvent.pointerDown(screen.getByRole('menu')), false, 0],
    ['a scroll anywhere', () => fireEvent.scroll(document.body), true, 1],
    ['a scroll before the first frame', () => fireEvent.scroll(document.body), false, 0],
    ['a window resize', () => fireEvent(window, new Event('resize')), false, 1],
    ['the window losing the focus', () => fireEvent(window, new Event('blur')), false, 1],
  ])('%s closes it (%s, %i)', (_case, happen, afterFrame, closes) => {
    const { onClose, nextFrame } = openMenu({ x: 10, y: 10, items: [item('a')] });
    if (afterFrame) nextFrame();
    happen();
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  it('a menu closed before its first frame leaves nothing listening', () => {
    const { onClose, nextFrame, close } = openMenu({ x: 10, y: 10, items: [item('a')] });
    close();
    nextFrame();
    fireEvent.scroll(document.body);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('returns the focus to the opener when closed from outside', () => {
    const { nextFrame, close, opener } = openMenu({ x: 10, y: 10, items: [item('a')] });
    nextFrame();
    close();
    expect(document.activeElement).toBe(opener);
  });

  it('moves a menu that would cross the right and bottom edges back inside', () => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({
      width: 180,
      height: 96,
    } as DOMRect);
    openMenu({ x: window.innerWidth - 20, y: window.innerHeight - 10, items: [item('a')] });
    const menu = screen.getByRole('menu');
    expect(menu.style.left).toBe(`${window.innerWidth - 8 - 180}px`);
    expect(menu.style.top).toBe(`${window.innerHeight - 8 - 96}px`);
  });
});

// Rendering is slow on a busy machine; the limit only guards against a hang.
describe('Toast', { timeout: 60_000 }, () => {
  it('speaks its text politely, raised above what it must clear', () => {
    const { rerender } = render(<Toast toast={{ id: 1, text: '地址已复制', raise: 28 }} />);
    const region = screen.getByRole('status');
    expect(region.textContent).toBe('地址已复制');
    expect((region.firstElementChild as HTMLElement).style.bottom).toBe('40px');
    rerender(<Toast toast={null} />);
    expect(screen.getByRole('status').textContent).toBe('');
  });
});
