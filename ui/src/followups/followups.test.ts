import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  buildMarkRequest,
  fetchFollowTodos,
  sendFollowMark,
  type MarkInput,
} from './followRequests';
import {
  getFollowRuntime,
  resetFollowRuntimeForTests,
  setFollowRuntime,
  subscribeFollowRuntime,
} from './followRuntime';
import { createFollowStore } from '../follow/followStore';
import { createFollowTodosStore } from './followTodosStore';
import { groupFollowTodos, readFollowTodo, todosForOrder, type FollowTodo } from './followTodo';
import { relativeTimeText, todoHeadText, todoSecondLine, todoTone } from './todoLine';
import { useFollowRuntime } from './useFollowRuntime';

const base = Date.UTC(2026, 4, 1, 2, 0, 0);
const todo = (fields: Record<string, unknown>) => readFollowTodo({ bizKey: 'K', ...fields })!;

describe('follow-up reader', () => {
  it('reads snake-case members and an overdue payment', () => {
    expect(
      readFollowTodo({
        kind: 'pay_todo',
        biz_key: ' DG1 ',
        order_no: 'DG1',
        amount_yuan: '12.5',
        payment_overdue: true,
        changed_at: 1_700_000_000,
        biz_type: 3,
        marked: 'true',
      }),
    ).toMatchObject({
      label: '超时未付提醒',
      bizKey: 'DG1',
      bizType: 3,
      amountYuan: 12.5,
      paymentOverdue: true,
      changedAt: 1_700_000_000_000,
      marked: false,
    });
  });

  it.each([
    ['no biz key', { kind: 'rejected' }],
    ['a blank biz key', { kind: 'rejected', bizKey: '  ' }],
    ['kind done', { kind: 'done', bizKey: 'K' }],
    ['not an object', null],
  ])('drops an item with %s', (_name, row) => {
    expect(readFollowTodo(row)).toBeNull();
  });

  it('groups rejected first, then overdue payments, each in its order', () => {
    const items = [
      todo({ kind: 'pay_todo', orderNo: 'a' }),
      todo({ kind: 'rejected', orderNo: 'b' }),
      todo({ kind: 'pay_todo', orderNo: 'c', paymentOverdue: true }),
      todo({ kind: 'rename_todo', orderNo: 'd' }),
      todo({ kind: 'rejected', orderNo: 'e' }),
    ];
    expect(groupFollowTodos(items).map((item) => item.orderNo)).toEqual(['b', 'e', 'c', 'a', 'd']);
    expect(todosForOrder(items, ' K ')).toHaveLength(5);
    expect(todosForOrder(items, 'c').map((item) => item.kind)).toEqual(['pay_todo']);
  });
});

