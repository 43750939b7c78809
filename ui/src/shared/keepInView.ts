import { useCallback, useRef } from 'react';

// Scrolls the scroller just enough to show the box's end, never past the box's start.
export function revealEnd(scroller: HTMLElement, box: Element) {
  const view = scroller.getBoundingClientRect();
  const rect = box.getBoundingClientRect();
  const below = rect.bottom - view.bottom;
  if (below > 0) scroller.scrollTop += Math.min(below, rect.top - view.top);
}

const endShown = (scroller: HTMLElement, box: Element) =>
  box.getBoundingClientRect().bottom <= scroller.getBoundingClientRect().bottom + 1;

// A ref for a scroller that keeps the target's end in view while the scroller or its content
// changes size (a reply growing as it streams, a pane taking room below, text wrapping anew).
// Scrolling up past the target hands the scroller to the operator until the target shows again.
export function useKeepInView(targetOf: (scroller: HTMLElement) => Element | null) {
  const latest = useRef(targetOf);
  latest.current = targetOf;
  return useCallback((scroller: HTMLElement | null) => {
    if (scroller === null || typeof ResizeObserver === 'undefined') return;
    let following = true;
    let lastTop = scroller.scrollTop;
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
    // Only the operator scrolls up; revealing, and the operator going back down, scroll down.
    const onScroll = () => {
      const target = latest.current(scroller);
      const shown = target === null || endShown(scroller, target);
      if (scroller.scrollTop < lastTop) following = shown;
      else if (shown) following = true;
      lastTop = scroller.scrollTop;
    };
    scroller.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      sizes.disconnect();
      added.disconnect();
      scroller.removeEventListener('scroll', onScroll);
    };
  }, []);
}
