// Replayed history as chat messages, and how the messages a poll brings join those on screen.
import type { ReplayEntry } from '../history/replay';
import { textMessage, type PurchaseMessage } from './chatState';
import type { UnfinishedTurn } from './chatCore';

const isQuestion = (entry: ReplayEntry) => entry.kind !== 'process' && entry.role === 'user';

export const replayMessage = (entry: ReplayEntry): PurchaseMessage =>
  entry.kind === 'process'
    ? {
        key: entry.key,
        role: 'tool',
        content: { kind: 'process', process: entry.process, live: false },
      }
    : textMessage(entry.key, entry.role, entry.text);

// After a turn that did not end, the stored messages of that turn are partly on screen already:
// the operator's own bubble is, the answer bubble holds only what arrived before the break, and
// the live timeline only the steps seen. The stored answer and timeline take their places; the
// rest is appended. `answered` tells that the stored answer has arrived, so the turn is complete.
// Earlier turns that their streams showed whole come before the unfinished turn's question and
// are left out.
export function mergePolled(
  messages: readonly PurchaseMessage[],
  entries: readonly ReplayEntry[],
  unfinished: UnfinishedTurn | null,
): { messages: PurchaseMessage[]; answered: boolean } {
  if (!unfinished) return { messages: [...messages, ...entries.map(replayMessage)], answered: false };
  const merged = [...messages];
  let answered = false;
  let timelineReplaced = false;
  const replace = (key: string, message: PurchaseMessage) => {
    const at = merged.findIndex((item) => item.key === key);
    if (at < 0) return false;
    merged[at] = { ...message, key };
    return true;
  };
  const question = unfinished.earlierShown ? entries.findLastIndex(isQuestion) : -1;
  for (const entry of entries.slice(Math.max(question, 0))) {
    if (isQuestion(entry)) continue;
    const message = replayMessage(entry);
    if (entry.kind === 'process' && !timelineReplaced) {
      timelineReplaced = true;
      if (replace(unfinished.processKey, message)) continue;
    }
    if (entry.kind !== 'process' && entry.role === 'ai' && !answered) {
      answered = true;
      if (replace(unfinished.answerKey, message)) continue;
    }
    merged.push(message);
  }
  return { messages: merged, answered };
}
