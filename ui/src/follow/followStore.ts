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

export interface FollowStoreOptions {
  operatorKey: string;
  storage?: Storage;
  now?: () => number;
}

type Listener = (records: FollowRecord[]) => void;

function localStorageOrNone(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

function load(storage: Storage | undefined, key: string | null, now: number): FollowRecord[] {
  if (!storage || !key) return [];
  try {
    const parsed: unknown = JSON.parse(storage.getItem(key) ?? '[]');
    if (!Array.isArray(parsed)) return [];
    return parsed
      .map((entry) => normalizeFollowRecord(entry, now))
      .filter((record): record is FollowRecord => record !== null);
  } catch {
    return [];
  }
}

// The orders this service account submitted, kept in local storage per account.
export function createFollowStore({ operatorKey, storage, now = Date.now }: FollowStoreOptions) {
  const store = storage ?? localStorageOrNone();
  const key = followStoreKey(operatorKey);
  let records = load(store, key, now());
  const listeners = new Set<Listener>();

  function commit(next: FollowRecord[]) {
    if (!key) return;
    records = next.slice(-followStoreLimit);
    try {
      store?.setItem(key, JSON.stringify(records));
    } catch {
      // The records stay in memory for this page.
    }
    for (const listener of [...listeners]) {
      try {
        listener(records);
      } catch {
        // A failing listener does not stop the others.
      }
    }
  }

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

  function fold(inputs: unknown[]) {
    if (!key) return;
    const at = now();
    const list = inputs.reduce<FollowRecord[]>((acc, input) => upsert(acc, input, at), records);
    commit(stamped(list, at));
  }

  function change(orderNo: string, edit: Partial<FollowRecord>) {
    const index = records.findIndex((record) => record.orderNo === orderNo.trim());
    if (index < 0) return;
    const at = now();
    const next = [...records];
    next[index] = stampEntryTimes({ ...records[index], ...edit, updatedAt: at }, () => at);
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
      fold([isFields(order) ? { createdAt: now(), ...order } : order]),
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
  };
}

export type FollowStore = ReturnType<typeof createFollowStore>;
