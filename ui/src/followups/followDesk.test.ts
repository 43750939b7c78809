import { renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AuditPage } from '../follow/auditRequests';
import { createAuditTracker } from '../follow/auditTracker';
import { createFollowStore } from '../follow/followStore';
import { createFollowDesk } from './followDesk';
import { createFollowTodosStore } from './followTodosStore';
import { readFollowTodo } from './followTodo';
import { getFollowRuntime, resetFollowRuntimeForTests } from './followRuntime';
import { locateFollowUp } from './locateFollowUp';
import { useFollowUps } from './useFollowUps';

function memoryStorage(): Storage {
  const items = new Map<string, string>();
  return {
    get length() {
      return items.size;
    },
    clear: () => items.clear(),
    getItem: (key) => items.get(key) ?? null,
    key: (index) => [...items.keys()][index] ?? null,
    removeItem: (key) => void items.delete(key),
    setItem: (key, value) => void items.set(key, value),
  };
}

function deskWithFakes() {
  const fetched: string[] = [];
  const polls: { stopped: boolean }[] = [];
  const storage = memoryStorage();
  const todos = createFollowTodosStore({
    fetchTodos: async (wxid) => {
      fetched.push(wxid);
      return { items: [readFollowTodo({ kind: 'rejected', bizKey: `${wxid}-1` })!] };
    },
    now: () => 0,
    setInterval: () => 0,
    clearInterval: () => {},
    visibility: { visibilityState: 'visible', addEventListener() {}, removeEventListener() {} },
  });
  const desk = createFollowDesk({
    todos,
    createStore: (operatorKey) => createFollowStore({ operatorKey, storage, now: () => 0 }),
    startPolling: () => {
      const poll = { stopped: false };
      polls.push(poll);
      return () => {
        poll.stopped = true;
      };
    },
  });
  return { desk, fetched, polls };
}

describe('follow-up desk', () => {
  it('runs per service account while logged in and stops on logout', async () => {
    const { desk, fetched, polls } = deskWithFakes();
    desk.setAccount('wxid_a', false);
    expect(polls).toHaveLength(0);
    expect(desk.getSnapshot().store).not.toBeNull();

    desk.setAccount(' wxid_a ', true);
    desk.setAccount('wxid_a', true);
    expect(polls).toHaveLength(1);
    await vi.waitFor(() => expect(desk.getSnapshot().todos.count).toBe(1));
    const storeA = desk.getSnapshot().store;

    desk.setAccount('wxid_b', true);
    expect(polls.map((poll) => poll.stopped)).toEqual([true, false]);
    expect(desk.getSnapshot().store).not.toBe(storeA);
    await vi.waitFor(() => expect(fetched).toEqual(['wxid_a', 'wxid_b']));

    desk.setAccount('', false);
    expect(polls[1].stopped).toBe(true);
    expect(desk.getSnapshot()).toMatchObject({ store: null, todos: { items: [], count: 0 } });
  });
});

describe('audit polling across account changes', () => {
  it('lets no earlier store’s refresh overwrite records or fetch beside the new one', async () => {
    const storage = memoryStorage();
    const cursors: (string | undefined)[] = [];
    const waiting: ((page: AuditPage) => void)[] = [];
    const desk = createFollowDesk({
      todos: createFollowTodosStore({ fetchTodos: async () => ({ items: [] }) }),
      createStore: (operatorKey) => createFollowStore({ operatorKey, storage, now: () => 0 }),
      createTracker: (store, operatorKey) =>
        createAuditTracker({
          store,
          operatorKey,
          identity: { wxid: operatorKey },
          storage,
          now: () => 0,
          fetchRows: (query) => {
            cursors.push(query.cursor);
            return new Promise((resolve) => waiting.push(resolve));
          },
        }),
    });
    const answer = async (items: AuditPage['items'], nextCursor = '') => {
      await vi.waitFor(() => expect(waiting.length).toBeGreaterThan(0));
      waiting.shift()!({ items, nextCursor, serverTime: null, hasMore: false });
    };
    const approved = [{ orderNo: 'DG-OLD', kind: 'order', auditStatus: 'approved' }];

    desk.setAccount('wxid_a', true);
    await vi.waitFor(() => expect(cursors).toEqual(['']));
    desk.setAccount('wxid_b', true);
    desk.setAccount('wxid_a', true);
    desk.getSnapshot().store!.upsertFromSubmit({ orderNo: 'DG-NEW' });
    await answer(approved, 'c1');
    await answer([], 'b1');
    await answer(approved, 'c1');
    await answer([]);
    await vi.waitFor(() => expect(storage.getItem('dorl.audit_cursor.v1.wxid_a')).toBe('c1'));
    const stored = JSON.parse(storage.getItem('dorl.order_follow.v1.wxid_a')!);
    expect(stored.map((record: { orderNo: string }) => record.orderNo)).toEqual([
      'DG-NEW',
      'DG-OLD',
    ]);
    expect(cursors).toEqual(['', '', '', undefined]);
    desk.setAccount('', false);
  });
});

