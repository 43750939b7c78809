import { amountOf } from '../fields/readers';
import { fetchAuditRows, type AuditPage, type AuditQuery } from './auditRequests';
import type { FollowStore } from './followStore';

export const auditCursorKeyPrefix = 'dorl.audit_cursor.v1';
export const auditRefreshGapMs = 60_000;
export const auditPendingTickMs = 2_000;
export const auditIdleTickMs = 300_000;
const recheckLimit = 50;

export interface AuditTrackerOptions {
  store: FollowStore | null;
  operatorKey: string;
  identity: { wxid: string };
  now?: () => number;
  storage?: Storage;
  fetchRows?: (query: AuditQuery) => Promise<AuditPage>;
}

// The refreshes in flight by storage and cursor key. A tracker made anew for the same account (a
// logout and login, an account change and back) follows the one still running instead of
// fetching the same cursor beside it.
const refreshesInFlight = new WeakMap<Storage, Map<string, Promise<void>>>();

function localStorageOrNone(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

// Open orders to re-check, newest first: orders not paid yet.
function recheckOrderNos(store: FollowStore): string[] {
  const numbers: string[] = [];
  for (const record of [...store.getList()].reverse()) {
    if (numbers.length >= recheckLimit) break;
    if (record.kind !== 'order' || amountOf(record.payStatus) === 2) continue;
    if (!numbers.includes(record.orderNo)) numbers.push(record.orderNo);
  }
  return numbers;
}

export function createAuditTracker(options: AuditTrackerOptions) {
  const { store, identity } = options;
  const now = options.now ?? Date.now;
  const storage = options.storage ?? localStorageOrNone();
  const fetchRows = options.fetchRows ?? ((query: AuditQuery) => fetchAuditRows(query));
  const cursorKey = `${auditCursorKeyPrefix}.${options.operatorKey.trim()}`;
  const inFlight = storage ? sharedRefreshes(storage) : new Map<string, Promise<void>>();
  let lastStartedAt: number | null = null;
  // Set when the store was replaced or the account changed: nothing fetched after it is committed.
  let disposed = false;

  const readCursor = () => {
    try {
      return storage?.getItem(cursorKey) ?? '';
    } catch {
      return '';
    }
  };
  const writeCursor = (cursor: string) => {
    try {
      storage?.setItem(cursorKey, cursor);
    } catch {
      // The next refresh starts again from the old cursor.
    }
  };

  async function fetchAndFold(store: FollowStore): Promise<void> {
    try {
      const page = await fetchRows({ cursor: readCursor(), wxid: identity.wxid });
      if (disposed) return;
      // The cursor moves past rows only once they are stored.
      if (store.applyAuditRows(page.items) && page.nextCursor !== '') writeCursor(page.nextCursor);
      const bizNos = recheckOrderNos(store);
      if (bizNos.length > 0) {
        const recheck = await fetchRows({ kinds: ['order'], bizNos });
        if (!disposed) store.applyAuditRows(recheck.items);
      }
    } catch {
      // Silent: the next refresh tries again from the same cursor.
    }
  }

  async function refresh({ force = false }: { force?: boolean } = {}): Promise<void> {
    if (!store || disposed) return;
    const running = inFlight.get(cursorKey);
    if (running) {
      if (!force) return;
      await running;
      return refresh({ force });
    }
    if (!force && lastStartedAt !== null && now() - lastStartedAt < auditRefreshGapMs) return;
    lastStartedAt = now();
    const run = fetchAndFold(store);
    inFlight.set(cursorKey, run);
    try {
      await run;
    } finally {
      if (inFlight.get(cursorKey) === run) inFlight.delete(cursorKey);
    }
  }

  return {
    refresh,
    dispose() {
      disposed = true;
    },
  };
}

function sharedRefreshes(storage: Storage): Map<string, Promise<void>> {
  let refreshes = refreshesInFlight.get(storage);
  if (!refreshes) {
    refreshes = new Map();
    refreshesInFlight.set(storage, refreshes);
  }
  return refreshes;
}

export type AuditTracker = ReturnType<typeof createAuditTracker>;

export interface AuditPollingOptions {
  tracker: AuditTracker;
  store: FollowStore;
  setInterval?: (task: () => void, ms: number) => unknown;
  clearInterval?: (handle: unknown) => void;
  visibility?: Pick<Document, 'visibilityState' | 'addEventListener' | 'removeEventListener'>;
}

// Runs while the page is logged in with a bound service account; the caller restarts it when the
// store, operator or identity changes, which also re-chooses the tick.
export function startAuditPolling(options: AuditPollingOptions): () => void {
  const { tracker, store } = options;
  const startTimer = options.setInterval ?? ((task, ms) => setInterval(task, ms));
  const stopTimer = options.clearInterval ?? ((handle) => clearInterval(handle as number));
  const visibility = options.visibility ?? document;
  const pending = store.getList().some((record) => record.auditStatus === 'pending');
  const tick = () => void tracker.refresh();
  const onVisible = () => {
    if (visibility.visibilityState === 'visible') tick();
  };
  void tracker.refresh({ force: true });
  const timer = startTimer(tick, pending ? auditPendingTickMs : auditIdleTickMs);
  visibility.addEventListener('visibilitychange', onVisible);
  return () => {
    stopTimer(timer);
    visibility.removeEventListener('visibilitychange', onVisible);
  };
}
