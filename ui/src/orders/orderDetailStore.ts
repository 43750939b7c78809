// The detail of one order card: loaded once per record, the newest request wins.
import { orderDetailRows, type DetailRow } from '../api/orderDetailRows';
import { orderDetailId, type OrderCard } from '../api/orderRows';
import { createListeners } from '../shared/listeners';

export type OrderDetailStatus = 'idle' | 'loading' | 'ready' | 'failed' | 'missing';

export interface OrderDetailState {
  status: OrderDetailStatus;
  rows: DetailRow[];
}

export interface OrderDetailStoreOptions {
  fetchOrderDetail(category: string, row: Record<string, unknown>): Promise<unknown>;
  onAuthError(error: unknown): void;
}

export interface OrderDetailStore {
  subscribe(listener: () => void): () => void;
  getSnapshot(): OrderDetailState;
  load(card: OrderCard): void;
  // Cancels the wait and drops the answers in flight.
  stop(): void;
}

export const detailUnavailable = 'detail_unavailable';

export function createOrderDetailStore(options: OrderDetailStoreOptions): OrderDetailStore {
  const listeners = createListeners();
  let state: OrderDetailState = { status: 'idle', rows: [] };
  let latestRequest = 0;

  const update = (next: OrderDetailState) => {
    state = next;
    listeners.notify();
  };

  async function load(card: OrderCard) {
    const request = ++latestRequest;
    if (orderDetailId(card.category, card.raw) === '') {
      update({ status: 'missing', rows: [] });
      return;
    }
    update({ status: 'loading', rows: [] });
    try {
      const detail = await options.fetchOrderDetail(card.category, card.raw);
      const view = orderDetailRows(card.category, detail);
      if (view === null) throw new Error(detailUnavailable);
      if (request === latestRequest) update({ status: 'ready', rows: view.rows });
    } catch (error) {
      if (request !== latestRequest) return;
      const auth = (error as { name?: unknown } | null)?.name === 'ToolbarAuthError';
      if (auth) options.onAuthError(error);
      update({ status: auth ? 'idle' : 'failed', rows: [] });
    }
  }

  return {
    subscribe: listeners.subscribe,
    getSnapshot: () => state,
    load: (card) => void load(card),
    stop() {
      latestRequest += 1;
    },
  };
}
