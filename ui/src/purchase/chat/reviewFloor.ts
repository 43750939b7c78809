import { useCallback } from 'react';

const scrolls = (element: Element) => /auto|scroll/.test(getComputedStyle(element).overflowY);

// The card's product rows and the scrolling body that holds them.
function productRowsOf(pane: HTMLElement): { rows: Element[]; body: HTMLElement } | null {
  const rows = Array.from(pane.querySelectorAll('[data-product-row]'));
  let body = rows[0]?.parentElement ?? null;
  while (body && body !== pane && !scrolls(body)) body = body.parentElement;
  return rows.length > 0 && body && body !== pane ? { rows, body } : null;
}

// The least height of the review pane: all of it but the card's scrolling body, plus room in the
// body for its two tallest product rows, so that the card's own scroll shows every line whole and
// moves through them two at a time. Null for a card without product rows.
export function reviewFloor(pane: HTMLElement): number | null {
  const found = productRowsOf(pane);
  if (found === null) return null;
  const fixedParts = pane.getBoundingClientRect().height - found.body.clientHeight;
  const tallest = found.rows
    .map((row) => row.getBoundingClientRect().height)
    .sort((a, b) => b - a)
    .slice(0, 2);
  return Math.ceil(fixedParts + tallest.reduce((sum, height) => sum + height, 0));
}

// A ref for the review pane, which stands right under the chat and shares its height with it.
// It keeps the pane's floor in "--review-floor" and the height the two share in "--review-room"
// while the card and the sidebar change, so the pane's styles can let a short sidebar take the
// pane's room from the chat, never from the card's dock, a notice pinned above its body or the
// product rows of its floor.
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
    // The rows' heights follow the pane's width; the body's follows the parts around it.
    const watch = () => {
      sizes.disconnect();
      sizes.observe(pane);
      if (chat) sizes.observe(chat);
      const found = productRowsOf(pane);
      if (found) {
        found.rows.forEach((row) => sizes.observe(row));
        sizes.observe(found.body);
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
