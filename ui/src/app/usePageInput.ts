// The page-wide keyboard shortcuts and the right-click menu, on the window, reading the page's
// state as it stands at each key press.
import { useEffect, useRef } from 'react';
import type { OpenMenu } from '../menu/ContextMenu';
import type { MenuItem } from '../menu/menuItems';
import { menuAnchor } from '../menu/menuPlacement';
import { pageKeyAction, type PageKeyState, type ShortcutTool } from '../menu/pageKeys';

export interface PageInput {
  state: Omit<PageKeyState, 'menuOpen'> & { menu: OpenMenu | null };
  setMenu(menu: OpenMenu | null): void;
  closeSheet(): void;
  closePane(): void;
  selectTool(tool: ShortcutTool): void;
  openSearch(): void;
  menuItems(element: Element): MenuItem[];
}

export function usePageInput(input: PageInput): void {
  const current = useRef(input);
  current.current = input;

  useEffect(() => {
    const openMenuBelow = (element: Element) => {
      const items = current.current.menuItems(element);
      if (items.length === 0) return false;
      current.current.setMenu({ ...menuAnchor(element.getBoundingClientRect()), items });
      return true;
    };
    const onKeyDown = (event: KeyboardEvent) => {
      const page = current.current;
      const action = pageKeyAction(event, { ...page.state, menuOpen: page.state.menu !== null });
      if (action === null) return;
      if (action.kind === 'openMenu') {
        if (openMenuBelow(action.element)) event.preventDefault();
        return;
      }
      event.preventDefault();
      if (action.kind === 'closeMenu') page.setMenu(null);
      else if (action.kind === 'closeSheet') page.closeSheet();
      else if (action.kind === 'closePane') page.closePane();
      else if (action.kind === 'selectTool') page.selectTool(action.tool);
      else page.openSearch();
    };
    const onContextMenu = (event: MouseEvent) => {
      const target = event.target instanceof Element ? event.target.closest('[data-menu]') : null;
      if (target === null) return;
      const items = current.current.menuItems(target);
      if (items.length === 0) return;
      event.preventDefault();
      current.current.setMenu({ x: event.clientX, y: event.clientY, items });
    };
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('contextmenu', onContextMenu);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('contextmenu', onContextMenu);
    };
  }, []);
}
