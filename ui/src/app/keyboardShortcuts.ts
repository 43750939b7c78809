// The page's keyboard shortcuts, decided in one place from the key and the page's state; the
// root carries the decision out. Checked in this order; the first that applies wins.
import type { ToolKey } from './tools';

export type ShortcutAction =
  | { type: 'closeMenu' }
  | { type: 'closeSheet' }
  | { type: 'closePane' }
  | { type: 'selectTool'; tool: ToolKey }
  | { type: 'openSearch' }
  // Open the menu of `element` below it; only the menu's own items decide whether it opens.
  | { type: 'openMenuBelow'; element: Element };

export interface ShortcutKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export interface ShortcutState {
  menuOpen: boolean;
  sheetOpen: boolean;
  paneOpen: boolean;
  authed: boolean;
  customerBound: boolean;
  focused: Element | null;
}

const toolByDigit: Record<string, ToolKey> = { '1': 'customer', '2': 'order', '3': 'ai' };

const menuTargetAround = (element: Element | null) => element?.closest('[data-menu]') ?? null;

export function shortcutFor(key: ShortcutKey, state: ShortcutState): ShortcutAction | null {
  if (key.key === 'Escape') {
    if (state.menuOpen) return { type: 'closeMenu' };
    if (state.sheetOpen) return { type: 'closeSheet' };
    if (state.paneOpen) return { type: 'closePane' };
    return null;
  }
  const command = key.ctrlKey || key.metaKey;
  if (!state.authed && (command || key.altKey)) return null;
  if (command && key.key in toolByDigit) {
    const tool = toolByDigit[key.key];
    return tool === 'customer' || state.customerBound ? { type: 'selectTool', tool } : null;
  }
  if (command && (key.key === 'f' || key.key === 'F')) return { type: 'openSearch' };
  if (key.altKey && key.key === 'ArrowLeft') return state.paneOpen ? { type: 'closePane' } : null;
  const focused = state.focused;
  if (
    (key.key === 'Enter' || key.key === ' ') &&
    focused?.hasAttribute('data-menu') &&
    focused.getAttribute('aria-haspopup') === 'menu'
  ) {
    return { type: 'openMenuBelow', element: focused };
  }
  if (key.key === 'ContextMenu' || (key.shiftKey && key.key === 'F10')) {
    const target = menuTargetAround(focused);
    return target === null ? null : { type: 'openMenuBelow', element: target };
  }
  return null;
}

// Where a menu opened from the keyboard stands: 8 px in from the element's left, 8 px below it.
export const menuOffsetPx = 8;
export function menuPlaceBelow(element: Element): { x: number; y: number } {
  const box = element.getBoundingClientRect();
  return { x: box.left + menuOffsetPx, y: box.bottom + menuOffsetPx };
}
