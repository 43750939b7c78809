import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { normalizeOrderRow, type OrderCard } from '../api/orderRows';
import { ToolbarAuthError, ToolbarNetworkError } from '../host/fetch/errors';
import type { Fields } from '../fields/readers';
import { deferred, type Deferred } from '../test/deferred';
import { createOrderDetailStore } from './orderDetailStore';
import {
  createOrdersStore,
  ordersLoadDelayMs,
  shownOrders,
  type OrdersContext,
} from './ordersStore';

const alice: OrdersContext = { erpCustomerId: '11', wxid: 'wx-a', unionId: 'u-a' };
const bob: OrdersContext = { erpCustomerId: '22', wxid: 'wx-b', unionId: 'u-b' };
const product = (row: Record<string, unknown>) => normalizeOrderRow('product', row) as OrderCard;
const card = (orderNo: string) => product({ orderNo, id: orderNo });

function setUp() {
  const requests: { what: string; context: OrdersContext; answer: Deferred<unknown> }[] = [];
  // Answers are settled by the tests, in the shape each call expects.
  const ask = (what: string, context: OrdersContext) => {
    const answer = deferred<unknown>();
    requests.push({ what, context, answer });
    return answer.promise as Promise<never>;
  };
  const onAuthError = vi.fn();
  const store = createOrdersStore({
    context: alice,
    loadRecentOrders: (context) => ask('recent', context),
    listOrdersPage: (category, context) => ask(category, context),
    onAuthError,
  });
  const settle = () => vi.runAllTimersAsync();
  return { store, requests, onAuthError, settle };
}

describe('orders store', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('loads the recent list 220 ms after being shown', async () => {
    const { store, requests, settle } = setUp();
    store.start();
    vi.advanceTimersByTime(ordersLoadDelayMs - 1);
    expect(requests).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(requests.map((r) => [r.what, r.context])).toEqual([['recent', alice]]);
    requests[0].answer.resolve({ list: [card('P1')] });
    await settle();
    expect(store.getSnapshot()).toMatchObject({ loading: false, error: '' });
    expect(shownOrders(store.getSnapshot()).map((c) => c.orderNo)).toEqual(['P1']);
  });

  it('sends only the last category chosen within the wait, as normalised cards', async () => {
    const { store, requests, settle } = setUp();
    store.start();
    store.selectCategory('product');
    vi.advanceTimersByTime(100);
    store.selectCategory('afterSale');
    vi.advanceTimersByTime(ordersLoadDelayMs);
    expect(requests.map((r) => r.what)).toEqual(['afterSale']);
    requests[0].answer.resolve({ list: [{ asNo: 'AS1', asId: 7 }, null], total: 1 });
    await settle();
    expect(shownOrders(store.getSnapshot()).map((c) => c.orderNo)).toEqual(['AS1']);
  });

  it('drops the answer of a category switched away from while it was in flight', async () => {
    const { store, requests, settle } = setUp();
    store.selectCategory('product');
    vi.advanceTimersByTime(ordersLoadDelayMs);
    store.selectCategory('repair');
    requests[0].answer.resolve({ list: [{ orderNo: 'P1' }], total: 1 });
    await settle();
    expect(requests.map((r) => r.what)).toEqual(['product', 'repair']);
    expect(store.getSnapshot().categoryList).toEqual([]);
    expect(store.getSnapshot().loading).toBe(true);
  });

  it('keeps the rows during a refresh and shows a network failure above them', async () => {
    const { store, requests, settle } = setUp();
    store.start();
    vi.advanceTimersByTime(ordersLoadDelayMs);
    requests[0].answer.resolve({ list: [card('P1')] });
    await settle();

    store.refresh();
    vi.advanceTimersByTime(ordersLoadDelayMs);
    expect(store.getSnapshot()).toMatchObject({ loading: true, recent: [card('P1')] });
    requests[1].answer.reject(new ToolbarNetworkError('down'));
    await settle();
    expect(store.getSnapshot()).toMatchObject({ loading: false, error: 'network' });
    expect(store.getSnapshot().recent).toEqual([card('P1')]);
  });

  it.each([
    ['an auth failure goes to the handler and sets no error', new ToolbarAuthError(3), '', 1],
    ['another failure is "unknown"', new Error('http_500'), 'unknown', 0],
  ])('%s', async (_case, failure, error, authCalls) => {
    const { store, requests, onAuthError, settle } = setUp();
    store.start();
    vi.advanceTimersByTime(ordersLoadDelayMs);
    requests[0].answer.reject(failure);
    await settle();
    expect(store.getSnapshot()).toMatchObject({ loading: false, error });
    expect(onAuthError).toHaveBeenCalledTimes(authCalls);
  });

  it('empties the lists at once on a customer change and ignores the old answer', async () => {
    const { store, requests, settle } = setUp();
    store.start();
    vi.advanceTimersByTime(ordersLoadDelayMs);
    requests[0].answer.resolve({ list: [card('A1')] });
    await settle();

    store.refresh();
    vi.advanceTimersByTime(ordersLoadDelayMs);
    store.setContext(bob);
    expect(store.getSnapshot()).toMatchObject({ recent: [], categoryList: [], loading: true });
    requests[1].answer.resolve({ list: [card('A2')] });
    await settle();
    expect(store.getSnapshot().recent).toEqual([]);
    expect(requests[2].context).toEqual(bob);
    requests[2].answer.resolve({ list: [card('B1')] });
    await settle();
    expect(store.getSnapshot().recent.map((c) => c.orderNo)).toEqual(['B1']);
  });

  it('treats the same context key as no change', () => {
    const { store, requests } = setUp();
    store.start();
    vi.advanceTimersByTime(ordersLoadDelayMs);
    store.setContext({ ...alice });
    vi.advanceTimersByTime(ordersLoadDelayMs);
    expect(requests).toHaveLength(1);
  });
});

