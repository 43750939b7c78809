import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { auditRequestBody, readAuditPage, type AuditPage, type AuditQuery } from './auditRequests';
import { normalizeAuditRow } from './auditRows';
import { createAuditTracker, startAuditPolling } from './auditTracker';
import { normalizeFollowRecord, type FollowRecord } from './followRecord';
import { createFollowStore, followStoreKey, type FollowStore } from './followStore';
import { localFollowTasks, openTaskTypes } from './followTasks';

const base = Date.UTC(2026, 4, 1, 2, 0, 0);
let clock = base;
const now = () => clock;

beforeEach(() => {
  clock = base;
  localStorage.clear();
  sessionStorage.clear();
});

describe('audit rows', () => {
  it.each([
    ['order', 1, { auditStatus: 'pending', auditStage: 'group', auditStatusRaw: 1 }],
    ['order', '4', { auditStatus: 'pending', auditStage: 'finance', auditStatusRaw: 4 }],
    ['order', 2, { auditStatus: 'approved', auditStage: 'given' }],
    ['order', 3, { auditStatus: 'rejected', auditStage: 'given' }],
    ['prepay_recharge', 1, { auditStatus: 'pending', auditStage: 'finance' }],
    ['prepay_recharge', 3, { auditStatus: 'rejected', auditStage: 'given' }],
    ['order', 'approved', { auditStatus: 'approved', auditStage: 'given', auditStatusRaw: null }],
    ['prepay_recharge', 4, null],
    ['order', 9, null],
    ['order', 'done', null],
    ['order', '', null],
  ])('%s with status %s', (kind, auditStatus, expected) => {
    const row = normalizeAuditRow({ bizNo: 'DG1', kind, auditStatus, auditStage: 'given' });
    if (expected === null) expect(row).toBeNull();
    else expect(row).toMatchObject({ orderNo: 'DG1', kind, ...expected });
  });

  it('takes the order id and a given raw status, and needs a biz number', () => {
    expect(
      normalizeAuditRow({ biz_no: 'DG1', biz_id: 77, audit_status: 2, auditStatusRaw: 'ok' }),
    ).toMatchObject({ orderId: '77', auditStatusRaw: 'ok' });
    expect(normalizeAuditRow({ orderNo: 'DG1', auditStatus: 2 })).toBeNull();
  });

  it('builds the request body from the given members only', () => {
    const many = Array.from({ length: 60 }, (_, i) => (i === 0 ? ' ' : ` N${i} `));
    const query = { cursor: '', wxid: ' wx ', wxUin: ' ', kinds: ['order'], bizNos: many };
    expect(auditRequestBody(query)).toEqual({
      cursor: '',
      wxid: 'wx',
      kinds: 'order',
      bizNos: many
        .slice(1, 51)
        .map((n) => n.trim())
        .join(','),
    });
    expect(auditRequestBody({ kinds: ' order ', bizNos: [' '] })).toEqual({ kinds: 'order' });
  });

  it('reads a page answer', () => {
    expect(
      readAuditPage({
        data: {
          list: [
            { bizNo: 'A', auditStatus: 1 },
            { bizNo: 'B', auditStatus: 'odd' },
          ],
          next_cursor: 'c2',
          has_more: 'true',
        },
      }),
    ).toMatchObject({
      nextCursor: 'c2',
      hasMore: false,
      serverTime: null,
      items: [{ orderNo: 'A' }],
    });
  });
});

