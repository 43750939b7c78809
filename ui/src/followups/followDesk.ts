// The operator's follow-up desk for the root: per bound service account the local follow store
// with its audit polling, and the cross-customer follow-up list, running while logged in.
import { createAuditTracker, startAuditPolling, type AuditTracker } from '../follow/auditTracker';
import { createFollowStore, type FollowStore } from '../follow/followStore';
import type { MarkParams } from './followRequests';
import {
  createFollowTodosStore,
  type FollowTodosState,
  type FollowTodosStore,
  type RefreshOptions,
} from './followTodosStore';
import { createListeners } from '../shared/listeners';

export interface FollowDeskSnapshot {
  operatorKey: string;
  store: FollowStore | null;
  todos: FollowTodosState;
}

export interface FollowDeskDeps {
  todos?: FollowTodosStore;
  createStore?: (operatorKey: string) => FollowStore;
  createTracker?: (store: FollowStore, operatorKey: string) => AuditTracker;
  startPolling?: (tracker: AuditTracker, store: FollowStore) => () => void;
}

export function createFollowDesk(deps: FollowDeskDeps = {}) {
  const todos = deps.todos ?? createFollowTodosStore();
  const createStore = deps.createStore ?? ((operatorKey) => createFollowStore({ operatorKey }));
  const createTracker =
    deps.createTracker ??
    ((store, operatorKey) =>
      createAuditTracker({ store, operatorKey, identity: { wxid: operatorKey } }));
  const startPolling =
    deps.startPolling ?? ((tracker, store) => startAuditPolling({ tracker, store }));

  let snapshot: FollowDeskSnapshot = {
    operatorKey: '',
    store: null,
    todos: todos.getSnapshot(),
  };
  let active = false;
  let stopPolling: (() => void) | null = null;
  let tracker: AuditTracker | null = null;
  const listeners = createListeners();
  todos.subscribe(() => {
    snapshot = { ...snapshot, todos: todos.getSnapshot() };
    listeners.notify();
  });

  // A refresh still in flight belongs to a login or account that is over: it commits nothing.
  function pause() {
    stopPolling?.();
    stopPolling = null;
    tracker?.dispose();
    tracker = null;
    todos.deactivate();
  }

  // Logged in with a bound service account: its chat id is the operator key.
  function setAccount(serviceWxId: string, loggedIn: boolean) {
    const operatorKey = serviceWxId.trim();
    const nowActive = loggedIn && operatorKey !== '';
    if (operatorKey === snapshot.operatorKey && nowActive === active) return;
    pause();
    active = nowActive;
    if (operatorKey !== snapshot.operatorKey) {
      snapshot.store?.dispose();
      snapshot = {
        ...snapshot,
        operatorKey,
        store: operatorKey === '' ? null : createStore(operatorKey),
      };
    }
    const store = snapshot.store;
    if (active && store) {
      tracker = createTracker(store, operatorKey);
      stopPolling = startPolling(tracker, store);
      todos.activate(operatorKey);
    } else if (operatorKey === '') {
      // No account, no list: the last account's items must not linger.
      todos.activate('');
    }
    snapshot = { ...snapshot, todos: todos.getSnapshot() };
    listeners.notify();
  }

  return {
    getSnapshot: () => snapshot,
    subscribe: listeners.subscribe,
    setAccount,
    // Loud and within the refresh gap unless told otherwise (a new order forces a silent one).
    refreshTodos: (options?: RefreshOptions) => todos.refresh(options),
    // The pane's retry after a failure: the failed attempt must not hold it back.
    retryTodos: () => void todos.refresh({ force: true }),
    mark: (params: MarkParams) => todos.mark(params),
  };
}

export type FollowDesk = ReturnType<typeof createFollowDesk>;
