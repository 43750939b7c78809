// The orders pane's lists: which category is shown, the delayed loads and their failures.
import type { OrderPage } from '../api/customerApi';
import {
  normalizeOrderRow,
  recentOrdersKey,
  type OrderCard,
  type OrderCategory,
} from '../api/orderRows';
import { createListeners } from '../shared/listeners';

export const ordersLoadDelayMs = 220;

export type OrdersCategory = OrderCategory | typeof recentOrdersKey;
export type OrdersError = '' | 'network' | 'unknown';

export interface OrdersContext {
  erpCustomerId: string;
  wxid: string;
  unionId: string;
}

export interface OrdersState {
  category: OrdersCategory;
  recent: OrderCard[];
  // One list shared by the four categories: the rows shown last stay until an answer replaces them.
  categoryList: OrderCard[];
  loading: boolean;
  error: OrdersError;
}

type Timers = Pick<typeof globalThis, 'setTimeout' | 'clearTimeout'>;

export interface OrdersApi {
  loadRecentOrders(context: OrdersContext): Promise<{ list: OrderCard[] }>;
  listOrdersPage(category: OrderCategory, context: OrdersContext, page: number): Promise<OrderPage>;
}

export interface OrdersStoreOptions extends OrdersApi {
  context: OrdersContext;
  onAuthError(error: unknown): void;
  timers?: Timers;
}

export interface OrdersStore {
  subscribe(listener: () => void): () => void;
  getSnapshot(): OrdersState;
  // The pane is shown: the first load follows the usual wait.
  start(): void;
  selectCategory(category: OrdersCategory): void;
  refresh(): void;
  setContext(context: OrdersContext): void;
  // Cancels the wait and drops the answers in flight.
  stop(): void;
}

export const ordersContextKey = (context: OrdersContext) =>
  [context.erpCustomerId, context.wxid, context.unionId].join('|');

export function shownOrders(state: OrdersState): OrderCard[] {
  return state.category === recentOrdersKey ? state.recent : state.categoryList;
}

const errorName = (error: unknown) => (error as { name?: unknown } | null)?.name;

export function createOrdersStore(options: OrdersStoreOptions): OrdersStore {
  const timers = options.timers ?? globalThis;
  const listeners = createListeners();
  let context = options.context;
  let state: OrdersState = {
    category: recentOrdersKey,
    recent: [],
    categoryList: [],
    loading: true,
    error: '',
  };
  let pending: ReturnType<typeof setTimeout> | null = null;
  let latestRequest = 0;

  const update = (patch: Partial<OrdersState>) => {
    state = { ...state, ...patch };
    listeners.notify();
  };
  const cancelPending = () => {
    if (pending !== null) timers.clearTimeout(pending);
    pending = null;
  };
  // Every trigger restarts the wait; the list shows its placeholders meanwhile when it is empty.
  const schedule = () => {
    cancelPending();
    if (!state.loading) update({ loading: true });
    pending = timers.setTimeout(() => {
      pending = null;
      void load();
    }, ordersLoadDelayMs);
  };

  async function fetchList(category: OrdersCategory, asked: OrdersContext) {
    if (category === recentOrdersKey) return (await options.loadRecentOrders(asked)).list;
    const page = await options.listOrdersPage(category, asked, 1);
    const rows = Array.isArray(page?.list) ? page.list : [];
    return rows
      .map((row) => normalizeOrderRow(category, row))
      .filter((card): card is OrderCard => card !== null);
  }

  async function load() {
    const request = ++latestRequest;
    const category = state.category;
    update({ loading: true, error: '' });
    try {
      const list = await fetchList(category, context);
      if (request !== latestRequest) return;
      update(category === recentOrdersKey ? { recent: list } : { categoryList: list });
    } catch (error) {
      if (request !== latestRequest) return;
      if (errorName(error) === 'ToolbarAuthError') options.onAuthError(error);
      else update({ error: errorName(error) === 'ToolbarNetworkError' ? 'network' : 'unknown' });
    }
    update({ loading: false });
  }

  return {
    subscribe: listeners.subscribe,
    getSnapshot: () => state,
    start: schedule,
    selectCategory(category) {
      if (category === state.category) return;
      latestRequest += 1;
      update({ category });
      schedule();
    },
    refresh: schedule,
    setContext(next) {
      if (ordersContextKey(next) === ordersContextKey(context)) return;
      context = next;
      // An answer for the previous customer must not land under this one.
      latestRequest += 1;
      update({ recent: [], categoryList: [], error: '' });
      schedule();
    },
    stop() {
      cancelPending();
      latestRequest += 1;
    },
  };
}
