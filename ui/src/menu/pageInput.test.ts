import { fireEvent } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { OpenMenu } from './ContextMenu';
import { attachPageInput, type PageInputHandlers } from './pageInput';
import type { PageKeyState } from './pageKeys';

const idle: PageKeyState = {
  menuOpen: false,
  sheetOpen: false,
  paneOpen: true,
  loggedIn: true,
  workingScreen: true,
  customerBound: true,
};

function setUp(state: Partial<PageKeyState> = {}) {
  document.body.innerHTML = `
    <div data-menu="phone" data-menu-value="138" aria-haspopup="menu" tabindex="0" id="row">
      <span id="inside">138</span>
    </div>
    <div data-menu="row" tabindex="0" id="empty"></div>
    <p id="plain">text</p>`;
  const row = document.getElementById('row') as HTMLElement;
  row.getBoundingClientRect = () => ({ left: 10, bottom: 50 }) as DOMRect;
  const menus: OpenMenu[] = [];
  const calls: string[] = [];
  const handlers: PageInputHandlers = {
    state: () => ({ ...idle, ...state }),
    menuActions: { copy: vi.fn(), search: vi.fn(), openWorkbench: vi.fn() },
    openMenu: (menu) => menus.push(menu),
    closeMenu: () => calls.push('closeMenu'),
    closeSheet: () => calls.push('closeSheet'),
    closePane: () => calls.push('closePane'),
    selectTool: (tool) => calls.push(`tool ${tool}`),
    openSearch: () => calls.push('search'),
  };
  const detach = attachPageInput(window, handlers);
  const byId = (id: string) => document.getElementById(id) as HTMLElement;
  return { menus, calls, detach, byId };
}

const placed = (menus: OpenMenu[]) =>
  menus.map((menu) => `${menu.x},${menu.y}: ${menu.items.map((item) => item.label).join('/')}`);

describe('attachPageInput', () => {
  let detach = () => {};
  afterEach(() => detach());

  it.each([
    ['a marked row', 'inside', ['30,40: 复制手机号/用手机号搜索'], true],
    ['a marked element without items', 'empty', [], false],
    ['an unmarked element', 'plain', [], false],
  ])('a right click on %s', (_case, id, menus, prevented) => {
    const page = setUp();
    detach = page.detach;
    const shown = fireEvent.contextMenu(page.byId(id), { clientX: 30, clientY: 40 });
    expect(placed(page.menus)).toEqual(menus);
    expect(shown).toBe(!prevented);
  });

  it.each([
    ['Enter on the row', 'row', { key: 'Enter' }, ['18,58: 复制手机号/用手机号搜索']],
    ['Shift+F10 inside the row', 'inside', { key: 'F10', shiftKey: true }, ['18,58: 复制手机号/用手机号搜索']],
    ['the context-menu key on a row without items', 'empty', { key: 'ContextMenu' }, []],
  ])('%s', (_case, id, key, menus) => {
    const page = setUp();
    detach = page.detach;
    const element = page.byId(id);
    element.focus();
    const notPrevented = fireEvent.keyDown(element, key);
    expect(placed(page.menus)).toEqual(menus);
    expect(notPrevented).toBe(menus.length === 0);
  });

  it('runs the shortcuts and stops their default; stops listening once detached', () => {
    const page = setUp();
    expect(fireEvent.keyDown(window, { key: 'Escape' })).toBe(false);
    fireEvent.keyDown(window, { key: '3', ctrlKey: true });
    fireEvent.keyDown(window, { key: 'f', metaKey: true });
    page.detach();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(page.calls).toEqual(['closePane', 'tool ai', 'search']);
  });
});
