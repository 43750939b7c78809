import { menuTexts as texts } from './texts';

export type MenuIcon = 'copy' | 'search' | 'detail' | 'workbench' | 'busy';

export interface MenuItem {
  key: string;
  icon: MenuIcon;
  label: string;
  disabled?: boolean;
  danger?: boolean;
  onSelect: () => void;
}

export interface MenuItemActions {
  copy: (value: string, label: string) => void;
  // Opens the search pane with the keyword (or only sets it while a pane is open).
  search: (keyword: string) => void;
  openWorkbench: (target: 'order') => void;
}

// What the builder reads of a marked element.
export interface MenuElement {
  getAttribute(name: string): string | null;
  click(): void;
  textContent: string | null;
  innerText?: string;
}

const visibleText = (element: MenuElement) =>
  (typeof element.innerText === 'string' ? element.innerText : (element.textContent ?? '')).trim();

// The context menu of an element, by its "data-menu" kind; empty when it offers none.
export function buildMenuItems(element: MenuElement, actions: MenuItemActions): MenuItem[] {
  const marker = (name: string) => element.getAttribute(`data-menu${name}`) ?? '';
  const copy = (key: string, label: string, value: string, announced: string): MenuItem => ({
    key,
    icon: 'copy',
    label,
    onSelect: () => actions.copy(value, announced),
  });
  const search = (label: string, keyword: string): MenuItem => ({
    key: 'search',
    icon: 'search',
    label,
    onSelect: () => actions.search(keyword),
  });
  const kind = marker('');
  const value = marker('-value');
  const order = marker('-order');
  const items: MenuItem[] = [];
  switch (kind) {
    case '':
      break;
    case 'phone':
      if (value !== '') {
        items.push(copy('copy', texts.copyPhone, value, texts.phone));
        items.push(search(texts.searchPhone, value));
      }
      break;
    case 'wxid':
      if (value !== '') {
        items.push(copy('copy', texts.copyWxid, value, texts.wxid));
        items.push(search(texts.searchWxid, value));
      }
      break;
    case 'address': {
      const contact = marker('-contact');
      if (value !== '') items.push(copy('copy', texts.copyAddress, value, texts.address));
      if (value !== '' && contact !== '') {
        items.push(copy('copy-contact', texts.copyContact, contact, texts.contact));
      }
      break;
    }
    case 'order': {
      const express = marker('-express');
      items.push({
        key: 'detail',
        icon: 'detail',
        label: texts.viewDetail,
        onSelect: () => element.click(),
      });
      if (order !== '') items.push(copy('copy-order', texts.copyOrder, order, texts.order));
      if (express !== '') {
        items.push(copy('copy-express', texts.copyExpress, express, texts.express));
      }
      items.push({
        key: 'workbench',
        icon: 'workbench',
        label: texts.openWorkbench,
        onSelect: () => actions.openWorkbench('order'),
      });
      break;
    }
    case 'ai-bubble': {
      const text = visibleText(element);
      if (marker('-streaming') === '1') {
        items.push({
          key: 'busy',
          icon: 'busy',
          label: texts.generating,
          disabled: true,
          onSelect: () => {},
        });
      } else if (text !== '') {
        items.push(copy('copy', texts.copyText, text, texts.text));
      }
      break;
    }
    case 'ai-card': {
      const amount = marker('-amount');
      if (order !== '') items.push(copy('copy-order', texts.copyOrder, order, texts.order));
      if (amount !== '') items.push(copy('copy-amount', texts.copyAmount, amount, texts.amount));
      break;
    }
    default: {
      const label = marker('-label');
      if (value === '') break;
      items.push(
        label === ''
          ? copy('copy', texts.copyRowValue, value, texts.text)
          : copy('copy', `${texts.copyPrefix}${label}`, value, label),
      );
    }
  }
  return items;
}
