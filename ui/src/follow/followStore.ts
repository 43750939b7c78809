import { isFields } from '../fields/readers';
import {
  mergeFollowRecord,
  normalizeFollowRecord,
  type FollowRecord,
  type SupplementState,
} from './followRecord';
import { defaultEnteredAt, openTaskTypes, stampEntryTimes } from './followTasks';

export const followStoreKeyPrefix = 'dorl.order_follow.v1';
export const followStoreLimit = 200;

export function followStoreKey(operatorKey: string): string | null {
  const key = operatorKey.trim();
  return key === '' ? null : `${followStoreKeyPrefix}.${key}`;
}

type StorageEvents = Pick<Window, 'addEventListener' | 'removeEventListener'>;

export interface FollowStoreOptions {
  operatorKey: string;
  storage?: Storage;
  now?: () => number;
  // Where other windows' writes are heard (the `storage` event); the page's window by default.
  events?: StorageEvents;
  // Where this window keeps the changes storage refused, for the next store of the same account
  // (a store is made anew on every account change and login); session storage by default.
  session?: Storage;
}

type Listener = (records: FollowRecord[]) => void;

function localStorageOrNone(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

function sessionStorageOrNone(): Storage | undefined {
  try {
    return window.sessionStorage;
  } catch {
    return undefined;
  }
}

function windowOrNone(): StorageEvents | undefined {
  return typeof window === 'undefined' ? undefined : window;
}

function parse(text: string | null, now: number): FollowRecord[] {
  try {
    const parsed: unknown = JSON.parse(text ?? '[]');
    if (!Array.isArray(parsed)) return [];
    return parsed
      .map((entry) => normalizeFollowRecord(entry, now))
      .filter((record): record is FollowRecord => record !== null);
  } catch {
    return [];
  }
}

// What storage holds now; null when it cannot be read.
function load(
  storage: Storage | undefined,
  key: string | null,
  now: number,
): FollowRecord[] | null {
  if (!storage || !key) return null;
  let text: string | null;
  try {
    text = storage.getItem(key);
  } catch {
    return null;
  }
  return parse(text, now);
}

interface Unstored {
  // The stored record this window's change was made to; null for a record storage did not hold.
  base: FollowRecord | null;
  mine: FollowRecord;
}

const refusedKey = (key: string) => `${key}.refused`;

// The refused changes an earlier store of this account left in this window; what does not read
// as one is skipped.
function loadRefused(session: Storage | undefined, key: string | null, now: number) {
  const refused = new Map<string, Unstored>();
  if (!session || !key) return refused;
  let entries: unknown;
  try {
    entries = JSON.parse(session.getItem(refusedKey(key)) ?? '[]');
  } catch {
    return refused;
  }
  if (!Array.isArray(entries)) return refused;
  for (const entry of entries) {
    if (!isFields(entry)) continue;
    const mine = normalizeFollowRecord(entry.mine, now);
    const base = entry.base === null ? null : normalizeFollowRecord(entry.base, now);
    if (mine !== null && (entry.base === null || base !== null)) {
      refused.set(mine.orderNo, { base, mine });
    }
  }
  return refused;
}

function saveRefused(session: Storage | undefined, key: string, refused: Map<string, Unstored>) {
  try {
    if (refused.size === 0) session?.removeItem(refusedKey(key));
    else session?.setItem(refusedKey(key), JSON.stringify([...refused.values()]));
  } catch {
    // Without session storage the refused changes live as long as this store.
  }
}

const sameValue = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

// The members of `to` whose value differs from `from`.
function changedMembers<T extends object>(from: T, to: T): Partial<T> {
  return Object.fromEntries(
    Object.entries(to).filter(([member, value]) => !sameValue(value, from[member as keyof T])),
  ) as Partial<T>;
}

// What a record storage did not hold counts as changed from: its bare order number.
function bare({ orderNo, createdAt, updatedAt }: FollowRecord): FollowRecord {
  return normalizeFollowRecord({ orderNo, createdAt, updatedAt }, 0)!;
}

// Of each task, the first entry time either record noted.
function firstEntries(a: Record<string, number>, b: Record<string, number>) {
  const entries = { ...a };
  for (const [type, at] of Object.entries(b)) entries[type] = Math.min(at, entries[type] ?? at);
  return entries;
}

// This window's refused record over what storage holds now. Each keeps what it changed since the
// base; a member both changed takes the value of the record changed later, as if both writes had
// been stored in turn.
function laidOver(held: FollowRecord, { base, mine }: Unstored): FollowRecord {
  const [earlier, later] = held.updatedAt > mine.updatedAt ? [mine, held] : [held, mine];
  return {
    ...earlier,
    ...changedMembers(base ?? bare(held), later),
    updatedAt: later.updatedAt,
    todoEnteredAt: firstEntries(held.todoEnteredAt, mine.todoEnteredAt),
  };
}

// The orders this service account submitted, kept in local storage per account. Every sidebar
// shares that storage: a change is made to what storage holds at that moment, not to this page's
// copy, so no window drops a record another one wrote; other windows' writes are followed.
export function createFollowStore({
  operatorKey,
  storage,
  now = Date.now,
  events = windowOrNone(),
  session = sessionStorageOrNone(),
}: FollowStoreOptions) {
  const store = storage ?? localStorageOrNone();
  const key = followStoreKey(operatorKey);
  let records = load(store, key, now()) ?? [];
  const listeners = new Set<Listener>();

  // The records whose last change storage could not take (it was full), each with the stored
  // record it was changed from. Laid over what storage holds, neither this window's changes nor
  // what other windows store meanwhile are lost, even on the same record. One that storage held at
  // the time and no longer holds was removed by another window (the limit, a clear) and stays
  // removed.
  let unstored = loadRefused(session, key, now());
  function current(): FollowRecord[] {
    const held = load(store, key, now());
    if (held === null) return records;
    const list = held.map((record) => {
      const change = unstored.get(record.orderNo);
      return change ? laidOver(record, change) : record;
    });
    const heldOrderNos = new Set(held.map((record) => record.orderNo));
    for (const { base, mine } of unstored.values()) {
      if (base === null && !heldOrderNos.has(mine.orderNo)) list.push(mine);
    }
    return list;
  }
  function rememberUnstored(list: FollowRecord[]) {
    const held = new Map(
      (load(store, key, now()) ?? []).map((record) => [record.orderNo, record]),
    );
    unstored = new Map();
    for (const mine of list) {
      const base = held.get(mine.orderNo) ?? null;
      if (base === null || !sameValue(base, mine)) unstored.set(mine.orderNo, { base, mine });
    }
  }

  function publish(next: FollowRecord[]) {
    records = next;
    for (const listener of [...listeners]) {
      try {
        listener(records);
      } catch {
        // A failing listener does not stop the others.
      }
    }
  }

  // True when the records reached storage.
  function commit(next: FollowRecord[]): boolean {
    if (!key) return false;
    const kept = next.slice(-followStoreLimit);
    let stored = false;
    try {
      store?.setItem(key, JSON.stringify(kept));
      stored = store !== undefined;
    } catch {
      stored = false;
    }
    if (stored) unstored = new Map();
    else rememberUnstored(kept);
    saveRefused(session, key, unstored);
    publish(kept);
    return stored;
  }
  // Changes an earlier store of the account could not store are tried again at once.
  if (unstored.size > 0) commit(current());

  const onStorage = (event: StorageEvent) => {
    if (event.key === key || event.key === null) publish(current());
  };
  if (key) events?.addEventListener('storage', onStorage);

  function upsert(list: FollowRecord[], input: unknown, at: number): FollowRecord[] {
    const fresh = normalizeFollowRecord(input, at);
    if (!fresh || !isFields(input)) return list;
    const index = list.findIndex((record) => record.orderNo === fresh.orderNo);
    if (index < 0) return [...list, fresh];
    const next = [...list];
    next[index] = mergeFollowRecord(list[index], input, fresh, at);
    return next;
  }

  function stamped(list: FollowRecord[], at: number): FollowRecord[] {
    return list.map((record) =>
      stampEntryTimes(record, (type) => defaultEnteredAt(record, type, at)),
    );
  }

  function fold(inputs: unknown[]): boolean {
    if (!key) return false;
    const at = now();
    const list = inputs.reduce<FollowRecord[]>((acc, input) => upsert(acc, input, at), current());
    return commit(stamped(list, at));
  }

  function change(orderNo: string, edit: Partial<FollowRecord>) {
    const list = current();
    const index = list.findIndex((record) => record.orderNo === orderNo.trim());
    if (index < 0) return;
    const at = now();
    const next = [...list];
    next[index] = stampEntryTimes({ ...list[index], ...edit, updatedAt: at }, () => at);
    commit(next);
  }

  const supplement = (state: SupplementState) => (orderNo: string) =>
    change(orderNo, { supplement: state });

  return {
    getList: () => records,
    getByOrderNo: (orderNo: string) =>
      records.find((record) => record.orderNo === orderNo.trim()) ?? null,
    countOpenTodos: () =>
      records.reduce((count, record) => count + openTaskTypes(record).length, 0),
    upsertFromSubmit: (order: unknown) =>
      void fold([isFields(order) ? { createdAt: now(), ...order } : order]),
    // True when the rows reached storage.
    applyAuditRows: (rows: unknown[]) => fold(rows),
    markPaySent: (orderNo: string) => change(orderNo, { paySentAt: now() }),
    restorePayPending: (orderNo: string) => change(orderNo, { paySentAt: null }),
    markRejectedHandled: (orderNo: string) => change(orderNo, { rejectedHandled: true }),
    markEarlyPaid: (orderNo: string) => change(orderNo, { earlyPaidMarked: true }),
    markRenameDone: (orderNo: string) => change(orderNo, { renameDone: true }),
    markSupplementPending: supplement('pending'),
    markSupplementDone: supplement('done'),
    clearSupplement: supplement('none'),
    subscribe(listener: Listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    // The store of an account no longer shown stops following storage.
    dispose() {
      events?.removeEventListener('storage', onStorage);
    },
  };
}

export type FollowStore = ReturnType<typeof createFollowStore>;