describe('the root follow-ups', () => {
  afterEach(resetFollowRuntimeForTests);
  const input = {
    serviceWxId: 'wxid_a',
    loggedIn: true,
    boundWxId: '',
    closePane: () => {},
    pinCustomer: () => {},
    showPurchaseAssistant: () => {},
  };

  it('publishes the account records, items and marks for the order success cards', async () => {
    const { desk } = deskWithFakes();
    const { result, rerender } = renderHook((props) => useFollowUps(props, () => desk), {
      initialProps: input,
    });
    await vi.waitFor(() => expect(getFollowRuntime().todosLoaded).toBe(true));
    expect(result.current.count).toBe(1);
    expect(getFollowRuntime()).toMatchObject({
      store: desk.getSnapshot().store,
      todos: [expect.objectContaining({ bizKey: 'wxid_a-1' })],
      mark: desk.mark,
    });
    result.current.pane.onLocate(
      readFollowTodo({ kind: 'pay_todo', bizKey: 'K1', orderNo: 'DG9', customerWxId: 'wxid_c' })!,
    );
    expect(getFollowRuntime().locate).toMatchObject({ orderNo: 'DG9', customerWxId: 'wxid_c' });
    rerender({ ...input, loggedIn: false, serviceWxId: '' });
    expect(getFollowRuntime()).toMatchObject({ store: null, todos: [], todosLoaded: false });
    expect(getFollowRuntime().locate).toBeUndefined();
  });

  // The clock stands still: every refresh falls within the gap after the first one.
  it('lets a new order’s forced refresh and the pane’s retry through the refresh gap', async () => {
    const { desk, fetched } = deskWithFakes();
    const { result } = renderHook((props) => useFollowUps(props, () => desk), {
      initialProps: input,
    });
    await vi.waitFor(() => expect(fetched).toHaveLength(1));
    result.current.pane.onRefresh();
    await getFollowRuntime().refreshTodos!({ silent: true });
    expect(fetched).toHaveLength(1);
    await getFollowRuntime().refreshTodos!({ silent: true, force: true });
    expect(fetched).toHaveLength(2);
    result.current.pane.onRetry();
    await vi.waitFor(() => expect(fetched).toHaveLength(3));
  });
});

describe('locating a follow-up', () => {
  const item = (fields: Record<string, unknown>) =>
    readFollowTodo({ kind: 'pay_todo', bizKey: 'K1', customerName: '王建国', ...fields })!;

  it.each<[string, Record<string, unknown>, string, boolean, string]>([
    ['another customer', { orderNo: 'DG9', customerWxId: 'wxid_other' }, 'DG9', true, 'wxid_other'],
    ['the customer on screen', { orderNo: 'DG9', customerWxId: 'wxid_here' }, 'DG9', false, 'wxid_here'],
    ['an item without order number', { customerWxId: 'wxid_here' }, 'K1', false, 'wxid_here'],
    ['an item without its customer', { orderNo: 'DG9' }, 'DG9', false, 'wxid_here'],
  ])('%s', (_name, fields, orderNo, switched, customerWxId) => {
    const steps: string[] = [];
    const pinCustomer = vi.fn(() => steps.push('pin'));
    const publish = vi.fn(() => steps.push('publish'));
    locateFollowUp(item(fields), {
      now: () => 42,
      closePane: () => steps.push('close'),
      boundWxId: () => 'wxid_here',
      pinCustomer,
      showPurchaseAssistant: () => steps.push('ai'),
      publish,
    });
    // The request belongs to the customer shown after the pin.
    expect(publish).toHaveBeenCalledWith({
      orderNo,
      customerName: '王建国',
      customerWxId,
      switched,
      ts: 42,
    });
    expect(steps).toEqual(
      switched ? ['close', 'pin', 'ai', 'publish'] : ['close', 'ai', 'publish'],
    );
    if (switched) {
      expect(pinCustomer).toHaveBeenCalledWith({
        wx_id: 'wxid_other',
        remark_name: '王建国',
        nickname: '王建国',
      });
    }
  });
});
