// What the operator made of an open session in its chat that the backend does not hold: the card's
// edits, the order a replenishment copied, and the turns the backend refused. Kept by service
// account and session in session storage, so that a chat of the session made anew (the page
// reloaded, another account shown and back, a logout and login) shows and sends it as the chat the
// operator left would have. It ends with the session (read-only, ended, or its records removed),
// not when a chat goes elsewhere: another chat of the session, or the next, still shows it.
import type { CardEdits, Edited } from '../../cards/confirmation/cardEdits';
import { amountOf, isFields, jsonOfText, listOf } from '../../fields/readers';
import { readCopiedOrder, type OrderKey } from './orderRecords';
import {
  isReadonlyStatus,
  purchaseOwnKey,
  storageRead,
  storageRemove,
  storageWrite,
} from './records';
import {
  copiedInto,
  textMessage,
  type ChatState,
  type CopiedOrder,
  type PurchaseMessage,
} from './chatState';

// A refused turn's question or answer, with the highest stored seq the screen showed before it
// and how many of the operator's questions it showed before it whose stored messages had not come.
interface RefusedLine {
  after: number;
  asked: number;
  key: string;
  role: 'user' | 'ai';
  text: string;
}

interface OwnRecord {
  edits: CardEdits | null;
  replenish: CopiedOrder | null;
  refused: RefusedLine[];
}

const ownKey = ({ serviceWxId, sessionId }: OrderKey) => purchaseOwnKey(serviceWxId, sessionId);

const highestSeq = (message: PurchaseMessage) =>
  message.stored && message.stored.seqs.length > 0 ? Math.max(...message.stored.seqs) : null;

// What the chat holds of its open session that only it has; none once the session is read-only.
function ownOf(state: ChatState): OwnRecord | null {
  const sid = state.sessionId;
  if (!sid || isReadonlyStatus(state.sessionStatus)) return null;
  const refused: RefusedLine[] = [];
  let after = 0;
  let asked = 0;
  for (const message of state.messages) {
    after = Math.max(after, highestSeq(message) ?? 0);
    const { role, content } = message;
    if (message.unstored && content.kind === 'text' && (role === 'user' || role === 'ai'))
      refused.push({ after, asked, key: message.key, role, text: content.text });
    else if (role === 'user' && !message.unstored && highestSeq(message) === null) asked += 1;
  }
  const edits = state.cardEdits?.sid === sid ? state.cardEdits.edits : null;
  const replenish = copiedInto(state, sid);
  if (!edits && !replenish && refused.length === 0) return null;
  return { edits, replenish, refused };
}

function readEdit<T>(value: unknown, kind: 'number' | 'string'): Edited<T> | undefined {
  if (!isFields(value) || typeof value.source !== kind || typeof value.value !== kind)
    return undefined;
  return { source: value.source as T, value: value.value as T };
}

// An amount the card's field could have taken: a finite sum, not below zero.
const isAmount = (edit: Edited<number> | undefined) =>
  edit !== undefined && Number.isFinite(edit.value) && edit.value >= 0;

function readEdits(value: unknown): CardEdits | null {
  if (!isFields(value)) return null;
  const amount = readEdit<number>(value.settlementYuan, 'number');
  const settlementYuan = isAmount(amount) ? amount : undefined;
  const remark = readEdit<string>(value.remark, 'string');
  if (!settlementYuan && !remark) return null;
  return {
    ...(settlementYuan ? { settlementYuan } : {}),
    ...(remark ? { remark } : {}),
  };
}

function readRefused(value: unknown): RefusedLine | null {
  if (!isFields(value) || typeof value.key !== 'string' || typeof value.text !== 'string')
    return null;
  if (value.role !== 'user' && value.role !== 'ai') return null;
  const after = amountOf(value.after, { numbersOnly: true }) ?? 0;
  const asked = amountOf(value.asked, { numbersOnly: true }) ?? 0;
  return { after, asked, key: value.key, role: value.role, text: value.text };
}

function readRecord(text: string): OwnRecord | null {
  const value = jsonOfText(text);
  if (!isFields(value)) return null;
  return {
    edits: readEdits(value.edits),
    replenish: readCopiedOrder(value.replenish),
    refused: listOf(value.refused).flatMap((line) => readRefused(line) ?? []),
  };
}

// A stored question of the operator begins there: its pictures and text come in one run.
const opensQuestion = (messages: PurchaseMessage[], index: number) => {
  const before = messages[index - 1];
  return (
    messages[index].role === 'user' &&
    !(before?.role === 'user' && highestSeq(before) !== null)
  );
};

// Where a refused line stood: after the stored messages shown before it, and after the stored
// turns of the questions shown before it whose stored messages had not come, with their answers.
function placeOf(messages: PurchaseMessage[], line: RefusedLine): number {
  let at = 0;
  messages.forEach((message, index) => {
    const seq = highestSeq(message);
    if (seq !== null && seq <= line.after) at = index + 1;
  });
  let passed = 0;
  for (let index = at; line.asked > 0 && index < messages.length; index += 1) {
    if (highestSeq(messages[index]) === null) continue;
    if (opensQuestion(messages, index)) {
      if (passed === line.asked) break;
      passed += 1;
    }
    at = index + 1;
  }
  return at;
}

// The refused lines back in their places, each after the lines before it.
function placeRefused(messages: PurchaseMessage[], refused: RefusedLine[]): PurchaseMessage[] {
  const placed = [...messages];
  const first = placed.findIndex((message) => highestSeq(message) !== null);
  let at = first < 0 ? placed.length : first;
  for (const line of refused) {
    if (placed.some((message) => message.key === line.key)) continue;
    at = Math.max(at, placeOf(placed, line));
    placed.splice(at, 0, { ...textMessage(line.key, line.role, line.text), unstored: true });
    at += 1;
  }
  return placed;
}

export function createOwnRecords(storage: Storage | undefined) {
  // What the storage holds for the chat's open session, as last read or written.
  let kept: { name: string; text: string | null } | null = null;

  return {
    // The chat opened the session: what it kept of it, in the chat's state.
    takeUp(state: ChatState, key: OrderKey): ChatState {
      const name = ownKey(key);
      const text = storageRead(storage, name);
      kept = { name, text };
      const record = text === null ? null : readRecord(text);
      if (!record) return state;
      const sid = key.sessionId;
      return {
        ...state,
        messages: placeRefused(state.messages, record.refused),
        cardEdits: record.edits ? { sid, edits: record.edits } : state.cardEdits,
        replenishSource: record.replenish ? { sid, ...record.replenish } : state.replenishSource,
      };
    },
    // What the chat holds of its open session now, written when it changed.
    keep(state: ChatState, key: OrderKey) {
      const own = ownOf(state);
      const text = own ? JSON.stringify(own) : null;
      const name = ownKey(key);
      if (kept?.name === name && kept.text === text) return;
      if (text === null) storageRemove(storage, name);
      else storageWrite(storage, name, text);
      kept = { name, text };
    },
  };
}