describe('follow-up requests', () => {
  it('posts the account and kinds and sorts by change, timeless last', async () => {
    const request = vi.fn(async () => ({
      data: {
        list: [
          { kind: 'pay_todo', bizKey: 'old', changedAt: base - 1 },
          { kind: 'pay_todo', bizKey: 'none' },
          { kind: 'pay_todo', bizKey: 'new', changedAt: base },
          { kind: 'x', bizKey: 'dropped' },
        ],
        server_time: base,
      },
    }));
    const list = await fetchFollowTodos({ wxid: 'wx1', kinds: ['rejected', 'pay_todo'] }, request);
    expect(request).toHaveBeenCalledWith('/api/forward/erp/serviceWorkbench/followup/v1/list', {
      method: 'POST',
      body: { wxid: 'wx1', kinds: 'rejected,pay_todo' },
    });
    expect(list.items.map((item) => item.bizKey)).toEqual(['new', 'old', 'none']);
    expect(list.serverTime).toBe(base);
    await fetchFollowTodos({ wxid: 'wx1', kinds: [] }, request);
    expect(request).toHaveBeenLastCalledWith(expect.any(String), {
      method: 'POST',
      body: { wxid: 'wx1' },
    });
    expect(await fetchFollowTodos({ wxid: '' }, request)).toEqual({ items: [], serverTime: null });
    expect(request).toHaveBeenCalledTimes(2);
  });

  // A repeat would count twice on the badge, and its row, keyed like the first, outlived the next
  // list that no longer held it.
  it('skips an item the list repeats, keeping the first', async () => {
    const request = vi.fn(async () => ({
      data: {
        list: [
          { kind: 'pay_todo', bizKey: 'K1', orderNo: 'D1' },
          { kind: 'pay_todo', bizKey: 'K1', orderNo: 'D9' },
          { kind: 'rename_todo', bizKey: 'K1' },
          { kind: 'pay_todo', bizKey: 'K1', bizType: 2 },
        ],
      },
    }));
    const { items } = await fetchFollowTodos({ wxid: 'wx1' }, request);
    expect(items.map((item) => [item.kind, item.bizType, item.orderNo])).toEqual([
      ['pay_todo', 1, 'D1'],
      ['rename_todo', 1, ''],
      ['pay_todo', 2, ''],
    ]);
  });

  const mark = (bizType: number, bizKey: string, markType: number, action = 'add') => ({
    bizType,
    bizKey,
    markType,
    action,
  });
  it.each<[string, MarkInput, unknown]>([
    ['a rename with a mall no.', { markType: 3, orderNo: 'DG', mallSn: ' M9 ' }, mark(2, 'M9', 3)],
    ['a rename without one', { markType: 3, orderNo: ' DG ', mallSn: ' ' }, mark(1, 'DG', 3)],
    ['a mall order', { markType: 1, bizType: 2, orderNo: 'DG', mallSn: 'M1' }, mark(2, 'M1', 1)],
    ['a recharge handled', { markType: 5, bizType: 3, orderNo: 'CZ' }, mark(3, 'CZ', 5)],
    ['a removal', { markType: 1, orderNo: 'DG', action: 'remove' }, mark(1, 'DG', 1, 'remove')],
    ['mark type 0', { markType: 0, orderNo: 'DG' }, null],
    ['no order number', { markType: 1, orderNo: ' ' }, null],
  ])('mark request for %s', (_name, input, expected) => {
    expect(buildMarkRequest(input)).toEqual(expected);
  });

  it.each([
    [true, true],
    ['true', true],
    [1, true],
    [false, false],
    ['1', false],
  ])('a mark answered with data %s is %s', async (data, done) => {
    const request = vi.fn(async () => ({ data }));
    const params = buildMarkRequest({ markType: 1, orderNo: 'DG' });
    expect(await sendFollowMark({ wxid: 'wx1', params }, request)).toBe(done);
    expect(request).toHaveBeenCalledWith('/api/forward/erp/serviceWorkbench/followup/v1/mark', {
      method: 'POST',
      body: { bizType: 1, bizKey: 'DG', markType: 1, action: 'add', wxid: 'wx1' },
    });
    expect(await sendFollowMark({ wxid: '', params }, request)).toBe(false);
  });
});

describe('follow-up list refresh', () => {
  let clock: number;
  let fetches: string[];
  let visibility: EventTarget & { visibilityState: DocumentVisibilityState };

  beforeEach(() => {
    vi.useFakeTimers();
    clock = base;
    fetches = [];
    visibility = Object.assign(new EventTarget(), { visibilityState: 'visible' as const });
  });
  afterEach(() => vi.useRealTimers());

  function store(fetchTodos?: (wxid: string) => Promise<{ items: FollowTodo[] }>) {
    return createFollowTodosStore({
      now: () => clock,
      fetchTodos:
        fetchTodos ??
        (async (wxid) => {
          fetches.push(wxid);
          return { items: [todo({ kind: 'pay_todo' }), todo({ kind: 'rejected' })] };
        }),
      sendMark: async () => true,
      visibility,
    });
  }
  const advance = async (ms: number) => {
    clock += ms;
    await vi.advanceTimersByTimeAsync(ms);
  };

  it('refreshes at once, then every five minutes, at most once per 30 s', async () => {
    const s = store();
    s.activate('wx1');
    await vi.advanceTimersByTimeAsync(0);
    expect(s.getSnapshot()).toMatchObject({ loaded: true, count: 2, loading: false });
    expect(s.getSnapshot().items.map((item) => item.kind)).toEqual(['rejected', 'pay_todo']);
    await advance(10_000);
    await s.refresh({ silent: true });
    visibility.dispatchEvent(new Event('visibilitychange'));
    expect(fetches).toHaveLength(1);
    await advance(290_000);
    expect(fetches).toHaveLength(2);
    s.deactivate();
    await advance(600_000);
    expect(fetches).toHaveLength(2);
  });

  it('refreshes by force right after a mark', async () => {
    const s = store();
    s.activate('wx1');
    await vi.advanceTimersByTimeAsync(0);
    expect(await s.mark({ bizType: 1, bizKey: 'K', markType: 1, action: 'add' })).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetches).toHaveLength(2);
  });

  it('shows a loud failure and keeps the list on a silent one', async () => {
    let fail: Error | null = null;
    const s = store(async () => {
      if (fail) throw fail;
      return { items: [todo({ kind: 'rename_todo' })] };
    });
    s.activate('wx1');
    await vi.advanceTimersByTimeAsync(0);
    fail = new Error('');
    await s.refresh({ force: true });
    expect(s.getSnapshot()).toMatchObject({ error: '跟进清单拉取失败', count: 1, loading: false });
    fail = new Error('boom');
    await s.refresh({ force: true, silent: true });
    expect(s.getSnapshot()).toMatchObject({ error: '跟进清单拉取失败', count: 1 });
  });

  it('says so when the first list fails even silently, and a forced retry reads it', async () => {
    let fail = true;
    const s = store(async (wxid) => {
      fetches.push(wxid);
      if (fail) throw new Error('boom');
      return { items: [todo({ kind: 'rename_todo' })] };
    });
    s.activate('wx1');
    await vi.advanceTimersByTimeAsync(0);
    expect(s.getSnapshot()).toMatchObject({ loaded: false, error: 'boom', loading: false });
    fail = false;
    await advance(5_000);
    await s.refresh({ force: true });
    expect(fetches).toHaveLength(2);
    expect(s.getSnapshot()).toMatchObject({ loaded: true, error: null, count: 1 });
  });
});

