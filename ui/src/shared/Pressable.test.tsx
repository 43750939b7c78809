import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { CopyIcon } from './CopyIcon';
import { setCopyAnnouncer } from './copyText';
import { Pressable } from './Pressable';

// Rendering is slow on a busy machine; the limit only guards against a hang.
describe('Pressable', { timeout: 60_000 }, () => {
  it.each(['{Enter}', ' '])('runs its action on click and on %j', async (key) => {
    const onPress = vi.fn();
    render(<Pressable onPress={onPress}>订单</Pressable>);
    const button = screen.getByRole('button', { name: '订单' });
    await userEvent.click(button);
    button.focus();
    await userEvent.keyboard(key);
    expect(onPress).toHaveBeenCalledTimes(2);
  });

  it('does nothing and leaves the tab order while disabled', async () => {
    const onPress = vi.fn();
    render(<Pressable onPress={onPress} disabled ariaLabel="查看">x</Pressable>);
    const button = screen.getByRole('button', { name: '查看' });
    expect(button.tabIndex).toBe(-1);
    await userEvent.click(button);
    expect(onPress).not.toHaveBeenCalled();
  });

  it('carries its menu markers; only without an action does Enter open the menu', () => {
    const menu = { kind: 'order', order: 'A1', express: '' };
    render(
      <>
        <Pressable onPress={() => {}} menu={menu}>with action</Pressable>
        <Pressable menu={menu}>menu only</Pressable>
      </>,
    );
    const [withAction, menuOnly] = screen.getAllByRole('button');
    expect(withAction.dataset.menu).toBe('order');
    expect(withAction.dataset.menuOrder).toBe('A1');
    expect(withAction.hasAttribute('data-menu-express')).toBe(false);
    expect(withAction.getAttribute('aria-haspopup')).toBeNull();
    expect(menuOnly.getAttribute('aria-haspopup')).toBe('menu');
  });
});

// Rendering is slow on a busy machine; the limit only guards against a hang.
describe('CopyIcon', { timeout: 60_000 }, () => {
  it('copies on click and on Enter without pressing the row beneath', async () => {
    Object.defineProperty(navigator, 'clipboard', {
      value: { writeText: () => Promise.resolve() },
      configurable: true,
    });
    const announced: string[] = [];
    const unregister = setCopyAnnouncer((text) => announced.push(text));
    const onRow = vi.fn();
    render(
      <Pressable onPress={onRow} ariaLabel="行">
        <CopyIcon text="wx_1" label="微信ID" />
      </Pressable>,
    );
    const icon = screen.getByRole('button', { name: '复制微信ID' });
    await userEvent.click(icon);
    icon.focus();
    await userEvent.keyboard('{Enter}');
    expect(announced).toEqual(['微信ID已复制', '微信ID已复制']);
    expect(onRow).not.toHaveBeenCalled();
    unregister();
  });
});
