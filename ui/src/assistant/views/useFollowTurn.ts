import { useEffect, useRef } from 'react';
import { revealEnd } from '../../shared/keepInView';

// The nearest ancestor that scrolls vertically: the sidebar's body.
function scrollerOf(element: HTMLElement): HTMLElement | null {
  for (let box = element.parentElement; box; box = box.parentElement) {
    const overflow = getComputedStyle(box).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return box;
  }
  return null;
}

function reveal(box: HTMLElement) {
  const scroller = scrollerOf(box);
  if (scroller !== null) revealEnd(scroller, box);
}

const operatorScrolls = ['wheel', 'touchmove'] as const;

// A question sent from the ask bar lands at the foot of the body, out of sight: its turn is
// brought into view as it starts and kept in view while its answer grows, until the operator
// scrolls the body themselves.
export function useFollowTurn(turnId: string, turn: unknown, streaming: boolean) {
  const boxRef = useRef<HTMLDivElement | null>(null);
  const following = useRef(false);

  useEffect(() => {
    if (turnId === '' || !streaming) return;
    following.current = true;
    const stop = () => {
      following.current = false;
    };
    operatorScrolls.forEach((type) => window.addEventListener(type, stop, true));
    return () => operatorScrolls.forEach((type) => window.removeEventListener(type, stop, true));
    // Following starts with a new turn only, not when an old one ends.
  }, [turnId]);

  useEffect(() => {
    if (following.current && boxRef.current !== null) reveal(boxRef.current);
    if (!streaming) following.current = false;
  }, [turn, streaming]);

  return boxRef;
}
