// An order on its way to the backend, and its answer until a chat of its session has shown it,
// by service account and session, in session storage: a reload, a logout or another account
// loses neither, and no chat of the session offers to send it again meanwhile.
import { amountOf, asFields, isFields, wordedText } from '../../fields/readers';
import { createListeners } from '../../shared/listeners';
import type { NoticeKind } from './chatCore';
import type { CopiedOrder, PurchaseMessage } from './chatState';
import { storageRead, storageRemove, storageWrite } from './records';

// The longest an order's answer can take (the shell's request time-out, with room to spare):
// after it, a session whose state does not show the order made tells that it was refused or lost.
export const orderAnswerWindowMs = 60000;

export interface OrderAnswer {
  notice: { kind: NoticeKind; text: string } | null;
  results: PurchaseMessage[];
  // The order closed its session: made (its draft goes too), or refused for good.
  closes: 'made' | 'refused' | null;
}

// What an order sent from the card owes its source order once it is made: a mark, sent once by
// whichever chat learns of the order first (its answer, or the session's state or history).
export interface FollowUpDue {
  copied: CopiedOrder | null;
  // Where the card said the order ships to: its answer and the history do not tell.
  shipText: string;
}

// An order out: its failure is said by the chat that finds it not made, when its own request
// failed out of the operator's view.
export interface OrderOut {
  state: 'out';
  sentAt: number;
  followUp: FollowUpDue | null;
  failure: string;
}

export type OrderRecord =
  | OrderOut
  | ({ state: 'answered'; sentAt: number } & OrderAnswer);

// An order a chat showed made from its session's state: what its answer would have said ('' while
// its number is not known) and what the chat showed of it.
export interface MadeShown {
  word: string;
  results: PurchaseMessage[];
}

export interface OrderKey {
  serviceWxId: string;
  sessionId: string;
}

const orderKey = ({ serviceWxId, sessionId }: OrderKey) =>
  `dorl.purchase.order.${serviceWxId}_${sessionId}`;

// The page's chats hear of every change through one list of listeners, whichever chat made it,
// and know which orders of the page still have their answer on its way, and how many requests
// of each, and which of those a chat already showed made.
export function createOrderChanges() {
  return {
    ...createListeners(),
    answersDue: new Map<string, number>(),
    shownMade: new Map<string, MadeShown>(),
  };
}
export type OrderChanges = ReturnType<typeof createOrderChanges>;

// The forms of message an order's answer holds, whole: the chat draws any other kind from fields
// this record never keeps.
function isResultMessage(message: unknown): message is PurchaseMessage {
  if (!isFields(message) || typeof message.key !== 'string') return false;
  if (!['ai', 'tool'].includes(String(message.role))) return false;
  const content = asFields(message.content);
  switch (content.kind) {
    case 'text':
      return typeof content.text === 'string';
    case 'toolResult':
      return (
        typeof content.toolName === 'string' &&
        typeof content.success === 'boolean' &&
        typeof content.summary === 'string'
      );
    case 'orderSuccess':
      return isFields(content.inputs);
    default:
      return false;
  }
}

// A copied order in the form the page writes it; none in any other.
export function readCopiedOrder(value: unknown): CopiedOrder | null {
  if (!isFields(value) || typeof value.orderNo !== 'string') return null;
  const targetOrderType = amountOf(value.targetOrderType, { numbersOnly: true });
  return targetOrderType === null ? null : { orderNo: value.orderNo, targetOrderType };
}

function readAnswer(value: Record<string, unknown>): OrderAnswer {
  const notice = isFields(value.notice) ? value.notice : null;
  const kind = wordedText(notice?.kind);
  return {
    notice:
      notice && ['success', 'error', 'warning', 'info'].includes(kind)
        ? { kind: kind as NoticeKind, text: wordedText(notice.text) }
        : null,
    results: Array.isArray(value.results) ? value.results.filter(isResultMessage) : [],
    closes: value.closes === 'made' || value.closes === 'refused' ? value.closes : null,
  };
}

export function createOrderRecords(storage: Storage | undefined, changes: OrderChanges) {
  function read(key: OrderKey): OrderRecord | null {
    const text = storageRead(storage, orderKey(key));
    if (text === null) return null;
    let value: unknown;
    try {
      value = JSON.parse(text);
    } catch {
      return null;
    }
    if (!isFields(value)) return null;
    const sentAt = amountOf(value.sentAt, { numbersOnly: true }) ?? 0;
    if (value.state === 'out') {
      const followUp = isFields(value.followUp)
        ? {
            copied: readCopiedOrder(value.followUp.copied),
            shipText: typeof value.followUp.shipText === 'string' ? value.followUp.shipText : '',
          }
        : null;
      const failure = typeof value.failure === 'string' ? value.failure : '';
      return { state: 'out', sentAt, followUp, failure };
    }
    if (value.state === 'answered') return { state: 'answered', sentAt, ...readAnswer(value) };
    return null;
  }

  function write(key: OrderKey, record: OrderRecord) {
    storageWrite(storage, orderKey(key), JSON.stringify(record));
    changes.notify();
  }

  return {
    read,
    out: (key: OrderKey, now: number, followUp: FollowUpDue | null, failure = '') =>
      write(key, { state: 'out', sentAt: now, followUp, failure }),
    answered: (key: OrderKey, answer: OrderAnswer) =>
      write(key, { state: 'answered', sentAt: read(key)?.sentAt ?? 0, ...answer }),
    end(key: OrderKey) {
      if (storageRead(storage, orderKey(key)) === null) return;
      storageRemove(storage, orderKey(key));
      changes.notify();
    },
    // The order's request is on its way from this page until the call this answers is made. Each
    // request counts: one settling (an agent's turn in another chat of the session that began the
    // order too) leaves the others due.
    awaitAnswer(key: OrderKey) {
      const name = orderKey(key);
      const due = changes.answersDue;
      due.set(name, (due.get(name) ?? 0) + 1);
      return () => {
        const left = (due.get(name) ?? 1) - 1;
        if (left > 0) {
          due.set(name, left);
          return;
        }
        due.delete(name);
        changes.shownMade.delete(name);
        // Settled with no answer (a server error, a lost connection): another chat of the session
        // holding the order goes on from its state.
        changes.notify();
      };
    },
    answerDue: (key: OrderKey) => changes.answersDue.has(orderKey(key)),
    // A chat of the session showed the order made from its state while a request of it was still
    // on its way: that request failing after it is no failure of the order.
    shownMade(key: OrderKey, made: MadeShown) {
      const name = orderKey(key);
      const first = !changes.shownMade.has(name);
      changes.shownMade.set(name, made);
      // Its chats no longer hold back for it.
      if (first) changes.notify();
    },
    madeShown: (key: OrderKey) => changes.shownMade.get(orderKey(key)) ?? null,
    subscribe: changes.subscribe,
  };
}

export type OrderRecords = ReturnType<typeof createOrderRecords>;
