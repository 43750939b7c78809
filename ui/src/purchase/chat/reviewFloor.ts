import { useCallback } from 'react';

const scrolls = (element: Element) => /auto|scroll/.test(getComputedStyle(element).overflowY);

// The card's first product row and the scrolling body that holds it, when the card has rows.
function firstRowOf(pane: HTMLElement): { row: Element; body: HTMLElement } | null {
  const row = pane.querySelector('[data-product-row]');
  let body = row?.parentElement ?? null;
  while (body && body !== pane && !scrolls(body)) body = body.parentElement;
  return row && body && body !== pane ? { row, body } : null;
}

// The least height of the review pane: all of it but the card's scrolling body, plus the body's
// first product row (which the card keeps in its view). Null for a card without product rows.
export function reviewFloor(pane: HTMLElement): number | null {
  const first = firstRowOf(pane);
  if (first === null) return null;
  const fixedParts = pane.getBoundingClientRect().height - first.body.clientHeight;
  return Math.ceil(fixedParts + first.row.getBoundingClientRect().height);
}

// A ref for the review pane, which stands right under the chat and shares its height with it.
// It keeps the pane's floor in "--review-floor" and the height the two share in "--review-room"
// while the card and the sidebar change, so the pane's styles can let a short sidebar take the
// pane's room from the chat, never from the card's dock, a notice pinned above its body or its
// first product row.
export function useReviewFloor() {
  return useCallback((pane: HTMLElement | null) => {
    if (pane === null || typeof ResizeObserver === 'undefined') return;
    const chat = pane.previousElementSibling;
    const update = () => {
      const floor = reviewFloor(pane);
      if (floor === null) pane.style.removeProperty('--review-floor');
      else pane.style.setProperty('--review-floor', `${floor}px`);
      const room = pane.getBoundingClientRect().height + (chat?.getBoundingClientRect().height ?? 0);
      pane.style.setProperty('--review-room', `${Math.floor(room)}px`);
    };
    const sizes = new ResizeObserver(update);
    // The row's height follows the pane's width; the body's follows the parts around it.
    const watch = () => {
      sizes.disconnect();
      sizes.observe(pane);
      if (chat) sizes.observe(chat);
      const first = firstRowOf(pane);
      if (first) {
        sizes.observe(first.row);
        sizes.observe(first.body);
      }
      update();
    };
    const changes = new MutationObserver(watch);
    changes.observe(pane, { childList: true, subtree: true });
    watch();
    return () => {
      sizes.disconnect();
      changes.disconnect();
    };
  }, []);
}
