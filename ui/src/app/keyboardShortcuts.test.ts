import { describe, expect, it } from 'vitest';
import { shortcutFor, type ShortcutKey, type ShortcutState } from './keyboardShortcuts';

const key = (name: string, mods: Partial<ShortcutKey> = {}): ShortcutKey => ({
  key: name,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});
const idle: ShortcutState = {
  menuOpen: false,
  sheetOpen: false,
  paneOpen: false,
  authed: true,
  customerBound: true,
  focused: null,
};

function element(html: string, selector: string) {
  const host = document.createElement('div');
  host.innerHTML = html;
  return host.querySelector(selector)!;
}
const row = element('<div data-menu="phone" aria-haspopup="menu" tabindex="0">x</div>', 'div');
const inner = element('<div data-menu="row"><button>copy</button></div>', 'button');

describe('keyboard shortcuts', () => {
  it.each([
    ['Escape closes the menu first', key('Escape'), { menuOpen: true, sheetOpen: true, paneOpen: true }, 'closeMenu'],
    ['then the sheet', key('Escape'), { sheetOpen: true, paneOpen: true }, 'closeSheet'],
    ['then the pane', key('Escape'), { paneOpen: true }, 'closePane'],
    ['and nothing else', key('Escape'), {}, null],
    ['Escape works logged out', key('Escape'), { authed: false, paneOpen: true }, 'closePane'],
    ['Ctrl+F opens search', key('f', { ctrlKey: true }), {}, 'openSearch'],
    ['Meta+F opens search', key('F', { metaKey: true }), {}, 'openSearch'],
    ['logged out, Ctrl+F does nothing', key('f', { ctrlKey: true }), { authed: false }, null],
    ['Alt+← closes a pane', key('ArrowLeft', { altKey: true }), { paneOpen: true }, 'closePane'],
    ['Alt+← without a pane', key('ArrowLeft', { altKey: true }), {}, null],
    ['logged out, Alt+← does nothing', key('ArrowLeft', { altKey: true }), { authed: false, paneOpen: true }, null],
    ['Enter on a menu row', key('Enter'), { focused: row }, 'openMenuBelow'],
    ['Space on a menu row', key(' '), { focused: row }, 'openMenuBelow'],
    ['Enter inside a row is the control’s own', key('Enter'), { focused: inner }, null],
    ['Shift+F10 inside a row', key('F10', { shiftKey: true }), { focused: inner }, 'openMenuBelow'],
    ['the context-menu key, logged out', key('ContextMenu'), { focused: inner, authed: false }, 'openMenuBelow'],
    ['Shift+F10 without a menu target', key('F10', { shiftKey: true }), { focused: document.body }, null],
  ] as const)('%s', (_, pressed, state, type) => {
    expect(shortcutFor(pressed, { ...idle, ...state })?.type ?? null).toBe(type);
  });

  it.each([
    ['1', true, 'customer'],
    ['2', true, 'order'],
    ['3', true, 'ai'],
    ['1', false, 'customer'],
    ['2', false, null],
    ['3', false, null],
  ] as const)('Ctrl+%s with a customer bound: %s selects %s', (digit, customerBound, tool) => {
    const action = shortcutFor(key(digit, { ctrlKey: true }), { ...idle, customerBound });
    expect(action === null ? null : action.type === 'selectTool' && action.tool).toBe(tool);
  });

  it('a menu from the keyboard belongs to the row around the focus', () => {
    const action = shortcutFor(key('ContextMenu'), { ...idle, focused: inner });
    expect(action).toEqual({ type: 'openMenuBelow', element: inner.parentElement });
  });
});
