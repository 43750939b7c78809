// What the chat shows of the session's stored messages is keyed by their seq. Stored messages join
// the screen each at most once, in seq order, and nothing shown is taken away. A turn sent from
// this page shows before its stored messages exist; when they arrive they take over its bubbles
// and its timeline instead of showing a second time.
import type { ProcessState } from '../../cards/timeline/processState';
import { asFields, type Fields } from '../../fields/readers';
import {
  contentText,
  processIndexOf,
  renderable,
  replayPurchaseHistory,
  seqOf,
  type ReplayEntry,
} from '../history/replay';
import { messageText, textMessage, type PurchaseMessage } from './chatState';

// A turn sent from this page, as the screen shows it, until the stored messages after it belong
// to a later turn.
export interface LiveTurn {
  // The operator's bubble; a relay has none.
  questionKey: string | null;
  answerKey: string;
  processKey: string;
  seedKeys: string[];
  // The stored rows of its question still to come: "text:…", "image:<file>", "relay:…".
  parts: string[];
  // The answer's text as the stream brought it, and as the stored messages bring it.
  streamed: string;
  storedAnswer: string;
  // The stream showed the turn to its end; else it broke, timed out or never started.
  whole: boolean;
  // An event came: the backend took the turn, so its question is stored.
  heard: boolean;
  // Its stored question has arrived.
  matched: boolean;
  // A broken turn's timeline has taken its stored steps; later steps form a timeline of their own.
  stepsTaken: boolean;
}

export interface StoredHistory {
  // The highest seq read: the poll asks for what lies above it.
  watermark: number;
  // The highest group number of the replayed timelines.
  processIndex: number;
  // Sent turns whose stored messages may still come, oldest first.
  liveTurns: LiveTurn[];
}

export const freshHistory = (): StoredHistory => ({ watermark: 0, processIndex: 0, liveTurns: [] });

export const questionPart = {
  text: (text: string) => `text:${text.trim()}`,
  image: (name: string) => `image:${name}`,
  relay: (text: string) => `relay:${text.trim()}`,
};

export function liveTurn(
  keys: { questionKey: string | null; answerKey: string },
  parts: string[],
): LiveTurn {
  return {
    ...keys,
    processKey: `ai-process-${keys.answerKey}`,
    seedKeys: [],
    parts,
    streamed: '',
    storedAnswer: '',
    whole: false,
    heard: false,
    matched: false,
    stepsTaken: false,
  };
}

function questionPartOf(row: Fields): string | null {
  const content = asFields(row.content);
  if (row.message_type === 'text') {
    // A text without words is no message of the chat: it asks nothing, so it takes no turn.
    if (contentText(row.content).trim() === '') return null;
    if (content.source === 'system_relay') return questionPart.relay(contentText(row.content));
    return row.role === 'user' ? questionPart.text(contentText(row.content)) : null;
  }
  if (row.message_type === 'image')
    return questionPart.image(typeof content.filename === 'string' ? content.filename : '');
  return null;
}

export const replayMessage = (entry: ReplayEntry, sessionId: string): PurchaseMessage => ({
  ...(entry.kind === 'process'
    ? {
        key: entry.key,
        role: 'tool' as const,
        content: { kind: 'process' as const, process: entry.process, live: false },
      }
    : textMessage(entry.key, entry.role, entry.text)),
  stored: { sessionId, seqs: entry.seqs },
});

const storedSeqs = (message: PurchaseMessage, sessionId: string) =>
  message.stored?.sessionId === sessionId ? message.stored.seqs : [];

// Merges the stored messages of a poll (sorted by seq) into the screen; `history` follows. The poll
// was asked after the turns heard, so its answer certainly holds their questions. The same list
// comes back when nothing changed.
export function mergeStored(
  messages: PurchaseMessage[],
  rows: readonly Fields[],
  history: StoredHistory,
  sessionId: string,
): PurchaseMessage[] {
  const shown = new Set(messages.flatMap((message) => storedSeqs(message, sessionId)));
  const fresh = renderable(rows).filter((row) => {
    const seq = seqOf(row);
    if (seq <= 0 || shown.has(seq)) return false;
    shown.add(seq);
    return true;
  });
  let screen = messages;
  let target = history.liveTurns[0]?.matched ? history.liveTurns[0] : null;
  let segment: Fields[] = [];
  const place = () => {
    if (segment.length > 0) screen = placeSegment(screen, segment, target, history, sessionId);
    segment = [];
  };
  const parts = fresh.map(questionPartOf);
  fresh.forEach((row, index) => {
    const part = parts[index];
    if (part !== null) {
      if (!target?.parts.includes(part)) {
        place();
        const left = parts.slice(index).filter((later) => later === part).length;
        target = takeTurn(history, part, left);
      }
      if (target) target.parts = withoutPart(target.parts, part);
    }
    segment.push(row);
  });
  place();
  return screen;
}

const withoutPart = (parts: string[], part: string) => {
  const at = parts.indexOf(part);
  return parts.filter((_, index) => index !== Math.max(at, 0));
};