describe('local tasks', () => {
  const record = (fields: Record<string, unknown>) =>
    normalizeFollowRecord({ orderNo: 'DG1', ...fields }, base)!;

  it.each([
    ['a plain order', {}, ['pay_send']],
    ['an order awaiting its audit', { needAudit: true, auditStatus: 'pending' }, []],
    ['an approved audit', { needAudit: true, auditStatus: 'approved' }, ['pay_send']],
    ['a paid order', { payStatus: '2' }, []],
    ['a sent payment message', { paySentAt: base }, []],
    ['a prepay recharge', { kind: 'prepay_recharge' }, []],
    ['an open rejection', { auditStatus: 'rejected', needAudit: true }, ['reject']],
    ['handled', { auditStatus: 'rejected', rejectedHandled: true, needAudit: true }, []],
    ['an early payment', { earlyPaidMarked: true, paySentAt: base }, ['rename']],
    ['a renamed early payment', { earlyPaidMarked: true, renameDone: true, paySentAt: base }, []],
    ['a pending supplement', { supplement: 'pending', paySentAt: base }, ['supplement']],
  ])('%s', (_name, fields, types) => {
    expect(openTaskTypes(record(fields))).toEqual(types);
  });

  it('puts rejections first, then newest entry first', () => {
    const tasks = localFollowTasks(
      [
        record({ orderNo: 'old', createdAt: base - 3_000 }),
        record({
          orderNo: 'rej',
          auditStatus: 'rejected',
          statusChangedAt: base - 9_000,
          paySentAt: base,
        }),
        record({ orderNo: 'new', createdAt: base - 1_000, todoEnteredAt: { pay_send: base } }),
      ],
      base,
    );
    expect(tasks.map((task) => [task.orderNo, task.type, task.enteredAt])).toEqual([
      ['rej', 'reject', base - 9_000],
      ['new', 'pay_send', base],
      ['old', 'pay_send', base - 3_000],
    ]);
    expect(tasks[0].label).toBe('待处理驳回');
  });
});