describe('follow-up rows', () => {
  it.each([
    [null, ''],
    [30_000, '刚刚'],
    [59 * 60_000, '59 分钟前'],
    [23 * 3_600_000 + 59 * 60_000, '23 小时前'],
  ])('a change %s ms ago reads %s', (ago, text) => {
    expect(relativeTimeText(ago === null ? null : base - ago, base)).toBe(text);
  });

  it('reads an older change as the local month, day and time', () => {
    const at = new Date(2026, 0, 2, 3, 4).getTime();
    expect(relativeTimeText(at, at + 2 * 86_400_000)).toBe('01-02 03:04');
  });

  it('builds the head and the second line', () => {
    expect(todoHeadText(3)).toBe('本客服号 · 跨客户 · 3 项未处理');
    expect(todoHeadText(0)).toBe('本客服号 · 跨客户');
    const overdue = todo({
      kind: 'pay_todo',
      orderNo: 'DG20261234',
      amountYuan: 1234.5,
      paymentOverdue: true,
      detail: '已超 30 分钟',
      changedAt: base - 120_000,
    });
    expect(todoSecondLine(overdue, base)).toEqual([
      '订单 …1234',
      '¥1,234.50',
      '已超 30 分钟',
      '2 分钟前',
    ]);
    expect(todoTone(overdue)).toBe('warn');
    expect(todoSecondLine(todo({ kind: 'pay_todo', detail: 'x' }), base)).toEqual([]);
  });
});

describe('follow-up runtime', () => {
  afterEach(resetFollowRuntimeForTests);

  it('replaces the record on each update and survives a throwing subscriber', () => {
    const first = getFollowRuntime();
    const seen: number[] = [];
    subscribeFollowRuntime(() => {
      throw new Error('card gone');
    });
    const stop = subscribeFollowRuntime((runtime) => seen.push(runtime.version));
    setFollowRuntime({ todosLoaded: true });
    stop();
    setFollowRuntime({ todosLoaded: false });
    expect(seen).toEqual([1]);
    expect(getFollowRuntime()).not.toBe(first);
    expect(getFollowRuntime()).toMatchObject({ version: 2, todosLoaded: false, store: null });
  });
});

describe('follow-up runtime hook', () => {
  afterEach(resetFollowRuntimeForTests);

  it('re-renders on runtime updates and on store changes', () => {
    localStorage.clear();
    const store = createFollowStore({ operatorKey: 'wx1', storage: localStorage, now: () => base });
    let renders = 0;
    const { result } = renderHook(() => {
      renders += 1;
      return useFollowRuntime();
    });
    act(() => void setFollowRuntime({ store }));
    expect(result.current.store).toBe(store);
    const before = renders;
    act(() => store.upsertFromSubmit({ orderNo: 'DG1' }));
    expect(renders).toBeGreaterThan(before);
  });
});
