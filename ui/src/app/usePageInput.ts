// The page-wide shortcuts and right-click menu, attached once; each event reads the handlers of
// the latest render.
import { useEffect, useRef } from 'react';
import { attachPageInput, type PageInputHandlers } from '../menu/pageInput';

export function usePageInput(handlers: PageInputHandlers): void {
  const current = useRef(handlers);
  current.current = handlers;
  useEffect(
    () =>
      attachPageInput(window, {
        state: () => current.current.state(),
        get menuActions() {
          return current.current.menuActions;
        },
        openMenu: (menu) => current.current.openMenu(menu),
        closeMenu: () => current.current.closeMenu(),
        closeSheet: () => current.current.closeSheet(),
        closePane: () => current.current.closePane(),
        selectTool: (tool) => current.current.selectTool(tool),
        openSearch: () => current.current.openSearch(),
      }),
    [],
  );
}