describe('follow store', () => {
  const store = () => createFollowStore({ operatorKey: ' wx1 ', storage: localStorage, now });
  // The page's storage, refusing writes as a full one does while `full()` holds.
  const refusingWhen = (full: () => boolean) =>
    Object.assign(Object.create(localStorage) as Storage, {
      getItem: (key: string) => localStorage.getItem(key),
      setItem(key: string, value: string) {
        if (full()) throw new DOMException('full', 'QuotaExceededError');
        localStorage.setItem(key, value);
      },
    });
  const stored = () => JSON.parse(localStorage.getItem('dorl.order_follow.v1.wx1') ?? '[]');
  const otherWindowWrote = () =>
    window.dispatchEvent(new StorageEvent('storage', { key: 'dorl.order_follow.v1.wx1' }));
  // Window B writes freely. Window A starts after `seed` and finds the storage full until
  // `makeRoom`.
  const fullForA = (seed: (windowB: FollowStore) => void) => {
    let full = false;
    const windowB = store();
    seed(windowB);
    const windowA = createFollowStore({
      operatorKey: 'wx1',
      storage: refusingWhen(() => full),
      now,
    });
    full = true;
    return {
      windowA,
      windowB,
      makeRoom: () => {
        full = false;
      },
      dispose: () => {
        windowA.dispose();
        windowB.dispose();
      },
    };
  };

  it('keys by the trimmed operator and stores nothing without one', () => {
    expect(followStoreKey(' wx1 ')).toBe('dorl.order_follow.v1.wx1');
    const keyless = createFollowStore({ operatorKey: ' ', storage: localStorage, now });
    keyless.upsertFromSubmit({ orderNo: 'DG1' });
    expect(keyless.getList()).toEqual([]);
    expect(localStorage.length).toBe(0);
  });

  it('keeps the stored audit status when a submit does not carry one', () => {
    const s = store();
    s.applyAuditRows([normalizeAuditRow({ bizNo: 'DG1', auditStatus: 1 })]);
    s.upsertFromSubmit({ orderNo: 'DG1', amountYuan: 88, customerName: '', payStatus: null });
    expect(s.getByOrderNo('DG1')).toMatchObject({
      auditStatus: 'pending',
      auditStage: 'group',
      auditStatusRaw: 1,
      amountYuan: 88,
    });
  });

  it('keeps the local marks and creation time when audit rows are folded in', () => {
    const s = store();
    s.upsertFromSubmit({ orderNo: 'DG1', customerName: '林小姐', needAudit: true });
    s.markRejectedHandled('DG1');
    s.markEarlyPaid('DG1');
    s.markSupplementPending('DG1');
    clock += 60_000;
    s.applyAuditRows([
      normalizeAuditRow({
        bizNo: 'DG1',
        auditStatus: 3,
        rejectReason: '超额',
        statusChangedAt: clock,
      }),
    ]);
    expect(s.getByOrderNo('DG1')).toMatchObject({
      auditStatus: 'rejected',
      rejectReason: '超额',
      customerName: '林小姐',
      needAudit: true,
      rejectedHandled: true,
      earlyPaidMarked: true,
      supplement: 'pending',
      createdAt: base,
      statusChangedAt: clock,
    });
    expect(stored()[0].rejectedHandled).toBe(true);
  });

  it('keeps the order fields an audit row does not carry', () => {
    const s = store();
    const submitted = {
      orderNo: 'DG1',
      orderId: '501',
      replenishSourceOrderNo: 'DG0',
      amountYuan: 88.5,
      payType: 3,
      orderType: 'normal',
      needAudit: true,
    };
    s.upsertFromSubmit(submitted);
    s.applyAuditRows([normalizeAuditRow({ bizNo: 'DG1', auditStatus: 2 })]);
    expect(s.getByOrderNo('DG1')).toMatchObject({ ...submitted, auditStatus: 'approved' });
    s.applyAuditRows([
      normalizeAuditRow({ bizNo: 'DG1', bizId: 502, auditStatus: 2, amountYuan: 90, payType: 1 }),
    ]);
    expect(s.getByOrderNo('DG1')).toMatchObject({ orderId: '502', amountYuan: 90, payType: 1 });
  });

  it('stamps entry times: status change for a rejection, creation otherwise, now for marks', () => {
    const s = store();
    s.upsertFromSubmit({ orderNo: 'DG1' });
    s.applyAuditRows([
      normalizeAuditRow({ bizNo: 'DG2', auditStatus: 3, statusChangedAt: base - 5_000 }),
    ]);
    clock += 1_000;
    s.markEarlyPaid('DG1');
    expect(s.getByOrderNo('DG1')!.todoEnteredAt).toEqual({ pay_send: base, rename: base + 1_000 });
    expect(s.getByOrderNo('DG2')!.todoEnteredAt).toEqual({ reject: base - 5_000, pay_send: base });
    expect(s.countOpenTodos()).toBe(4);
  });

  it('pushes out the oldest record past 200, reloads, and reads broken storage as empty', () => {
    const s = store();
    for (let i = 1; i <= 201; i += 1) s.upsertFromSubmit({ orderNo: `DG${i}` });
    expect(s.getList()).toHaveLength(200);
    expect(s.getList()[0].orderNo).toBe('DG2');
    expect(store().getList()).toHaveLength(200);
    localStorage.setItem('dorl.order_follow.v1.wx1', '[{"orderNo":""},{"order_no":"X"}]');
    expect(
      store()
        .getList()
        .map((r) => r.orderNo),
    ).toEqual(['X']);
    localStorage.setItem('dorl.order_follow.v1.wx1', '{');
    expect(store().getList()).toEqual([]);
  });

  it('keeps what another window stored when it writes, and follows that window', () => {
    const windowA = store();
    const windowB = store();
    windowA.upsertFromSubmit({ orderNo: 'DG-A' });
    windowB.applyAuditRows([
      normalizeAuditRow({ bizNo: 'CZ-1', kind: 'prepay_recharge', auditStatus: 3 }),
    ]);
    windowA.markPaySent('DG-A');
    windowA.markRejectedHandled('CZ-1');
    expect(stored().map((r: { orderNo: string }) => r.orderNo)).toEqual(['DG-A', 'CZ-1']);
    expect(stored()[1].rejectedHandled).toBe(true);

    const seen: string[][] = [];
    windowB.subscribe((records) => seen.push(records.map((r) => r.orderNo)));
    window.dispatchEvent(new StorageEvent('storage', { key: 'dorl.order_follow.v1.other' }));
    otherWindowWrote();
    expect(seen).toEqual([['DG-A', 'CZ-1']]);
    expect(windowB.getByOrderNo('DG-A')!.paySentAt).toBe(base);
    windowB.dispose();
    otherWindowWrote();
    expect(seen).toHaveLength(1);
    windowA.dispose();
  });

  // The page makes a new store on every account change and login; what storage refused must not
  // go with the old one.
  it('hands a mark a full storage refused to the next store of its account, which stores it', () => {
    let full = false;
    const storage = refusingWhen(() => full);
    const open = (operatorKey: string) => createFollowStore({ operatorKey, storage, now });
    const first = open('wx1');
    first.upsertFromSubmit({ orderNo: 'DG-1' });
    full = true;
    clock += 1_000;
    first.markPaySent('DG-1');
    first.dispose();
    const other = open('wx2');
    expect(other.getList()).toEqual([]);
    other.dispose();

    const whileFull = open('wx1');
    expect(whileFull.getByOrderNo('DG-1')?.paySentAt).toBe(clock);
    whileFull.dispose();
    full = false;
    const withRoom = open('wx1');
    expect(withRoom.getByOrderNo('DG-1')?.paySentAt).toBe(clock);
    expect(stored().map((r: FollowRecord) => [r.orderNo, r.paySentAt])).toEqual([['DG-1', clock]]);
    withRoom.dispose();
  });

  it('keeps the records a full storage refused and what another window stored meanwhile', () => {
    const { windowA, windowB, makeRoom, dispose } = fullForA((windowB) => {
      windowB.upsertFromSubmit({ orderNo: 'DG-0' });
    });
    windowA.upsertFromSubmit({ orderNo: 'DG-A' });
    clock += 1_000;
    windowB.applyAuditRows([
      normalizeAuditRow({ bizNo: 'CZ-1', kind: 'prepay_recharge', auditStatus: 3 }),
    ]);
    windowB.markPaySent('DG-0');
    otherWindowWrote();
    expect(windowA.getList().map((r) => [r.orderNo, r.paySentAt])).toEqual([
      ['DG-0', clock],
      ['CZ-1', null],
      ['DG-A', null],
    ]);
    makeRoom();
    windowA.markPaySent('DG-A');
    expect(stored().map((r: FollowRecord) => [r.orderNo, r.paySentAt])).toEqual([
      ['DG-0', clock],
      ['CZ-1', null],
      ['DG-A', clock],
    ]);
    dispose();
  });

  it("keeps another window's change to a record whose change a full storage refused", () => {
    const { windowA, windowB, makeRoom, dispose } = fullForA((windowB) => {
      windowB.upsertFromSubmit({ orderNo: 'DG1', needAudit: true, auditStatus: 'rejected' });
    });
    clock += 1_000;
    windowA.markPaySent('DG1');
    windowB.markRejectedHandled('DG1');
    otherWindowWrote();
    const marks = (record: FollowRecord) => [record.paySentAt, record.rejectedHandled];
    expect(marks(windowA.getByOrderNo('DG1')!)).toEqual([clock, true]);
    makeRoom();
    windowA.upsertFromSubmit({ orderNo: 'DG2' });
    expect(marks(stored()[0])).toEqual([clock, true]);
    dispose();
  });

  it('keeps what another window stored of a record whose adding a full storage refused', () => {
    const { windowA, windowB, makeRoom, dispose } = fullForA((windowB) => {
      windowB.upsertFromSubmit({ orderNo: 'DG0' });
    });
    windowA.upsertFromSubmit({
      orderNo: 'DG1',
      orderId: '7',
      amountYuan: 88,
      needAudit: true,
      auditStatus: 'pending',
    });
    clock += 1_000;
    windowB.applyAuditRows([normalizeAuditRow({ bizNo: 'DG1', auditStatus: 2 })]);
    windowB.markPaySent('DG1');
    otherWindowWrote();
    const seen = (record: FollowRecord) => [
      record.auditStatus,
      record.paySentAt,
      record.orderId,
      record.amountYuan,
      record.createdAt,
      record.updatedAt,
    ];
    const expected = ['approved', clock, '7', 88, base, clock];
    expect(seen(windowA.getByOrderNo('DG1')!)).toEqual(expected);
    makeRoom();
    windowA.markPaySent('DG0');
    expect(seen(stored()[1])).toEqual(expected);
    dispose();
  });

  it("keeps the entry times another window noted on a record whose change was refused", () => {
    const { windowA, windowB, makeRoom, dispose } = fullForA((windowB) => {
      windowB.upsertFromSubmit({ orderNo: 'DG1', needAudit: true });
    });
    clock += 1_000;
    windowA.markEarlyPaid('DG1');
    clock += 1_000;
    windowB.markSupplementPending('DG1');
    otherWindowWrote();
    const expected = { rename: base + 1_000, supplement: clock };
    expect(windowA.getByOrderNo('DG1')!.todoEnteredAt).toEqual(expected);
    makeRoom();
    windowA.upsertFromSubmit({ orderNo: 'DG2' });
    expect(stored()[0].todoEnteredAt).toEqual(expected);
    dispose();
  });

  it.each([
    [
      'a later audit step',
      (w: FollowStore) => w.applyAuditRows([normalizeAuditRow({ bizNo: 'DG1', auditStatus: 1 })]),
      (w: FollowStore) => w.applyAuditRows([normalizeAuditRow({ bizNo: 'DG1', auditStatus: 4 })]),
      (record: FollowRecord) => [record.auditStage, record.auditStatusRaw],
      ['finance', 4],
    ],
    [
      'a supplement done later',
      (w: FollowStore) => w.markSupplementPending('DG1'),
      (w: FollowStore) => {
        w.markSupplementPending('DG1');
        w.markSupplementDone('DG1');
      },
      (record: FollowRecord) => [record.supplement],
      ['done'],
    ],
  ])('takes %s another window stored over the earlier change a full storage refused', (
    _,
    earlier,
    later,
    seen,
    expected,
  ) => {
    const { windowA, windowB, makeRoom, dispose } = fullForA((windowB) => {
      windowB.upsertFromSubmit({ orderNo: 'DG1', needAudit: true, auditStatus: 'pending' });
    });
    clock += 1_000;
    earlier(windowA);
    clock += 1_000;
    later(windowB);
    otherWindowWrote();
    expect(seen(windowA.getByOrderNo('DG1')!)).toEqual(expected);
    makeRoom();
    windowA.upsertFromSubmit({ orderNo: 'DG2' });
    expect(seen(stored()[0])).toEqual(expected);
    dispose();
  });

  it('keeps the later of two refused changes when the earlier one is stored first', () => {
    let fullA = false;
    let fullB = false;
    const refusingA = refusingWhen(() => fullA);
    const refusingB = refusingWhen(() => fullB);
    const windowA = createFollowStore({ operatorKey: 'wx1', storage: refusingA, now });
    const windowB = createFollowStore({ operatorKey: 'wx1', storage: refusingB, now });
    windowB.upsertFromSubmit({ orderNo: 'DG1', needAudit: true, auditStatus: 'pending' });
    fullA = fullB = true;
    clock += 1_000;
    windowB.applyAuditRows([normalizeAuditRow({ bizNo: 'DG1', auditStatus: 1 })]);
    clock += 1_000;
    windowA.applyAuditRows([normalizeAuditRow({ bizNo: 'DG1', auditStatus: 4 })]);
    fullB = false;
    windowB.upsertFromSubmit({ orderNo: 'DG2' });
    otherWindowWrote();
    expect(windowA.getByOrderNo('DG1')!.auditStage).toBe('finance');
    fullA = false;
    windowA.upsertFromSubmit({ orderNo: 'DG3' });
    expect(stored()[0].auditStage).toBe('finance');
    windowA.dispose();
    windowB.dispose();
  });

  it('notes a task as entered when the first window saw it', () => {
    const { windowA, windowB, dispose } = fullForA((windowB) => {
      windowB.upsertFromSubmit({ orderNo: 'DG0' });
    });
    windowA.upsertFromSubmit({ orderNo: 'DG1' });
    clock += 1_000;
    windowB.applyAuditRows([normalizeAuditRow({ bizNo: 'DG1', auditStatus: 2 })]);
    otherWindowWrote();
    expect(windowA.getByOrderNo('DG1')!.todoEnteredAt).toEqual({ pay_send: base });
    dispose();
  });

  const numbered = (from: number, to: number) =>
    Array.from({ length: to - from + 1 }, (_, i) => `DG${from + i}`);
  it.each([
    [
      'pushed out past 200',
      (b: FollowStore) => b.upsertFromSubmit({ orderNo: 'DG201' }),
      [...numbered(3, 201), 'DG-A'],
    ],
    ['cleared', () => localStorage.removeItem('dorl.order_follow.v1.wx1'), ['DG-A']],
  ])('leaves out a record another window %s after a full storage refused its change', (
    _,
    remove,
    expected,
  ) => {
    const { windowA, windowB, makeRoom, dispose } = fullForA((windowB) => {
      for (let i = 1; i <= 200; i += 1) windowB.upsertFromSubmit({ orderNo: `DG${i}` });
    });
    windowA.markPaySent('DG1');
    remove(windowB);
    otherWindowWrote();
    expect(windowA.getByOrderNo('DG1')).toBeNull();
    makeRoom();
    windowA.upsertFromSubmit({ orderNo: 'DG-A' });
    expect(stored().map((r: FollowRecord) => r.orderNo)).toEqual(expected);
    dispose();
  });

  it('tells every listener about a change, even after one throws', () => {
    const s = store();
    const seen: number[] = [];
    s.subscribe(() => {
      throw new Error('x');
    });
    s.subscribe((records) => seen.push(records.length));
    s.upsertFromSubmit({ orderNo: 'DG1' });
    s.markPaySent('DG1');
    s.restorePayPending('DG1');
    s.markPaySent('missing');
    expect(seen).toEqual([1, 1, 1]);
    expect(s.getByOrderNo('DG1')!.paySentAt).toBeNull();
  });
});

