import { useEffect, useRef } from 'react';
import { endShown, revealEnd } from '../../shared/keepInView';

// The nearest ancestor that scrolls vertically: the sidebar's body.
function scrollerOf(element: HTMLElement): HTMLElement | null {
  for (let box = element.parentElement; box; box = box.parentElement) {
    const overflow = getComputedStyle(box).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return box;
  }
  return null;
}

// Keeps a box's end in view on each reveal until the scroller is scrolled some other way: by
// wheel, touch, its bar or the keyboard alike.
function follower(scroller: HTMLElement, box: () => HTMLElement | null) {
  let following = true;
  let ownTop = scroller.scrollTop;
  // Content shrinking moves the scroller too; that leaves the end in view and hands nothing over.
  const noteMove = () => {
    const target = box();
    if (Math.abs(scroller.scrollTop - ownTop) <= 1 || target === null) return;
    if (endShown(scroller, target)) ownTop = scroller.scrollTop;
    else following = false;
  };
  scroller.addEventListener('scroll', noteMove, { passive: true });
  return {
    reveal() {
      // The browser reports a scroll only with the next frame; the answer may grow before that.
      noteMove();
      const target = box();
      if (!following || target === null) return;
      revealEnd(scroller, target);
      ownTop = scroller.scrollTop;
    },
    stop: () => scroller.removeEventListener('scroll', noteMove),
  };
}

// A question sent from the ask bar lands at the foot of the body, out of sight: its turn is
// brought into view as it starts and kept in view while its answer grows, until the operator
// scrolls the body themselves. A turn already there when the card mounts is left alone: the tool
// puts the body back where the operator left it.
export function useFollowTurn(turnId: string, turn: unknown, streaming: boolean) {
  const boxRef = useRef<HTMLDivElement | null>(null);
  const mountedWith = useRef(turnId);
  const activeFollower = useRef<ReturnType<typeof follower> | null>(null);

  useEffect(() => {
    if (turnId === mountedWith.current || !streaming || boxRef.current === null) return;
    const scroller = scrollerOf(boxRef.current);
    if (scroller === null) return;
    const started = follower(scroller, () => boxRef.current);
    activeFollower.current = started;
    return () => {
      started.stop();
      if (activeFollower.current === started) activeFollower.current = null;
    };
    // Following starts with a new turn only, not when an old one ends.
  }, [turnId]);

  useEffect(() => {
    activeFollower.current?.reveal();
    if (!streaming) {
      activeFollower.current?.stop();
      activeFollower.current = null;
    }
  }, [turn, streaming]);

  return boxRef;
}
