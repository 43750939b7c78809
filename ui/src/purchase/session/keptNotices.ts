// The notices a chat raises while it is not in view, kept for the operator until it is again:
// in the order raised, the same text twice in a row once, and only the last few.
import type { NoticeKind } from './chatCore';

const keptLimit = 5;

export function createKeptNotices() {
  let kept: { kind: NoticeKind; text: string }[] = [];
  return {
    keep(kind: NoticeKind, text: string) {
      if (kept[kept.length - 1]?.text === text) return;
      kept = [...kept, { kind, text }].slice(-keptLimit);
    },
    isEmpty: () => kept.length === 0,
    // Each is handed over once.
    take() {
      const taken = kept;
      kept = [];
      return taken;
    },
  };
}
