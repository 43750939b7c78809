import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProfileLoadOptions } from '../api/profileLoader';
import type { WorkTrajectory } from '../api/workTrajectory';
import { ToolbarAuthError, ToolbarNetworkError } from '../host/fetch/errors';
import { createPerfReporter, type PerfRecord } from '../perf/perfReporter';
import { createCustomerSession, type CustomerSession } from './customerSession';
import type { PageSnapshot } from './pageSession';
import { selectHeaderStatus } from './useSession';

type Loader = ProfileLoadOptions;
interface Pending<T> {
  args: unknown[];
  resolve(value: T): void;
  reject(error: unknown): void;
}
function pendingCalls<T>() {
  const calls: Pending<T>[] = [];
  const fn = (...args: unknown[]) =>
    new Promise<T>((resolve, reject) => calls.push({ args, resolve, reject }));
  return { calls, fn };
}

const service = { wxId: 'svc', wxUin: 88, wxName: '客服小美' };
const rowA = { wx_id: 'wx_a', union_id: 'u_a', remark_name: '阿明' };
const rowB = { wx_id: 'wx_b', union_id: 'u_b', nickname: '小白' };

let store: CustomerSession;
let search: ReturnType<typeof pendingCalls<unknown[]>>;
let seller: ReturnType<typeof pendingCalls<Record<string, unknown> | null>>;
let loads: (Loader & { finish(): void })[];
let trajectories: WorkTrajectory[];
let perfRecords: PerfRecord[];
let authErrors: unknown[];
// What the login handling does with a login error besides noting it.
let loginHandling: () => void;
let cancelled: string[];
let panesClosed: number;
let panesReturned: number;

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 });
  search = pendingCalls();
  seller = pendingCalls();
  loads = [];
  trajectories = [];
  perfRecords = [];
  authErrors = [];
  loginHandling = () => {};
  cancelled = [];
  panesClosed = 0;
  panesReturned = 0;
  const perf = createPerfReporter({
    pageVersion: '1.7.23',
    epoch: () => 'e',
    now: Date.now,
    onReport: (record) => perfRecords.push(record),
  });
  store = createCustomerSession({
    api: {
      searchCustomers: (wxUin, keyword) => search.fn(wxUin, keyword),
      findSellerAccount: (wxId) => seller.fn(wxId),
      loadProfile: (options) =>
        new Promise<void>((resolve) => loads.push({ ...(options as Loader), finish: resolve })),
      addWorkTrajectory: async (entry) => trajectories.push(entry),
    },
    perf,
    now: Date.now,
    timers: {
      setTimeout: (f, ms) => setTimeout(f, ms),
      clearTimeout: (h) => clearTimeout(h as never),
    },
    nextFrame: (f) => setTimeout(f, 16),
    cancelDraftFor: (wxId) => cancelled.push(wxId),
    onAuthError: (error) => {
      authErrors.push(error);
      loginHandling();
    },
    closePaneNow: () => (panesClosed += 1),
    returnFromPane: () => (panesReturned += 1),
  });
});
afterEach(() => {
  store.stop();
  vi.useRealTimers();
});

const snap = () => store.getSnapshot();
const page = (serviceWxId = 'svc', authed = true) =>
  store.syncPage({ authed, protocolBlocked: false, serviceWxId, hostVersion: '1.7.23' });
async function withService() {
  page();
  seller.calls.at(-1)!.resolve(service);
  await vi.advanceTimersByTimeAsync(0);
  panesClosed = 0;
}
const run = (payload: Record<string, unknown>) =>
  store.handleRecognition({ recognitionEpoch: 'e1', t0: 1, ...payload });
async function answerSearch(rows: unknown[] | Error) {
  const call = search.calls.at(-1)!;
  if (rows instanceof Error) call.reject(rows);
  else call.resolve(rows);
  await vi.advanceTimersByTimeAsync(0);
}
async function bindA(seq = 1) {
  run({ seq, state: 'succeeded', title: '阿明', wxid: 'wx_a' });
  await answerSearch([rowB, rowA]);
}

