// Showing an order a follow-up points at: its card is scrolled into view and outlined a moment.
export const locateOutlineMs = 2000;

export function outlineOrderCard(
  root: ParentNode,
  orderNo: string,
  setTimer: (run: () => void, ms: number) => unknown,
): boolean {
  const card = Array.from(root.querySelectorAll<HTMLElement>('[data-order-no]')).find(
    (element) => element.dataset.orderNo === orderNo,
  );
  if (!card) return false;
  card.scrollIntoView?.({ block: 'center' });
  const { outline, outlineOffset, borderRadius } = card.style;
  card.style.borderRadius = 'var(--toolbar-card-radius)';
  card.style.outline = '2px solid var(--color-border-focus)';
  card.style.outlineOffset = '2px';
  setTimer(
    () => Object.assign(card.style, { outline, outlineOffset, borderRadius }),
    locateOutlineMs,
  );
  return true;
}