describe('audit tracker', () => {
  let queries: AuditQuery[];
  let answer: (query: AuditQuery) => Promise<AuditPage>;
  const page = (items: unknown[], nextCursor = ''): AuditPage => ({
    items: items.map(normalizeAuditRow).filter((row) => row !== null),
    nextCursor,
    serverTime: null,
    hasMore: false,
  });
  const fetchRows = (query: AuditQuery) => {
    queries.push(query);
    return answer(query);
  };

  beforeEach(() => {
    queries = [];
    answer = async () => page([], 'c1');
  });

  it('reads rows after the stored cursor and re-checks up to 50 unpaid orders', async () => {
    const store = createFollowStore({ operatorKey: 'wx1', storage: localStorage, now });
    for (let i = 1; i <= 60; i += 1) {
      store.upsertFromSubmit({ orderNo: `DG${i}`, payStatus: i === 60 ? 2 : 0 });
    }
    store.upsertFromSubmit({ orderNo: 'CZ1', kind: 'prepay_recharge' });
    localStorage.setItem('dorl.audit_cursor.v1.wx1', 'c0');
    answer = async (query) =>
      query.bizNos ? page([{ bizNo: 'DG59', auditStatus: 2 }]) : page([], 'c1');
    const tracker = createAuditTracker({
      store,
      operatorKey: 'wx1',
      identity: { wxid: 'wx1' },
      now,
      storage: localStorage,
      fetchRows,
    });
    await tracker.refresh({ force: true });
    expect(queries[0]).toEqual({ cursor: 'c0', wxid: 'wx1' });
    expect(queries[1].kinds).toEqual(['order']);
    expect(queries[1].bizNos).toHaveLength(50);
    expect(queries[1].bizNos![0]).toBe('DG59');
    expect(store.getByOrderNo('DG59')!.auditStatus).toBe('approved');
    expect(localStorage.getItem('dorl.audit_cursor.v1.wx1')).toBe('c1');
    answer = async () => page([]);
    await tracker.refresh({ force: true });
    expect(queries.at(-2)!.cursor).toBe('c1');
    expect(localStorage.getItem('dorl.audit_cursor.v1.wx1')).toBe('c1');
  });

  // Answers held back until the test lets them go, in the order asked.
  function heldAnswers() {
    const waiting: ((page: AuditPage) => void)[] = [];
    answer = () => new Promise((resolve) => waiting.push(resolve));
    return async (result: AuditPage) => {
      await vi.waitFor(() => expect(waiting.length).toBeGreaterThan(0));
      waiting.shift()!(result);
    };
  }
  const trackerOf = (store: FollowStore, storage: Storage = localStorage) =>
    createAuditTracker({
      store,
      operatorKey: 'wx1',
      identity: { wxid: 'wx1' },
      now,
      storage,
      fetchRows,
    });

  it('commits nothing once its store was replaced, and the next tracker waits for it', async () => {
    const release = heldAnswers();
    const oldStore = createFollowStore({ operatorKey: 'wx1', storage: localStorage, now });
    const oldTracker = trackerOf(oldStore);
    const oldRefresh = oldTracker.refresh({ force: true });
    oldTracker.dispose();
    const store = createFollowStore({ operatorKey: 'wx1', storage: localStorage, now });
    store.upsertFromSubmit({ orderNo: 'DG-NEW' });
    const refresh = trackerOf(store).refresh({ force: true });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(queries).toHaveLength(1);

    await release(page([{ bizNo: 'DG-OLD', auditStatus: 2 }], 'c1'));
    await oldRefresh;
    expect(oldStore.getList()).toEqual([]);
    expect(localStorage.getItem('dorl.audit_cursor.v1.wx1')).toBeNull();
    await release(page([{ bizNo: 'DG-OLD', auditStatus: 2 }], 'c1'));
    await release(page([]));
    await refresh;
    expect(queries.map((query) => query.cursor)).toEqual(['', '', undefined]);
    expect(store.getList().map((record) => record.orderNo)).toEqual(['DG-NEW', 'DG-OLD']);
    expect(localStorage.getItem('dorl.audit_cursor.v1.wx1')).toBe('c1');
  });

  it('moves the cursor only once the rows it covers are stored', async () => {
    const refusing = Object.assign(Object.create(localStorage) as Storage, {
      getItem: (key: string) => localStorage.getItem(key),
      setItem(key: string, value: string) {
        const full = key.startsWith('dorl.order_follow');
        if (full) throw new DOMException('full', 'QuotaExceededError');
        localStorage.setItem(key, value);
      },
    });
    const store = createFollowStore({ operatorKey: 'wx1', storage: refusing, now });
    answer = async (query) =>
      query.bizNos ? page([]) : page([{ bizNo: 'DG1', auditStatus: 1 }], 'c1');
    await trackerOf(store, refusing).refresh({ force: true });
    expect(store.getByOrderNo('DG1')!.auditStatus).toBe('pending');
    expect(localStorage.getItem('dorl.audit_cursor.v1.wx1')).toBeNull();
  });

  describe('polling', () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    it('ticks every 2 s with pending records yet reaches the backend once a minute', async () => {
      const store = createFollowStore({ operatorKey: 'wx1', storage: localStorage, now });
      store.applyAuditRows([normalizeAuditRow({ bizNo: 'DG1', auditStatus: 1, payStatus: 2 })]);
      const tracker = createAuditTracker({
        store,
        operatorKey: 'wx1',
        identity: { wxid: 'wx1' },
        now,
        storage: localStorage,
        fetchRows,
      });
      const visibility = Object.assign(new EventTarget(), {
        visibilityState: 'visible' as DocumentVisibilityState,
      });
      const stop = startAuditPolling({ tracker, store, visibility });
      const advance = async (ms: number) => {
        for (let t = 0; t < ms; t += 2_000) {
          clock += 2_000;
          await vi.advanceTimersByTimeAsync(2_000);
        }
      };
      await vi.advanceTimersByTimeAsync(0);
      expect(queries).toHaveLength(1);
      await advance(30_000);
      visibility.dispatchEvent(new Event('visibilitychange'));
      await vi.advanceTimersByTimeAsync(0);
      expect(queries).toHaveLength(1);
      await advance(30_000);
      expect(queries).toHaveLength(2);
      stop();
      await advance(120_000);
      expect(queries).toHaveLength(2);
    });

    it('ticks every five minutes without pending records; failures stay silent', async () => {
      const store = createFollowStore({ operatorKey: 'wx1', storage: localStorage, now });
      answer = () => Promise.reject(new Error('offline'));
      const tracker = createAuditTracker({
        store,
        operatorKey: 'wx1',
        identity: { wxid: 'wx1' },
        now,
        storage: localStorage,
        fetchRows,
      });
      const stop = startAuditPolling({ tracker, store });
      clock += 299_000;
      await vi.advanceTimersByTimeAsync(299_000);
      expect(queries).toHaveLength(1);
      clock += 1_000;
      await vi.advanceTimersByTimeAsync(1_000);
      expect(queries).toHaveLength(2);
      expect(queries[1].cursor).toBe('');
      stop();
    });
  });
});