describe('identification', () => {
  it('binds the exact wxid row, loads its profile and measures until drawn', async () => {
    await withService();
    await bindA(3);
    expect(search.calls[0].args).toEqual(['88', 'wx_a']);
    expect(snap().session).toMatchObject({
      phase: 'identified',
      customer: rowA,
      displayName: '阿明',
      candidateCount: 2,
      matchType: 'wxid',
      bindingSource: 'auto',
      boundAt: 1_000_000,
    });
    expect(loads).toHaveLength(1);
    expect(loads[0]).toMatchObject({ customer: rowA, service });
    expect(snap().customerLoading).toBe(true);
    loads[0].onPatch!({ intimacy: 3 });
    loads[0].onPatch!({ detail: { customerId: 7 } });
    await vi.advanceTimersByTimeAsync(40);
    expect(snap().customerData).toEqual({ intimacy: 3, detail: { customerId: 7 } });
    expect(perfRecords).toMatchObject([{ seq: 3, outcome: 'ok', error: null }]);
    loads[0].onKeySettled!({
      okCount: 1,
      failed: [],
      network: false,
      firstError: null,
      firstFailedField: '',
    });
    expect(snap().customerLoading).toBe(false);
  });

  it.each([
    ['no exact row', { wxid: 'wx_a' }, [rowB], 'NO_RECORD', ['no_record', 'NO_RECORD']],
    [
      'an ambiguous lookup',
      { wxid: 'wx_a', lookup: 'ambiguous' },
      null,
      'ambiguous',
      ['no_record', 'ambiguous'],
    ],
    ['no wxid', { wxid: '', lookup: 'weird' }, null, 'NO_WXID', ['no_record', 'NO_WXID']],
    [
      'a failed search',
      { wxid: 'wx_a' },
      new ToolbarNetworkError('network'),
      'SEARCH_FAILED',
      ['failed', 'SEARCH_NETWORK'],
    ],
  ])('ends in failed on %s', async (_name, fields, answer, reason, [outcome, error]) => {
    await withService();
    run({ seq: 4, state: 'succeeded', title: '阿明', ...fields });
    if (answer === null) expect(search.calls).toHaveLength(0);
    else await answerSearch(answer);
    expect(snap().session).toMatchObject({ phase: 'failed', reason, customer: null });
    expect(perfRecords).toMatchObject([{ seq: 4, outcome, error }]);
    expect(loads).toHaveLength(0);
  });

  it('leaves the phase to the login handling on an auth failure of the search', async () => {
    await withService();
    run({ seq: 4, state: 'succeeded', title: '阿明', wxid: 'wx_a' });
    const error = new ToolbarAuthError(2);
    await answerSearch(error);
    expect(authErrors).toEqual([error]);
    expect(snap().session.phase).toBe('recognizing');
    expect(perfRecords).toMatchObject([{ outcome: 'failed', error: 'SEARCH_AUTH' }]);
  });

  it('fails with NO_SERVICE when asked to identify without a service record', async () => {
    page();
    await store.identifyByWxid('wx_a', null);
    expect(snap().session).toMatchObject({ phase: 'failed', reason: 'NO_SERVICE' });
    expect(search.calls).toHaveLength(0);
  });

  it('marks a load without any key field as failed, network first', async () => {
    await withService();
    await bindA(5);
    const error = new ToolbarNetworkError('network');
    loads[0].onKeySettled!({
      okCount: 0,
      failed: ['detail'],
      network: true,
      firstError: error,
      firstFailedField: 'detail',
    });
    expect(snap()).toMatchObject({ customerError: 'network', customerLoading: false });
    expect(perfRecords).toMatchObject([{ seq: 5, outcome: 'failed', error: 'DETAIL_NETWORK' }]);
  });
});

