// What the purchase chat keeps in session storage, the awaiting marker, a session's effective
// status and the welcome message.
import { isFields, firstOf, wordedText, idOf, amountOf, type Fields } from '../../fields/readers';
import { sessionTexts } from '../texts';

export const awaitingReplyWindowMs = 300000;
export const historyPollIntervalMs = 4000;

export interface ChatOwner {
  serviceWxId: string;
  customerWxId: string;
}

const ownerSuffix = ({ serviceWxId, customerWxId }: ChatOwner) =>
  `${serviceWxId ?? ''}_${customerWxId ?? ''}`;

export const purchaseSessionKey = (owner: ChatOwner) =>
  `dorl.purchase.session.${ownerSuffix(owner)}`;
export const purchaseReviewKey = (owner: ChatOwner) =>
  `dorl.purchase.pregen.review.${ownerSuffix(owner)}`;
export const purchaseAwaitingKey = (owner: ChatOwner) =>
  `dorl.purchase.awaiting.${ownerSuffix(owner)}`;
// The sessions the customer's chat left for a new one with their order out: the customer's next
// chat takes their answers, as nothing else names them once the stored session is the new one.
export const purchaseLeftKey = (owner: ChatOwner) => `dorl.purchase.left.${ownerSuffix(owner)}`;
// What the operator made of a session, shared by every chat of the session under the account.
export const purchaseOwnKey = (serviceWxId: string, sessionId: string) =>
  `dorl.purchase.own.${serviceWxId}_${sessionId}`;

// A storage that fails reads as empty and ignores writes.
export function storageRead(storage: Storage | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function storageWrite(storage: Storage | undefined, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // A full or closed storage only costs the record.
  }
}

export function storageRemove(storage: Storage | undefined, key: string): void {
  try {
    storage?.removeItem(key);
  } catch {
    // Nothing to undo.
  }
}

export function readLeftSessions(storage: Storage | undefined, owner: ChatOwner): string[] {
  try {
    const value: unknown = JSON.parse(storageRead(storage, purchaseLeftKey(owner)) ?? '[]');
    return Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

function writeLeftSessions(storage: Storage | undefined, owner: ChatOwner, sessionIds: string[]) {
  const key = purchaseLeftKey(owner);
  if (sessionIds.length === 0) storageRemove(storage, key);
  else storageWrite(storage, key, JSON.stringify(sessionIds));
}

export function keepLeftSession(storage: Storage | undefined, owner: ChatOwner, sessionId: string) {
  const left = readLeftSessions(storage, owner);
  if (!left.includes(sessionId)) writeLeftSessions(storage, owner, [...left, sessionId]);
}

export function forgetLeftSession(
  storage: Storage | undefined,
  owner: ChatOwner,
  sessionId: string,
) {
  const left = readLeftSessions(storage, owner);
  if (left.includes(sessionId))
    writeLeftSessions(storage, owner, left.filter((id) => id !== sessionId));
}

// The customer's records, or, for a session's work, only those that name that session, and with
// them what the operator made of the session. The sessions left with their order out stay listed
// unless named: their orders are still to show.
export function removeSessionRecords(
  storage: Storage | undefined,
  owner: ChatOwner,
  sessionId?: string,
): void {
  const names = (key: string, read: (text: string) => string | undefined) => {
    const text = storageRead(storage, key);
    return text === null || sessionId === undefined || read(text) === sessionId;
  };
  const field = (text: string) => {
    try {
      const value: unknown = JSON.parse(text);
      return isFields(value) && typeof value.sessionId === 'string' ? value.sessionId : undefined;
    } catch {
      return undefined;
    }
  };
  const keys: [string, (text: string) => string | undefined][] = [
    [purchaseSessionKey(owner), (text) => text],
    [purchaseReviewKey(owner), field],
    [purchaseAwaitingKey(owner), field],
  ];
  for (const [key, read] of keys) if (names(key, read)) storageRemove(storage, key);
  if (!sessionId) return;
  storageRemove(storage, purchaseOwnKey(owner.serviceWxId, sessionId));
  forgetLeftSession(storage, owner, sessionId);
}

export interface AwaitingMarker {
  sessionId: string;
  sentAt: number;
  watermark: number;
  text: string;
}

// The marker as stored; none when it has no session id.
export function normaliseMarker(value: unknown, now: number): AwaitingMarker | null {
  if (!isFields(value)) return null;
  const sessionId = wordedText(value.sessionId);
  if (sessionId === '') return null;
  const sentAt = amountOf(value.sentAt, { numbersOnly: true }) ?? 0;
  const watermark = amountOf(value.watermark, { numbersOnly: true }) ?? 0;
  return {
    sessionId,
    sentAt: sentAt > 0 ? sentAt : now,
    watermark: Math.max(watermark, 0),
    text: typeof value.text === 'string' ? value.text : '',
  };
}

export function writeAwaitingMarker(
  storage: Storage | undefined,
  owner: ChatOwner,
  marker: Partial<AwaitingMarker>,
  now: number,
): void {
  const normal = normaliseMarker(marker, now);
  if (normal) storageWrite(storage, purchaseAwaitingKey(owner), JSON.stringify(normal));
  else storageRemove(storage, purchaseAwaitingKey(owner));
}

export function readAwaitingMarker(
  storage: Storage | undefined,
  owner: ChatOwner,
  now: number,
): AwaitingMarker | null {
  const text = storageRead(storage, purchaseAwaitingKey(owner));
  if (text === null) return null;
  try {
    return normaliseMarker(JSON.parse(text), now);
  } catch {
    return null;
  }
}

export type SessionStatus = string;

export function sessionStatusRead(record: Fields): string {
  return wordedText(record.session_status) || wordedText(record.status);
}

export function draftStatusRead(record: Fields): string {
  const draft = wordedText(record.draft_status) || wordedText(record.order_draft_status);
  if (draft) return draft;
  return wordedText(record.session_status) ? '' : wordedText(record.status);
}

export function purchaseStatusOf(record: unknown): SessionStatus | null {
  if (!isFields(record)) return null;
  const session = sessionStatusRead(record);
  const draft = draftStatusRead(record);
  if (session === 'closed' || session === 'expired') return session;
  if (draft === 'submitted' || draft === 'cancelled') return draft;
  return session || draft || null;
}

const readonlyStatuses = new Set(['closed', 'expired', 'submitted', 'cancelled']);

export function isReadonlyStatus(status: SessionStatus | null | undefined): boolean {
  return readonlyStatuses.has(status ?? '');
}

// The backend no longer holds the session: nothing more can be read of it.
export const isGoneStatus = (status: number) => status === 404 || status === 410;

export function customerDisplayName(customer: unknown): string {
  return isFields(customer) ? firstOf(
    customer,
    ['remark_name', 'nickname', 'nick_name'],
    idOf,
  ) : '';
}

export function welcomeText(customer: unknown): string {
  return sessionTexts.welcome(customerDisplayName(customer) || sessionTexts.defaultCustomerName);
}
