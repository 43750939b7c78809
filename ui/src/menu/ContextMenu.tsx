import {
  CopyOutlined,
  ExportOutlined,
  FileSearchOutlined,
  LoadingOutlined,
  SearchOutlined,
} from '@ant-design/icons';
import type { KeyboardEvent, ReactNode } from 'react';
import { useEffect, useLayoutEffect, useRef } from 'react';
import styles from '../app/index.module.css';
import { joinClasses } from '../shared/joinClasses';
import type { MenuIcon, MenuItem } from './menuItems';
import { placeMenu } from './menuPlacement';

export interface OpenMenu {
  x: number;
  y: number;
  items: MenuItem[];
}

export interface ContextMenuProps {
  menu: OpenMenu | null;
  onClose: () => void;
  requestFrame?: (run: () => void) => unknown;
}

const icons: Record<MenuIcon, ReactNode> = {
  copy: <CopyOutlined />,
  search: <SearchOutlined />,
  detail: <FileSearchOutlined />,
  workbench: <ExportOutlined />,
  busy: <LoadingOutlined />,
};

const enabledItems = (menu: HTMLElement) =>
  Array.from(menu.querySelectorAll<HTMLButtonElement>('[role="menuitem"]:not(:disabled)'));

const defaultFrame = (run: () => void) => window.requestAnimationFrame(run);

// The page-wide context menu: placed inside the window, driven by the arrow keys, closed by
// anything that moves the page under it.
export function ContextMenu({ menu, onClose, requestFrame = defaultFrame }: ContextMenuProps) {
  const menuRef = useRef<HTMLDivElement>(null);
  const returnTo = useRef<HTMLElement | null>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  const returnFocus = () => {
    const element = returnTo.current;
    returnTo.current = null;
    if (element !== null && element.isConnected) element.focus({ preventScroll: true });
  };

  useLayoutEffect(() => {
    const element = menuRef.current;
    if (menu === null || element === null) return;
    const rect = element.getBoundingClientRect();
    const place = placeMenu(
      menu,
      { width: rect.width, height: rect.height },
      { width: window.innerWidth, height: window.innerHeight },
    );
    element.style.left = `${place.left}px`;
    element.style.top = `${place.top}px`;
  }, [menu]);

  useEffect(() => {
    if (menu === null) return;
    const active = document.activeElement;
    returnTo.current = active instanceof HTMLElement && active !== document.body ? active : null;
    const close = () => closeRef.current();
    // The press that opened the menu focuses its row, and the browser scrolls a row cut off at the
    // pane's edge into view on the next frame: only scrolls after that move the page under it.
    let shown = true;
    requestFrame(() => {
      if (!shown) return;
      window.addEventListener('scroll', close, true);
      const element = menuRef.current;
      if (element !== null) enabledItems(element)[0]?.focus({ preventScroll: true });
    });
    const onPointerDown = (event: PointerEvent) => {
      if (!(event.target instanceof Node && menuRef.current?.contains(event.target))) close();
    };
    window.addEventListener('pointerdown', onPointerDown, true);
    window.addEventListener('resize', close);
    window.addEventListener('blur', close);
    return () => {
      shown = false;
      window.removeEventListener('pointerdown', onPointerDown, true);
      window.removeEventListener('scroll', close, true);
      window.removeEventListener('resize', close);
      window.removeEventListener('blur', close);
      returnFocus();
    };
    // Only a new menu restarts this; requestFrame is a seam for tests.
  }, [menu]);

  if (menu === null) return null;

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const items = enabledItems(event.currentTarget);
    if (items.length === 0) return;
    const current = items.indexOf(document.activeElement as HTMLButtonElement);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    const next = current < 0 ? 0 : (current + step + items.length) % items.length;
    items[next].focus({ preventScroll: true });
  };

  const choose = (item: MenuItem) => {
    // The focus goes back before the item runs, so that whatever the item opens starts from
    // the element the menu belonged to.
    returnFocus();
    onClose();
    item.onSelect();
  };

  return (
    <div
      ref={menuRef}
      role="menu"
      className={styles.menu}
      style={{ left: menu.x, top: menu.y }}
      onKeyDown={onKeyDown}
    >
      {menu.items.map((item) => (
        <button
          key={item.key}
          type="button"
          role="menuitem"
          className={joinClasses(styles.menuItem, item.danger && styles.menuItemDanger)}
          disabled={item.disabled}
          onClick={() => choose(item)}
        >
          <span className={styles.menuItemIcon} aria-hidden>
            {icons[item.icon]}
          </span>
          <span className={styles.menuItemLabel}>{item.label}</span>
        </button>
      ))}
    </div>
  );
}