describe('overtaken answers', () => {
  it('drops a search answer that arrives after a pin', async () => {
    await withService();
    run({ seq: 1, state: 'succeeded', title: '阿明', wxid: 'wx_a' });
    store.pinCustomer(rowB);
    await answerSearch([rowA]);
    expect(snap().session).toMatchObject({ customer: rowB, pinned: true });
    expect(loads.map((load) => load.customer)).toEqual([rowB]);
  });

  it('loads nothing for an identification that a pin ignores', async () => {
    await withService();
    store.pinCustomer(rowB);
    void store.identifyByWxid('wx_a', null);
    await answerSearch([rowA]);
    expect(snap().session.customer).toBe(rowB);
    expect(loads.map((load) => load.customer)).toEqual([rowB]);
  });

  it('ignores patches of a load overtaken by a reload', async () => {
    await withService();
    await bindA();
    store.reloadCustomerData();
    loads[0].onPatch!({ detail: { stale: true } });
    loads[0].finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(snap()).toMatchObject({ customerData: null, customerLoading: true });
    loads[1].onPatch!({ detail: { fresh: true } });
    expect(snap().customerData).toEqual({ detail: { fresh: true } });
  });
});

describe('failed runs', () => {
  it.each([
    ['poll 30 s after a success', 'poll', 30_000, true],
    ['poll 61 s after a success', 'poll', 61_000, false],
    ['click at once', 'click', 0, false],
  ])('%s keeps the customer: %s', async (_name, reason, after, keeps) => {
    await withService();
    await bindA(1);
    loads[0].onPatch!({ detail: {} });
    await vi.advanceTimersByTimeAsync(after);
    run({ seq: 2, state: 'failed', reason, errorCode: 'E' });
    expect(snap().session.customer).toEqual(keeps ? rowA : null);
    expect(snap().customerData).toEqual(keeps ? { detail: {} } : null);
  });

  it('keeps a pin through a failed run of the same chat', async () => {
    await withService();
    run({ seq: 1, state: 'started', title: '阿明' });
    store.pinCustomer(rowA);
    run({ seq: 2, state: 'failed', title: '阿明', reason: 'click' });
    expect(snap().session).toMatchObject({ pinned: true, customer: rowA, seq: 2 });
  });
});

describe('deferred recognition', () => {
  it('holds the last run until the service record arrives, then handles it', async () => {
    page();
    run({ seq: 1, state: 'succeeded', title: '阿明', wxid: 'wx_a' });
    run({ seq: 2, state: 'succeeded', title: '小白', wxid: 'wx_b' });
    expect(snap().session.phase).toBe('idle');
    seller.calls[0].resolve(service);
    await vi.advanceTimersByTimeAsync(0);
    expect(search.calls.map((call) => call.args[1])).toEqual(['wx_b']);
  });

  it('drops the held run when the service account changes before its record arrives', async () => {
    page();
    run({ seq: 1, state: 'succeeded', title: '阿明', wxid: 'wx_a' });
    page('svc2');
    seller.calls[1].resolve({ ...service, wxId: 'svc2' });
    await vi.advanceTimersByTimeAsync(0);
    expect(search.calls).toHaveLength(0);
    expect(snap().session.phase).toBe('idle');
  });

  it('follows no chat without a bound service account', async () => {
    page('');
    run({ seq: 1, state: 'succeeded', title: '阿明', wxid: 'wx_a' });
    expect(seller.calls).toHaveLength(0);
    expect(snap().session.phase).toBe('idle');
    expect(perfRecords).toMatchObject([{ outcome: 'skip' }]);
  });
});

