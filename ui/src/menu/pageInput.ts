import type { OpenMenu } from './ContextMenu';
import { buildMenuItems, type MenuItemActions } from './menuItems';
import { menuAnchor } from './menuPlacement';
import { pageKeyAction, type PageKeyState, type ShortcutTool } from './pageKeys';

export interface PageInputHandlers {
  state(): PageKeyState;
  menuActions: MenuItemActions;
  openMenu(menu: OpenMenu): void;
  closeMenu(): void;
  closeSheet(): void;
  closePane(): void;
  selectTool(tool: ShortcutTool): void;
  openSearch(): void;
}

// The page's one keyboard handler and its right-click menu on the window; returns the detach.
export function attachPageInput(target: Window, handlers: PageInputHandlers): () => void {
  // The menu of an element, or nothing when it offers no items.
  const menuAt = (element: Element, x: number, y: number): OpenMenu | null => {
    if (!(element instanceof HTMLElement)) return null;
    const items = buildMenuItems(element, handlers.menuActions);
    return items.length === 0 ? null : { x, y, items };
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const action = pageKeyAction(event, handlers.state());
    if (action === null) return;
    if (action.kind === 'openMenu') {
      const anchor = menuAnchor(action.element.getBoundingClientRect());
      const menu = menuAt(action.element, anchor.x, anchor.y);
      if (menu === null) return;
      event.preventDefault();
      handlers.openMenu(menu);
      return;
    }
    event.preventDefault();
    switch (action.kind) {
      case 'closeMenu':
        return handlers.closeMenu();
      case 'closeSheet':
        return handlers.closeSheet();
      case 'closePane':
        return handlers.closePane();
      case 'selectTool':
        return handlers.selectTool(action.tool);
      case 'openSearch':
        return handlers.openSearch();
    }
  };

  const onContextMenu = (event: MouseEvent) => {
    const element = event.target instanceof Element ? event.target.closest('[data-menu]') : null;
    const menu = element === null ? null : menuAt(element, event.clientX, event.clientY);
    if (menu === null) return;
    // The browser's own menu gives way only where the page has one.
    event.preventDefault();
    handlers.openMenu(menu);
  };

  target.addEventListener('keydown', onKeyDown);
  target.addEventListener('contextmenu', onContextMenu);
  return () => {
    target.removeEventListener('keydown', onKeyDown);
    target.removeEventListener('contextmenu', onContextMenu);
  };
}
