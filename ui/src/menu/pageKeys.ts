// The page's keyboard shortcuts: which action a key press on the window asks for.

export type ShortcutTool = 'customer' | 'order' | 'ai';

export interface PageKeyEvent {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  // The focused element the key went to.
  target: EventTarget | null;
}

export interface PageKeyState {
  menuOpen: boolean;
  sheetOpen: boolean;
  paneOpen: boolean;
  loggedIn: boolean;
  customerBound: boolean;
  // The working screen is the one shown (not the collapsed or incompatible one).
  workingScreen: boolean;
}

// Every action but "openMenu" stops the key's default; "openMenu" stops it only when the
// element has menu items (the caller builds them).
export type PageKeyAction =
  | { kind: 'closeMenu' }
  | { kind: 'closeSheet' }
  | { kind: 'closePane' }
  | { kind: 'selectTool'; tool: ShortcutTool }
  | { kind: 'openSearch' }
  | { kind: 'openMenu'; element: Element };

const toolByDigit: Record<string, ShortcutTool> = { '1': 'customer', '2': 'order', '3': 'ai' };

const asElement = (target: EventTarget | null): Element | null =>
  target instanceof Element ? target : null;

export function pageKeyAction(event: PageKeyEvent, state: PageKeyState): PageKeyAction | null {
  const { key } = event;
  // The tools, the search and the pane exist only on the working screen, and not behind the sheet.
  const workingInReach = state.workingScreen && !state.sheetOpen;
  if (key === 'Escape') {
    if (state.menuOpen) return { kind: 'closeMenu' };
    if (state.sheetOpen) return { kind: 'closeSheet' };
    if (state.paneOpen && workingInReach) return { kind: 'closePane' };
    return null;
  }
  const command = event.ctrlKey || event.metaKey;
  if (!state.loggedIn && (command || event.altKey)) return null;
  if (command && key in toolByDigit) {
    const tool = toolByDigit[key];
    const allowed = workingInReach && (tool === 'customer' || state.customerBound);
    return allowed ? { kind: 'selectTool', tool } : null;
  }
  if (command && (key === 'f' || key === 'F')) {
    return workingInReach ? { kind: 'openSearch' } : null;
  }
  if (event.altKey && key === 'ArrowLeft') {
    return state.paneOpen && workingInReach ? { kind: 'closePane' } : null;
  }
  const focused = asElement(event.target);
  if (key === 'Enter' || key === ' ') {
    const opensMenu =
      focused !== null &&
      focused.hasAttribute('data-menu') &&
      focused.getAttribute('aria-haspopup') === 'menu';
    return opensMenu ? { kind: 'openMenu', element: focused } : null;
  }
  if (key === 'ContextMenu' || (event.shiftKey && key === 'F10')) {
    const element = focused?.closest('[data-menu]') ?? null;
    return element === null ? null : { kind: 'openMenu', element };
  }
  return null;
}
