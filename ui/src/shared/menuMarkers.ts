// The "data-menu*" markers that the page-wide context menu reads from an element.
export interface MenuMarkers {
  kind: string;
  value?: string;
  label?: string;
  contact?: string;
  order?: string;
  express?: string;
  amount?: string;
  streaming?: boolean;
}

export interface MenuAttributes {
  'data-menu'?: string;
  'data-menu-value'?: string;
  'data-menu-label'?: string;
  'data-menu-contact'?: string;
  'data-menu-order'?: string;
  'data-menu-express'?: string;
  'data-menu-amount'?: string;
  'data-menu-streaming'?: '1';
  'aria-haspopup'?: 'menu';
  tabIndex?: number;
}

const textMarkers = [
  ['value', 'data-menu-value'],
  ['label', 'data-menu-label'],
  ['contact', 'data-menu-contact'],
  ['order', 'data-menu-order'],
  ['express', 'data-menu-express'],
  ['amount', 'data-menu-amount'],
] as const;

// Spread on an element to give it a context menu; the element also becomes focusable and opens
// its menu with Enter or Space (an element with its own press action drops "aria-haspopup").
export function menuAttributes(markers?: MenuMarkers): MenuAttributes {
  if (markers === undefined || markers.kind === '') return {};
  const attributes: MenuAttributes = { 'data-menu': markers.kind };
  for (const [key, attribute] of textMarkers) {
    const text = markers[key];
    if (text !== undefined && text !== '') attributes[attribute] = text;
  }
  if (markers.streaming) attributes['data-menu-streaming'] = '1';
  attributes['aria-haspopup'] = 'menu';
  attributes.tabIndex = 0;
  return attributes;
}