describe('order detail store', () => {
  function setUp(fetchOrderDetail: (category: string, row: Fields) => Promise<unknown>) {
    const onAuthError = vi.fn();
    const fetch = vi.fn(fetchOrderDetail);
    const store = createOrderDetailStore({ fetchOrderDetail: fetch, onAuthError });
    return { store, fetch, onAuthError };
  }

  it.each([
    ['a detail with rows', async () => ({ remark: '加急' }), 'ready', 0],
    ['no detail', async () => null, 'failed', 0],
    ['a network failure', () => Promise.reject(new ToolbarNetworkError('x')), 'failed', 0],
    ['an auth failure', () => Promise.reject(new ToolbarAuthError(1)), 'idle', 1],
  ])('%s ends %s', async (_case, answer, status, authCalls) => {
    const { store, onAuthError } = setUp(answer);
    store.load(product({ orderNo: 'P1', id: 5 }));
    expect(store.getSnapshot().status).toBe('loading');
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe(status));
    expect(onAuthError).toHaveBeenCalledTimes(authCalls);
  });

  it.each([{}, { id: { value: 1 } }, { id: [1] }, { id: ' ' }])(
    'is missing without a request when the row has no detail id: %j',
    (id) => {
      const { store, fetch } = setUp(async () => ({}));
      store.load(product({ orderNo: 'P1', ...id }));
      expect(store.getSnapshot().status).toBe('missing');
      expect(fetch).not.toHaveBeenCalled();
    },
  );

  it('applies only the detail of the newest record', async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    const { store } = setUp((_c, row) => (row.id === 1 ? first.promise : second.promise));
    store.load(product({ orderNo: 'P1', id: 1 }));
    store.load(product({ orderNo: 'P2', id: 2 }));
    const flush = () => new Promise((done) => setTimeout(done, 0));
    second.resolve({ remark: '新' });
    await flush();
    first.reject(new Error('http_500'));
    await flush();
    expect(store.getSnapshot().status).toBe('ready');
    expect(store.getSnapshot().rows).toContainEqual({ key: '备注', text: '新' });
  });
});
