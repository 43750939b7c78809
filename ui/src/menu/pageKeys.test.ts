import { describe, expect, it } from 'vitest';
import { pageKeyAction, type PageKeyEvent, type PageKeyState } from './pageKeys';

const idle: PageKeyState = {
  menuOpen: false,
  sheetOpen: false,
  paneOpen: false,
  loggedIn: true,
  customerBound: true,
  workingScreen: true,
};

function page() {
  document.body.innerHTML = `
    <div data-menu="order" data-menu-order="D1" tabindex="0" id="card">
      <span tabindex="0" id="inner">x</span>
    </div>
    <div data-menu="phone" data-menu-value="138" aria-haspopup="menu" tabindex="0" id="row"></div>
    <button id="plain">plain</button>`;
  return (id: string) => document.getElementById(id);
}

const key = (spec: string, target: Element | null = null): PageKeyEvent => {
  const parts = spec.split('+');
  const name = parts.pop() ?? '';
  return {
    key: name === 'Space' ? ' ' : name,
    ctrlKey: parts.includes('Ctrl'),
    metaKey: parts.includes('Meta'),
    altKey: parts.includes('Alt'),
    shiftKey: parts.includes('Shift'),
    target,
  };
};

describe('pageKeyAction', () => {
  it.each<[string, Partial<PageKeyState>, string, string | null]>([
    ['Escape, menu before pane', { menuOpen: true, paneOpen: true }, 'Escape', 'closeMenu'],
    ['Escape, sheet before pane', { sheetOpen: true, paneOpen: true }, 'Escape', 'closeSheet'],
    ['Escape closes the pane', { paneOpen: true }, 'Escape', 'closePane'],
    ['Escape with nothing open', {}, 'Escape', null],
    ['logged out, Escape on a menu', { loggedIn: false, menuOpen: true }, 'Escape', 'closeMenu'],
    ['Ctrl+1 without a customer', { customerBound: false }, 'Ctrl+1', 'selectTool customer'],
    ['Ctrl+2 with a customer', {}, 'Ctrl+2', 'selectTool order'],
    ['Meta+3 with a customer', {}, 'Meta+3', 'selectTool ai'],
    ['Ctrl+2 without a customer', { customerBound: false }, 'Ctrl+2', null],
    ['Ctrl+3 without a customer', { customerBound: false }, 'Ctrl+3', null],
    ['Ctrl+F', {}, 'Ctrl+F', 'openSearch'],
    ['Meta+f', {}, 'Meta+f', 'openSearch'],
    ['logged out, Ctrl+F', { loggedIn: false }, 'Ctrl+f', null],
    ['logged out, Ctrl+1', { loggedIn: false }, 'Ctrl+1', null],
    ['Alt+ArrowLeft with a pane', { paneOpen: true }, 'Alt+ArrowLeft', 'closePane'],
    ['Alt+ArrowLeft without a pane', {}, 'Alt+ArrowLeft', null],
    ['logged out, Alt+ArrowLeft', { loggedIn: false, paneOpen: true }, 'Alt+ArrowLeft', null],
    ['a plain letter', {}, 'f', null],
    ['incompatible or collapsed screen, Ctrl+F', { workingScreen: false }, 'Ctrl+F', null],
    ['incompatible or collapsed screen, Ctrl+1', { workingScreen: false }, 'Ctrl+1', null],
    ['a pane under the collapsed screen, Escape', { workingScreen: false, paneOpen: true }, 'Escape', null],
    [
      'a pane under the collapsed screen, Alt+ArrowLeft',
      { workingScreen: false, paneOpen: true },
      'Alt+ArrowLeft',
      null,
    ],
    ['behind the account sheet, Ctrl+F', { sheetOpen: true }, 'Ctrl+F', null],
    ['behind the account sheet, Ctrl+2', { sheetOpen: true }, 'Ctrl+2', null],
    [
      'behind the account sheet, Alt+ArrowLeft',
      { sheetOpen: true, paneOpen: true },
      'Alt+ArrowLeft',
      null,
    ],
  ])('%s', (_case, state, spec, expected) => {
    const action = pageKeyAction(key(spec), { ...idle, ...state });
    const tool = action?.kind === 'selectTool' ? ` ${action.tool}` : '';
    expect(action === null ? null : `${action.kind}${tool}`).toBe(expected);
  });

  it.each<[string, string, string, boolean, string | null]>([
    ['Enter on a keyboard menu row', 'Enter', 'row', true, 'row'],
    ['Space on a keyboard menu row', 'Space', 'row', true, 'row'],
    ['Enter on a marked element without the popup flag', 'Enter', 'card', true, null],
    ['Enter inside a marked element', 'Enter', 'inner', true, null],
    ['the context-menu key inside a marked element', 'ContextMenu', 'inner', true, 'card'],
    ['Shift+F10 on a row', 'Shift+F10', 'row', true, 'row'],
    ['logged out, Shift+F10 on a row', 'Shift+F10', 'row', false, 'row'],
    ['the context-menu key outside any marked element', 'ContextMenu', 'plain', true, null],
    ['logged out, Ctrl+Enter on a row', 'Ctrl+Enter', 'row', false, null],
  ])('%s', (_case, spec, focused, loggedIn, menuOf) => {
    const byId = page();
    const action = pageKeyAction(key(spec, byId(focused)), { ...idle, loggedIn });
    expect(action?.kind === 'openMenu' ? action.element.id : null).toBe(menuOf);
  });
});