describe('service account lookup', () => {
  const down = () => new ToolbarNetworkError('network');

  it('retries a failed lookup with a growing delay, then follows the held run', async () => {
    page();
    run({ seq: 1, state: 'succeeded', title: '阿明', wxid: 'wx_a' });
    seller.calls[0].reject(down());
    await vi.advanceTimersByTimeAsync(1_999);
    expect(seller.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(seller.calls).toHaveLength(2);
    seller.calls[1].reject(down());
    await vi.advanceTimersByTimeAsync(3_999);
    expect(seller.calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    seller.calls[2].resolve(service);
    await vi.advanceTimersByTimeAsync(0);
    expect(search.calls.map((call) => call.args)).toEqual([['88', 'wx_a']]);
    await answerSearch([rowA]);
    expect(snap()).toMatchObject({
      serviceAccount: service,
      session: { phase: 'identified', customer: rowA },
    });
    await vi.advanceTimersByTimeAsync(120_000);
    expect(seller.calls).toHaveLength(3);
  });

  it('looks again at once on a retry of the recognition, then waits for the next run', async () => {
    page();
    seller.calls[0].reject(down());
    await vi.advanceTimersByTimeAsync(0);
    store.retryRecognition();
    expect(seller.calls).toHaveLength(2);
    expect(snap().session.phase).toBe('recognizing');
    seller.calls[1].resolve(service);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(seller.calls).toHaveLength(2);
    run({ seq: 1, state: 'succeeded', title: '阿明', wxid: 'wx_a' });
    await answerSearch([rowA]);
    expect(snap().session).toMatchObject({ phase: 'identified', customer: rowA });
  });

  it.each([
    ['looks again when the login handling kept the login', () => {}, 2],
    [
      'asks no more once the login handling reset the login',
      () => {
        store.reset();
        page('svc', false);
      },
      1,
    ],
  ])('%s after a refused lookup', async (_, handling, lookups) => {
    loginHandling = handling;
    page();
    const error = new ToolbarAuthError(3);
    seller.calls[0].reject(error);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(authErrors).toEqual([error]);
    expect(seller.calls).toHaveLength(lookups);
  });

  // The follow-up list runs on the account id alone, so a locate can pin during the outage.
  it.each([
    ['a full row', rowA, [], rowA],
    ['a located chat id', { wx_id: 'wx_a', remark_name: '阿明' }, [['88', 'wx_a']], rowA],
  ])('loads %s pinned while the lookup failed once the account arrives', async (_, pinned, searches, loaded) => {
    page();
    seller.calls[0].reject(down());
    await vi.advanceTimersByTimeAsync(0);
    store.pinCustomer(pinned);
    expect(loads).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(2_000);
    seller.calls[1].resolve(service);
    await vi.advanceTimersByTimeAsync(0);
    expect(search.calls.map((call) => call.args)).toEqual(searches);
    if (searches.length > 0) await answerSearch([rowB, rowA]);
    expect(loads.map((load) => [load.customer, load.service])).toEqual([[loaded, service]]);
    expect(snap().session).toMatchObject({ customer: loaded, pinned: true });
  });

  it('keeps a customer pinned during the outage over the run held before the pin', async () => {
    page();
    seller.calls[0].reject(down());
    await vi.advanceTimersByTimeAsync(0);
    run({ seq: 1, state: 'succeeded', title: '小白', wxid: 'wx_b' });
    store.pinCustomer({ wx_id: 'wx_a', remark_name: '阿明' });
    await vi.advanceTimersByTimeAsync(2_000);
    seller.calls[1].resolve(service);
    await vi.advanceTimersByTimeAsync(0);
    await answerSearch([rowB, rowA]);
    expect(search.calls.map((call) => call.args)).toEqual([['88', 'wx_a']]);
    expect(loads.map((load) => load.customer)).toEqual([rowA]);
    expect(snap().session).toMatchObject({ customer: rowA, pinned: true });
  });

  // The run held before the pin still tells which chat the pin was made in.
  it.each([
    ['keeps it through a later run of the chat it was made in', '小白', 'wx_b', rowA, true],
    ['lets it go for a run of another chat', '别人', 'wx_c', null, false],
  ])('with a customer pinned during the outage %s', async (_, title, wxid, customer, pinned) => {
    page();
    seller.calls[0].reject(down());
    await vi.advanceTimersByTimeAsync(0);
    run({ seq: 1, state: 'succeeded', title: '小白', wxid: 'wx_b' });
    store.pinCustomer(rowA);
    await vi.advanceTimersByTimeAsync(2_000);
    seller.calls[1].resolve(service);
    await vi.advanceTimersByTimeAsync(0);
    run({ seq: 2, state: 'succeeded', title, wxid, reason: 'poll' });
    await vi.advanceTimersByTimeAsync(0);
    expect(snap().session).toMatchObject({ customer, pinned });
  });

  // Nothing can load without the record: the pinned customer offers a retry, not a spinner.
  it.each([
    ['pinned during the outage', true],
    ['pinned after the lookup found none', false],
  ])('leaves a customer %s a retry when the account is not found', async (_, outage) => {
    page();
    if (outage) {
      seller.calls[0].reject(down());
      await vi.advanceTimersByTimeAsync(0);
      store.pinCustomer(rowA);
      expect(snap().customerLoading).toBe(true);
      await vi.advanceTimersByTimeAsync(2_000);
    }
    seller.calls.at(-1)!.resolve(null);
    await vi.advanceTimersByTimeAsync(0);
    if (!outage) store.pinCustomer(rowA);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(snap()).toMatchObject({ customerLoading: false, customerError: 'unknown' });
    expect(snap().session).toMatchObject({ customer: rowA, pinned: true });
    const lookups = seller.calls.length;
    store.reloadCustomerData();
    expect(snap()).toMatchObject({ customerLoading: true, customerError: '' });
    expect(seller.calls).toHaveLength(lookups + 1);
    seller.calls.at(-1)!.resolve(service);
    await vi.advanceTimersByTimeAsync(0);
    expect(loads.map((load) => [load.customer, load.service])).toEqual([[rowA, service]]);
  });

  // The account can go missing under a customer already bound, when the page looks again.
  it('loads the bound customer again once the retry finds the account that went missing', async () => {
    await withService();
    await bindA();
    const blocked = (protocolBlocked: boolean) =>
      store.syncPage({ authed: true, protocolBlocked, serviceWxId: 'svc', hostVersion: '1.7.23' });
    blocked(true);
    blocked(false);
    seller.calls.at(-1)!.resolve(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(snap()).toMatchObject({ customerLoading: false, customerError: 'unknown' });
    store.reloadCustomerData();
    seller.calls.at(-1)!.resolve(service);
    await vi.advanceTimersByTimeAsync(0);
    expect(loads.map((load) => [load.customer, load.service])).toEqual([
      [rowA, service],
      [rowA, service],
    ]);
  });

  it('stops retrying once logged out', async () => {
    page();
    seller.calls[0].reject(down());
    await vi.advanceTimersByTimeAsync(0);
    store.reset();
    page('svc', false);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(seller.calls).toHaveLength(1);
  });
});

describe('timers', () => {
  it('fails a retry without a known wxid after 10 s', async () => {
    await withService();
    store.retryRecognition();
    expect(snap().session.phase).toBe('recognizing');
    await vi.advanceTimersByTimeAsync(9_999);
    expect(snap().session.phase).toBe('recognizing');
    await vi.advanceTimersByTimeAsync(1);
    expect(snap().session).toMatchObject({ phase: 'failed', reason: 'TIMEOUT' });
  });

  it('restarts the time-out when a newer run keeps the record recognising', async () => {
    await withService();
    run({ seq: 1, state: 'started', title: 'A' });
    await vi.advanceTimersByTimeAsync(6_000);
    run({ seq: 2, state: 'started', title: 'A' });
    await vi.advanceTimersByTimeAsync(6_000);
    expect(snap().session.phase).toBe('recognizing');
    await vi.advanceTimersByTimeAsync(4_000);
    expect(snap().session).toMatchObject({ phase: 'failed', reason: 'TIMEOUT', seq: 2 });
  });

  it('sets the recognising flag on a click beside a bound customer for at most 10 s', async () => {
    await withService();
    await bindA(1);
    run({ seq: 2, state: 'started', title: '阿明', reason: 'poll' });
    expect(snap().recognizing).toBe(false);
    run({ seq: 3, state: 'started', title: '别人', reason: 'click' });
    expect(snap()).toMatchObject({ recognizing: true, session: { customer: rowA, seq: 3 } });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(snap().recognizing).toBe(false);
    run({ seq: 4, state: 'started', reason: 'click' });
    run({ seq: 4, state: 'succeeded', title: '阿明', wxid: 'wx_a' });
    expect(snap().recognizing).toBe(false);
  });
});

describe('recognition epochs', () => {
  it('takes in seq 1 of a new epoch and restarts the bound customer load', async () => {
    await withService();
    await bindA(42);
    run({ seq: 1, state: 'succeeded', title: '阿明', wxid: 'wx_a', recognitionEpoch: 'e2' });
    expect(snap().session).toMatchObject({ customer: rowA, seq: 1, handledTerminalSeq: 1 });
    expect(snap().recognitionEpoch).toBe('e2');
    expect(loads).toHaveLength(2);
    loads[0].onPatch!({ detail: { old: true } });
    loads[1].onPatch!({ detail: { new: true } });
    expect(snap().customerData).toEqual({ detail: { new: true } });
    run({ seq: 50, state: 'started', title: 'x', recognitionEpoch: 'e1' });
    expect(snap().session.seq).toBe(1);
  });

  // A collector restart while a located follow-up's row is looked up: without the row's union id
  // the profile reads empty points, coupons and stores, with no error.
  it.each([
    ['started', {}],
    ['succeeded', { wxid: 'wx_b' }],
  ])('keeps a located pin’s row lookup across a new epoch (%s run of its chat)', async (state, extra) => {
    await withService();
    run({ seq: 4, state: 'started', title: '小白' });
    store.pinCustomer({ wx_id: 'wx_b', remark_name: '小白' });
    run({ seq: 1, state, title: '小白', recognitionEpoch: 'e2', ...extra });
    for (const call of search.calls) call.resolve([rowA, rowB]);
    await vi.advanceTimersByTimeAsync(0);
    expect(snap().session).toMatchObject({ customer: rowB, pinned: true });
    expect(loads.map((load) => load.customer)).toEqual([rowB]);
  });
});

describe('pin', () => {
  it('reports the pin, and a correction of an automatic binding once per seq', async () => {
    await withService();
    await bindA(7);
    await vi.advanceTimersByTimeAsync(500);
    store.pinCustomer(rowB, { keyword: ' 小白 ' });
    store.pinCustomer(rowA);
    expect([panesReturned, panesClosed]).toEqual([2, 0]);
    expect(trajectories.map((t) => t.action)).toEqual([
      'manual_bind_applied',
      'manual_correction',
      'manual_bind_applied',
    ]);
    expect(trajectories[1]).toMatchObject({
      module: '工具栏',
      category: 1,
      success: 1,
      customerWxId: 'wx_a',
      wxUin: '88',
    });
    expect(trajectories[1].data).toEqual({
      event: 'manual_correction',
      ts: 1_000_500,
      page_ver: '1.7.23',
      host_ver: '1.7.23',
      seller_wxid: 'svc',
      session_seq: 7,
      prev_binding_source: 'auto',
      since_bind_ms: 500,
      match_type: 'wxid',
      candidate_count: 2,
      recog_seq: 7,
      recog_state: 'succeeded',
      error_code: '',
      manual_action: 'search',
      query_len: 2,
      count: 1,
    });
    expect(snap().session).toMatchObject({ customer: rowA, pinned: true, bindingSource: 'manual' });
  });

  // A follow-up's customer comes with its chat id and name only: its profile needs the full row.
  it('looks a pinned customer without a union id up by its wxid before loading', async () => {
    await withService();
    const located = { wx_id: 'wx_b', remark_name: '小白', nickname: '小白' };
    store.pinCustomer(located);
    expect(snap().session).toMatchObject({ customer: located, pinned: true, displayName: '小白' });
    expect(search.calls.map((call) => call.args)).toEqual([['88', 'wx_b']]);
    expect(loads).toHaveLength(0);
    await answerSearch([rowA, rowB]);
    expect(snap().session).toMatchObject({ customer: rowB, pinned: true, bindingSource: 'manual' });
    expect(loads.map((load) => load.customer)).toEqual([rowB]);

    store.pinCustomer({ wx_id: 'wx_a' });
    store.pinCustomer(rowB);
    await answerSearch([rowA]);
    expect(snap().session.customer).toBe(rowB);
    expect(loads.map((load) => load.customer)).toEqual([rowB, rowB]);
  });

  // Every record the page shows between the click and the new data: never the pinned customer
  // with the previous customer's ERP data, not for one render.
  it.each([
    ['a located follow-up of another customer', { wx_id: 'wx_b', remark_name: '小白' }, null],
    ['another customer chosen in the search', rowB, null],
    ['the customer already shown', rowA, { detail: { customerId: 7 } }],
  ])('pinning %s leaves no other customer’s data behind', async (_name, pinned, kept) => {
    await withService();
    await bindA();
    loads[0].onPatch!({ detail: { customerId: 7 } });
    const seen: [unknown, unknown][] = [];
    const stop = store.subscribe(() =>
      seen.push([snap().session.customer?.wx_id, snap().customerData]),
    );
    store.pinCustomer(pinned);
    stop();
    expect(seen.length).toBeGreaterThan(0);
    for (const [wxid, data] of seen) {
      expect(wxid).toBe(pinned.wx_id);
      expect(data).toEqual(kept);
    }
  });

  it.each([
    ['no exact row', [rowA]],
    ['a failed search', new Error('boom')],
  ])('loads a pinned customer as given after %s', async (_name, answer) => {
    await withService();
    const located = { wx_id: 'wx_b', remark_name: '小白' };
    store.pinCustomer(located);
    await answerSearch(answer);
    expect(snap().session).toMatchObject({ customer: located, pinned: true });
    expect(loads.map((load) => load.customer)).toEqual([located]);
  });

  it('looks a pinned customer up again on a retry after its lookup failed', async () => {
    await withService();
    const located = { wx_id: 'wx_b', remark_name: '小白' };
    store.pinCustomer(located);
    await answerSearch(new Error('boom'));
    // The chat id alone reads nothing either: the view offers the retry.
    loads[0].onKeySettled!({
      okCount: 0,
      failed: ['detail'],
      network: true,
      firstError: null,
      firstFailedField: 'detail',
    });
    store.reloadCustomerData();
    expect(snap()).toMatchObject({ customerLoading: true, customerError: '' });
    expect(search.calls.map((call) => call.args)).toEqual([
      ['88', 'wx_b'],
      ['88', 'wx_b'],
    ]);
    await answerSearch([rowA, rowB]);
    expect(snap().session).toMatchObject({ customer: rowB, pinned: true });
    expect(loads.map((load) => load.customer)).toEqual([located, rowB]);
  });

  // The operator locates a follow-up, then clicks into another chat before its row is found.
  it('is not made again by its row when a run of another chat released it meanwhile', async () => {
    await withService();
    run({ seq: 1, state: 'succeeded', title: '老王', wxid: 'wx_c' });
    await answerSearch([{ wx_id: 'wx_c', union_id: 'u_c' }]);
    store.pinCustomer({ wx_id: 'wx_b', remark_name: '小白' });
    run({ seq: 2, state: 'started', title: '阿明' });
    await answerSearch([rowB]);
    run({ seq: 2, state: 'succeeded', title: '阿明', wxid: 'wx_a' });
    await answerSearch([rowA]);
    expect(snap().session).toMatchObject({ customer: rowA, pinned: false, phase: 'identified' });
  });

  // The header tells the operator that the pinned customer is not the chat's only when the chat's
  // runs name another one; a chat that names none (no usable wxid) is not known to be the same.
  describe('beside the chat it is made in', () => {
    const differs = () => {
      const page = { authed: true, hostView: { incompatible: false } } as PageSnapshot;
      return selectHeaderStatus(page, snap()).subPinnedText.includes('与当前会话不一致');
    };
    // A periodic run of the same chat; while it runs, the chat still names whom it named.
    const pollOfA = (seq: number, wxid = 'wx_a') => {
      run({ seq, state: 'started', title: '阿明', reason: 'poll' });
      expect(differs()).toBe(false);
      run({ seq, state: 'succeeded', title: '阿明', wxid, reason: 'poll' });
    };

    it('says nothing differs when the customer the chat shows is picked', async () => {
      await withService();
      await bindA();
      store.pinCustomer(rowA);
      expect([snap().session.pinned, differs()]).toEqual([true, false]);
      pollOfA(2);
      expect(differs()).toBe(false);
      // The chat now names another customer: the pin holds and differs.
      pollOfA(3, 'wx_b');
      expect([snap().session.pinned, differs()]).toEqual([true, true]);
    });

    it.each([
      ['another customer than the chat shows', rowB, true],
      ['the customer of a chat whose search failed', rowA, false],
    ])('says whether %s differs', async (_name, row, said) => {
      await withService();
      run({ seq: 1, state: 'succeeded', title: '阿明', wxid: 'wx_a' });
      if (row === rowB) await answerSearch([rowA]);
      else await answerSearch(new Error('boom'));
      store.pinCustomer(row);
      expect(differs()).toBe(said);
    });

    it.each([
      ['a chat named by its title alone', { title: '阿明' }],
      ['an ambiguous wxid', { title: '阿明', wxid: 'wx_a', lookup: 'ambiguous' }],
    ])('says it differs for %s', async (_name, result) => {
      await withService();
      run({ seq: 1, state: 'succeeded', ...result });
      store.pinCustomer(rowA);
      expect(differs()).toBe(true);
    });
  });

  it('is released by a succeeded run of another chat and another wxid', async () => {
    await withService();
    run({ seq: 1, state: 'started', title: '阿明' });
    store.pinCustomer(rowA);
    run({ seq: 2, state: 'succeeded', title: '阿明', wxid: 'wx_b' });
    expect(snap().session.pinned).toBe(true);
    run({ seq: 3, state: 'succeeded', title: '小白', wxid: 'wx_b' });
    expect(snap().session).toMatchObject({ pinned: false, phase: 'recognizing' });
    expect(search.calls.map((call) => call.args[1])).toEqual(['wx_b']);
  });
});

describe('service account and page reset', () => {
  it('starts over on another service account and cancels the shown customer draft', async () => {
    await withService();
    await bindA();
    page('svc2');
    expect(cancelled).toEqual(['wx_a']);
    expect(snap()).toMatchObject({
      serviceWxId: 'svc2',
      serviceAccount: null,
      customerData: null,
      session: { phase: 'idle', customer: null },
    });
    expect(panesClosed).toBe(1);
    expect(seller.calls.map((call) => call.args[0])).toEqual(['svc', 'svc2']);
    seller.calls[0].resolve({ wxId: 'late' });
    await vi.advanceTimersByTimeAsync(0);
    expect(snap().serviceAccount).toBeNull();
  });

  it("forgets the old account's last recognition: a retry under the new one binds nothing of it", async () => {
    await withService();
    await bindA();
    page('svc2');
    seller.calls.at(-1)!.resolve({ ...service, wxId: 'svc2' });
    await vi.advanceTimersByTimeAsync(0);
    expect(snap().lastRecognition.wxid).toBe('');
    store.retryRecognition();
    await vi.advanceTimersByTimeAsync(0);
    expect(search.calls).toHaveLength(1);
    expect(snap().session).toMatchObject({ phase: 'recognizing', customer: null });
  });

  it('drops the customer, the data and the account on a page reset', async () => {
    await withService();
    await bindA();
    store.reset();
    page('svc', false);
    loads[0].onPatch!({ detail: {} });
    expect(snap()).toMatchObject({
      serviceAccount: null,
      customerData: null,
      session: { phase: 'idle', customer: null },
    });
    page('svc', true);
    expect(seller.calls).toHaveLength(2);
  });
});
