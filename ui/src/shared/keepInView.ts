import { useCallback, useRef } from 'react';

// Scrolls the scroller just enough to show the box's end, never past the box's start.
export function revealEnd(scroller: HTMLElement, box: Element) {
  const view = scroller.getBoundingClientRect();
  const rect = box.getBoundingClientRect();
  const below = rect.bottom - view.bottom;
  if (below > 0) scroller.scrollTop += Math.min(below, rect.top - view.top);
}

export const endShown = (scroller: HTMLElement, box: Element) =>
  box.getBoundingClientRect().bottom <= scroller.getBoundingClientRect().bottom + 1;

const operatorInputs = ['wheel', 'touchmove', 'pointerdown', 'keydown'] as const;

// A ref for a scroller that keeps the target's end in view while the scroller or its content
// changes size (a reply growing as it streams, a pane taking room below, text wrapping anew).
// The operator scrolling the target out of view takes the scroller over until it shows again.
export function useKeepInView(targetOf: (scroller: HTMLElement) => Element | null) {
  const latest = useRef(targetOf);
  latest.current = targetOf;
  return useCallback((scroller: HTMLElement | null) => {
    if (scroller === null || typeof ResizeObserver === 'undefined') return;
    let following = true;
    const follow = () => {
      const target = latest.current(scroller);
      if (following && target !== null) revealEnd(scroller, target);
    };
    const sizes = new ResizeObserver(follow);
    sizes.observe(scroller);
    Array.from(scroller.children).forEach((child) => sizes.observe(child));
    const added = new MutationObserver((records) =>
      records.forEach((record) =>
        record.addedNodes.forEach((node) => node instanceof Element && sizes.observe(node)),
      ),
    );
    added.observe(scroller, { childList: true });
    // Content that shrinks and grows again between frames scrolls the list too: only scrolling
    // by the operator's hand hands it over.
    let operator = false;
    // A press counts only on the scroller's own bar, not on the buttons it holds.
    const byHand = (event: Event) => {
      if (event.type !== 'pointerdown' || event.target === scroller) operator = true;
    };
    const onScroll = () => {
      const target = latest.current(scroller);
      const shown = target === null || endShown(scroller, target);
      if (operator) following = shown;
      else if (shown) following = true;
      if (operator && shown) operator = false;
    };
    operatorInputs.forEach((type) => scroller.addEventListener(type, byHand, { passive: true }));
    scroller.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      sizes.disconnect();
      added.disconnect();
      scroller.removeEventListener('scroll', onScroll);
      operatorInputs.forEach((type) => scroller.removeEventListener(type, byHand));
    };
  }, []);
}