// The sent turn a stored question belongs to. The backend takes turns in the order they were
// sent, and a turn it answered is certainly stored; a turn that failed before any answer may
// never have reached it, and is passed over when a later one owns the question, or when the
// questions in its words `left` in the answer are all owed to later turns in the same words
// that were heard (a resend after a time-out). An answered turn whose question an earlier
// turn in the same words took is passed over too, as its stored messages are shown.
function takeTurn(history: StoredHistory, part: string, left: number): LiveTurn | null {
  const turns = history.liveTurns;
  if (turns[0]?.matched) turns.shift();
  const firstHeard = turns.findIndex((turn) => turn.heard);
  const lastHeard = turns.findLastIndex((turn) => turn.heard);
  const candidates = lastHeard < 0 ? turns : turns.slice(0, lastHeard + 1);
  // A question may hold one part more than once (pictures pasted under one name).
  const owedLater = (index: number) =>
    candidates
      .slice(index + 1)
      .filter((turn) => turn.heard)
      .flatMap((turn) => turn.parts)
      .filter((owed) => owed === part).length;
  let at = candidates.findIndex(
    (turn, index) => turn.parts.includes(part) && (turn.heard || owedLater(index) < left),
  );
  if (at < 0) at = firstHeard;
  if (at < 0) return null;
  turns.splice(0, at);
  turns[0].matched = true;
  return turns[0];
}

function placeSegment(
  screen: PurchaseMessage[],
  rows: Fields[],
  turn: LiveTurn | null,
  history: StoredHistory,
  sessionId: string,
): PurchaseMessage[] {
  const entries = replayPurchaseHistory(rows, { turnStartIndex: history.processIndex });
  history.processIndex = processIndexOf(entries, history.processIndex);
  let next = screen;
  for (const entry of entries) {
    const key =
      seedKeyFor(next, entry, history) ?? (turn ? liveKeyFor(next, entry, turn) : null);
    next = key
      ? takeOver(next, key, entry, turn, sessionId)
      : insert(next, entry, history, sessionId);
  }
  return next;
}

// The key of the live message that shows this stored entry, if one does.
function liveKeyFor(screen: PurchaseMessage[], entry: ReplayEntry, turn: LiveTurn) {
  const present = (key: string | null) =>
    key !== null && screen.some((message) => message.key === key) ? key : null;
  if (entry.kind === 'process') {
    if (turn.whole) {
      const live = screen.find((message) => message.key === turn.processKey)?.content;
      return live?.kind === 'process' && stepsShown(entry.process, live.process)
        ? turn.processKey
        : null;
    }
    return turn.stepsTaken ? null : present(turn.processKey);
  }
  if (entry.role === 'user') return present(turn.questionKey);
  if (entry.role === 'system') return null;
  const answered =
    turn.whole && turn.storedAnswer !== '' && turn.storedAnswer === turn.streamed;
  return answered ? null : present(turn.answerKey);
}

function seedKeyFor(screen: PurchaseMessage[], entry: ReplayEntry, history: StoredHistory) {
  if (entry.kind !== 'text' || entry.role !== 'system') return null;
  const seeds = new Set(history.liveTurns.flatMap((turn) => turn.seedKeys));
  return (
    screen.find(
      (message) =>
        seeds.has(message.key) && !message.stored && messageText(message) === entry.text,
    )?.key ?? null
  );
}

// Every step the stored group ran shows in the live timeline already.
const stepsShown = (stored: ProcessState, live: ProcessState) =>
  stored.steps
    .filter((step) => step.status !== 'pending')
    .every((step) =>
      live.steps.some((shown) => shown.toolName === step.toolName && shown.status !== 'pending'),
    );

function takeOver(
  screen: PurchaseMessage[],
  key: string,
  entry: ReplayEntry,
  turn: LiveTurn | null,
  sessionId: string,
): PurchaseMessage[] {
  return screen.map((message) => {
    if (message.key !== key) return message;
    const stored = { sessionId, seqs: [...storedSeqs(message, sessionId), ...entry.seqs] };
    if (entry.kind === 'process') {
      if (!turn || turn.whole) return { ...message, stored };
      turn.stepsTaken = true;
      const content = { kind: 'process' as const, process: entry.process, live: false };
      return { ...message, stored, content };
    }
    if (!turn || entry.role !== 'ai') return { ...message, stored };
    // The answer shows what streamed until the stored texts say more than that.
    turn.storedAnswer += entry.text;
    if (turn.streamed.startsWith(turn.storedAnswer)) return { ...message, stored };
    return { ...message, stored, content: { kind: 'text', text: turn.storedAnswer } };
  });
}

// A stored message no live one shows goes after the last one shown with a lower seq; before any
// of them, it goes ahead of the sent turns still waiting for theirs.
function insert(
  screen: PurchaseMessage[],
  entry: ReplayEntry,
  history: StoredHistory,
  sessionId: string,
): PurchaseMessage[] {
  const seq = entry.seqs[0];
  let at = screen.findLastIndex((shown) => {
    const seqs = storedSeqs(shown, sessionId);
    return seqs.length > 0 && Math.min(...seqs) < seq;
  });
  if (at >= 0) {
    at += 1;
  } else {
    const live = new Set(
      history.liveTurns.flatMap((turn) => [
        turn.questionKey,
        turn.answerKey,
        turn.processKey,
        ...turn.seedKeys,
      ]),
    );
    at = screen.findIndex((shown) => live.has(shown.key));
    if (at < 0) at = screen.length;
  }
  return [...screen.slice(0, at), replayMessage(entry, sessionId), ...screen.slice(at)];
}
