import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchPregenDrafts, ignorePregenDraft, requestManualPregen } from './pregenApi';
import { pregenApiBase, pregenOperatorHeaders } from './pregenAddress';
import { resetPregenCacheForTests } from './pregenCache';
import { readPregenDraft, readPregenList, type PregenDraft, type PregenList } from './pregenDraft';
import { resetPregenMockForTests } from './pregenMock';
import { createPregenDraftPoller } from './pregenPoller';
import type { PregenInit } from './pregenRequest';
import {
  customerPregenDrafts,
  decodeReviewRecord,
  encodeReviewRecord,
  pregenBannerState,
  pregenEntryTarget,
  splitPregenDrafts,
  type BannerInput,
} from './pregenRules';
import {
  pregenBannerMeta,
  pregenBannerTitle,
  pregenExpiringSoon,
  pregenRemainingText,
  pregenTimeText,
} from './pregenTimeTexts';

const base = Date.UTC(2026, 4, 1, 2, 0, 0);
const iso = (ms: number) => new Date(ms).toISOString();
const draft = (fields: Record<string, unknown>) =>
  readPregenDraft({ registry_id: 'r', session_id: 's', status: 'generated', ...fields })!;

describe('draft list answers', () => {
  it('drops drafts without a registry id and pending ones unless asked for', () => {
    const answer = {
      enabled: true,
      drafts: [
        { registry_id: 'a', session_id: 's1', status: 'generated', expires_at: 1_800_000_000_000 },
        { registry_id: 'b', status: 'generated' },
        { registry_id: 'c', session_id: 's3', status: 'awaiting_selection' },
        { session_id: 's4' },
      ],
    };
    const list = readPregenList(answer, false);
    expect(list).toMatchObject({ count: 1, enabled: true });
    expect(list.drafts[0]).toMatchObject({ registryId: 'a', expiresAt: null });
    expect(readPregenList(answer, true).drafts.map((d) => d.registryId)).toEqual(['a', 'b', 'c']);
    expect(readPregenList({ enabled: 'true', drafts: 'x' }, true)).toEqual({
      drafts: [],
      count: 0,
      enabled: false,
    });
  });

  it('drops a draft whose registry or session id is a dot, which a request path would resolve', () => {
    const answer = {
      drafts: [
        { registry_id: '..', session_id: 's1', status: 'generated' },
        { registry_id: 'a', session_id: '.', status: 'generated' },
        { registry_id: 'b', session_id: '..', status: 'generated' },
        { registry_id: 'c', session_id: 's.', status: 'generated' },
      ],
    };
    expect(readPregenList(answer, true).drafts.map((d) => d.registryId)).toEqual(['c']);
  });

  // A repeat, keyed like the first, left its row on screen after the next list dropped it, and
  // counted twice in the banner.
  it('takes a draft the list repeats once, the first as given', () => {
    const answer = {
      drafts: [
        { registry_id: 'a', session_id: 's1', status: 'generated' },
        { registry_id: 'a', session_id: 's9', status: 'generated' },
        { registry_id: 'b', session_id: 's2', status: 'generated' },
      ],
    };
    const list = readPregenList(answer, true);
    expect(list.drafts.map((d) => [d.registryId, d.sessionId])).toEqual([
      ['a', 's1'],
      ['b', 's2'],
    ]);
    expect(list.count).toBe(2);
  });
});

describe('splitting and the banner', () => {
  it('splits by expiry and status and sorts ready drafts newest first', () => {
    const drafts = [
      draft({ registry_id: 'undated' }),
      draft({ registry_id: 'old', created_at: iso(base - 9_000) }),
      draft({ registry_id: 'new', created_at: iso(base - 1_000) }),
      draft({ registry_id: 'gone', expires_at: iso(base) }),
      draft({ registry_id: 'open', expires_at: iso(base + 1) }),
      draft({ registry_id: 'nosession', session_id: '' }),
      draft({ registry_id: 'choosing', status: 'selection_generating' }),
    ];
    const split = splitPregenDrafts(drafts, base);
    expect(split.ready.map((d) => d.registryId)).toEqual(['new', 'old', 'undated', 'open']);
    expect(split.expired.map((d) => d.registryId)).toEqual(['gone']);
    expect(split.pending.map((d) => d.registryId)).toEqual(['nosession', 'choosing']);
  });

  const ready = [draft({ registry_id: 'r1' }), draft({ registry_id: 'r2' })];
  const input = (fields: Partial<BannerInput>): BannerInput => ({
    enabled: true,
    ready: [],
    pending: [],
    now: base,
    ...fields,
  });
  const review = (expiresAt: number | null) => ({ sessionId: 's', expiresAt });

  it.each<[string, Partial<BannerInput>, string]>([
    ['disabled', { enabled: false, ready }, 'hidden'],
    [
      'an expired review with ready drafts',
      { reviewActive: true, review: review(base), ready },
      'ready',
    ],
    ['an expired review alone', { reviewActive: true, review: review(base - 1) }, 'reviewExpired'],
    ['a review', { reviewActive: true, review: review(null), ready }, 'review'],
    ['ready drafts', { ready, review: review(base) }, 'ready'],
    ['a local generation', { draftGen: { working: true } }, 'generating'],
    ['a local notice', { draftGen: { notice: { type: 'error', text: 'x' } } }, 'notice'],
    ['a manual request running', { manualLoading: true }, 'generating'],
    ['a pending draft', { pending: [draft({ status: 'pending_generation' })] }, 'generating'],
    ['a draft awaiting a choice', { pending: [draft({ status: 'awaiting_selection' })] }, 'hidden'],
    ['a submitted notice', { manualNotice: { type: 'submitted', text: '' } }, 'generating'],
    ['a cooldown notice', { manualNotice: { type: 'cooldown', text: '' } }, 'notice'],
    ['nothing', {}, 'hidden'],
  ])('%s', (_name, fields, kind) => {
    const banner = pregenBannerState(input(fields));
    expect(banner.kind).toBe(kind);
    if (banner.kind === 'ready') expect([banner.draft.registryId, banner.count]).toEqual(['r1', 2]);
  });

  it('finds a customer’s drafts and the entry target', () => {
    const drafts = [
      draft({ registry_id: 'a', customer_wx_id: 'wx1' }),
      draft({ registry_id: 'b', customer_erp_id: 'E1' }),
      draft({ registry_id: 'c' }),
    ];
    expect(customerPregenDrafts(drafts, { wxId: ' wx1 ', erpCustomerId: 'E1' })).toHaveLength(2);
    expect(customerPregenDrafts(drafts, { wxId: ' ' })).toEqual([]);
    expect(pregenEntryTarget(drafts[0], 'wx2')).toEqual({
      enter: true,
      sessionId: 's',
      switchToWxId: 'wx1',
    });
    expect(pregenEntryTarget(draft({ session_id: '' }), '')).toEqual({
      enter: false,
      sessionId: '',
      switchToWxId: '',
    });
  });

  it('encodes and decodes the review record', () => {
    const text = encodeReviewRecord({ sessionId: 's', expiresAt: base });
    expect(text).toBe(`{"sessionId":"s","expiresAt":"${iso(base)}"}`);
    expect(decodeReviewRecord(text)).toEqual({ sessionId: 's', expiresAt: base });
    expect(encodeReviewRecord({ sessionId: '', expiresAt: null })).toBe('');
    expect([
      decodeReviewRecord(''),
      decodeReviewRecord('{'),
      decodeReviewRecord('{"a":1}'),
    ]).toEqual([null, null, null]);
  });
});

describe('texts', () => {
  it.each([
    [null, ''],
    [0, '已过期'],
    [30_000, '剩不足 1 分钟'],
    [59 * 60_000, '剩 59 分钟'],
    [60 * 60_000, '剩 1 小时'],
    [61 * 60_000 + 59_000, '剩 1 小时 1 分'],
  ])('%s ms left reads %s', (left, text) => {
    expect(pregenRemainingText(left === null ? null : base + left, base)).toBe(text);
  });

  it('tells soon-expiring drafts, titles and local times', () => {
    expect([600_000, 600_001, 0].map((left) => pregenExpiringSoon(base + left, base))).toEqual([
      true,
      false,
      false,
    ]);
    expect(pregenBannerTitle({ count: 3, signalSummary: 'x' })).toBe('3 条草稿待核对');
    expect(pregenBannerTitle({ count: 1, signalSummary: ' ' })).toBe('订单草稿');
    expect(pregenBannerMeta({ count: 2, signalSummary: '再来两支', fallback: 'f' })).toBe(
      '第一条：再来两支',
    );
    expect(pregenBannerMeta({ count: 1, signalSummary: '再来两支', fallback: 'f' })).toBe('f');
    expect(pregenTimeText(new Date(2026, 0, 2, 3, 4).getTime())).toBe('01/02 03:04');
    expect(pregenTimeText(null)).toBe('');
  });
});

describe('requests', () => {
  let calls: { address: string; init: PregenInit }[];
  let reply: () => Promise<Response>;
  const fetchImpl = async (address: string, init: PregenInit) => {
    calls.push({ address, init });
    return reply();
  };
  const json =
    (body: unknown, status = 200) =>
    async () =>
      new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
  const headers = pregenOperatorHeaders(
    { uid: ' 7 ', token: 'tok' },
    { wxId: 'wx1', wx_uin: '99' },
  )!;
  const env = { location: { search: '?aia_base=http%3A%2F%2F127.0.0.1%3A9%2F' } };

  beforeEach(() => {
    calls = [];
    reply = json({ enabled: true, drafts: [] });
  });

  it('builds the operator headers only with a user id and token', () => {
    expect(headers).toEqual({
      'X-Operator-Id': '7',
      'X-Operator-WxId': 'wx1',
      'X-Operator-WxUin': '99',
      'X-User-Token': 'tok',
    });
    expect(pregenOperatorHeaders({ user_uid: '7', token: ' ' }, null)).toBeNull();
  });

  it('lists drafts at the base with the JSON headers and credentials', async () => {
    await fetchPregenDrafts({ headers, fetchImpl, status: 'a b', mockEnv: {} });
    expect(calls[0].address).toBe('/ai-api/v1/purchase/pregen/drafts?status=a%20b');
    expect(calls[0].init).toMatchObject({
      method: 'GET',
      credentials: 'include',
      headers: { ...headers, 'Content-Type': 'application/json', Accept: 'application/json' },
    });
    await fetchPregenDrafts({ fetchImpl, apiBase: 'http://h/x/', mockEnv: {} });
    expect(calls[1].address).toBe('http://h/x/drafts?status=generated');
  });

  it('takes the development base from the address, but never for the manual request', async () => {
    expect(pregenApiBase(undefined, env)).toBe('http://127.0.0.1:9/v1/purchase/pregen');
    expect(pregenApiBase(undefined, { __AIA_BASE__: 'http://a//', ...env })).toBe(
      'http://a/v1/purchase/pregen',
    );
    reply = json({ confirm_required: true, last_generated_at: iso(base), registry_id: 5 });
    const result = await requestManualPregen({ customerWxId: ' c1 ', fetchImpl, mockEnv: env });
    expect(calls[0].address).toBe('/ai-api/v1/purchase/pregen/manual');
    expect(JSON.parse(calls[0].init.body!)).toEqual({ customer_wx_id: 'c1' });
    expect(result).toMatchObject({ confirmRequired: true, lastGeneratedAt: base, registryId: '5' });
    await requestManualPregen({ customerWxId: 'c1', force: true, fetchImpl, mockEnv: env });
    expect(JSON.parse(calls[1].init.body!)).toEqual({ customer_wx_id: 'c1', force: true });
  });

  // A dot id in the path would reach another endpoint: ".." of ".../drafts/../ignore".
  it('refuses an empty or dot id or customer before any request', async () => {
    for (const registryId of ['', '.', '..']) {
      await expect(ignorePregenDraft({ registryId, fetchImpl, mockEnv: {} })).rejects.toThrow(
        '草稿 ID 缺失',
      );
    }
    await expect(
      requestManualPregen({ customerWxId: ' ', fetchImpl, mockEnv: {} }),
    ).rejects.toThrow('请先选中客户');
    expect(calls).toEqual([]);
  });

  it.each<[string, () => Promise<Response>, string, number]>([
    ['a detail text', json({ detail: '草稿不存在' }, 404), '草稿不存在', 404],
    ['a list of messages', json({ message: [{ error_code: 'E1' }] }, 500), 'E1', 500],
    ['an object tip', json({ tip: { msg: '稍后再试' } }, 502), '稍后再试', 502],
    [
      'a list whose first message is blank',
      json({ detail: [{ msg: ' ' }, null, { msg: '草稿已被他人处理' }] }, 409),
      '草稿已被他人处理',
      409,
    ],
    ['a padded detail text', json({ detail: '  草稿不存在 ' }, 404), '草稿不存在', 404],
    ['data false on 200', json({ data: false }), '忽略草稿失败（200）', 200],
    ['a 404 without text', json('<html>', 404), '草稿已过期或已被处理，无法忽略', 404],
    ['another status', json({ detail: ' ' }, 503), '忽略草稿失败（503）', 503],
    ['a thrown request', () => Promise.reject(new Error('x')), '网络异常，请稍后重试', 0],
  ])('an ignore failing with %s', async (_name, failure, text, status) => {
    reply = failure;
    const result = ignorePregenDraft({ registryId: 'r/1', fetchImpl, mockEnv: {} });
    await expect(result).rejects.toMatchObject({ message: text, status });
    expect(calls[0].address).toBe('/ai-api/v1/purchase/pregen/drafts/r%2F1/ignore');
  });

  it.each([
    [400, '该客服号未接入聊天采集或该客户无聊天记录，暂不支持一键取数'],
    [409, '该客户的预生成正在处理中，请稍后在草稿列表查看'],
    [500, '一键取数失败（500）'],
  ])('a manual request answered %s', async (status, text) => {
    reply = json({}, status);
    await expect(
      requestManualPregen({ customerWxId: 'c', fetchImpl, mockEnv: {} }),
    ).rejects.toThrow(text);
  });

  describe('development mock', () => {
    const storage = () => {
      const values = new Map<string, string>([['dorl.purchase.pregen.mock', '1']]);
      return {
        getItem: (key: string) => values.get(key) ?? null,
        setItem: (key: string, value: string) => void values.set(key, value),
      } as Storage;
    };
    afterEach(resetPregenMockForTests);

    it('answers samples, ignores them for the page, cools the manual request', async () => {
      const mockEnv = { localStorage: storage() };
      const list = await fetchPregenDrafts({ mockEnv, includePending: true, now: base });
      expect(list.drafts.map((d) => d.signalRule)).toEqual(['数量+色号', '下单关键词']);
      await ignorePregenDraft({ registryId: list.drafts[0].registryId, mockEnv });
      expect((await fetchPregenDrafts({ mockEnv, now: base })).count).toBe(0);
      const first = await requestManualPregen({ customerWxId: 'c', mockEnv, now: base });
      expect(first).toMatchObject({ confirmRequired: false, status: 'pending_generation' });
      const again = await requestManualPregen({ customerWxId: 'c', mockEnv, now: base + 1 });
      expect(again).toMatchObject({ confirmRequired: true, lastGeneratedAt: base });
      mockEnv.localStorage.setItem('dorl.purchase.pregen.mock.error', 'erp_unmapped');
      await expect(requestManualPregen({ customerWxId: 'c', mockEnv })).rejects.toMatchObject({
        status: 422,
        message: '该客户尚未映射 ERP 档案，无法预生成',
      });
      expect(calls).toEqual([]);
    });
  });
});

describe('poller', () => {
  let clock: number;
  let fetches: boolean[];
  let answer: () => Promise<PregenList>;
  let visibility: EventTarget & { visibilityState: DocumentVisibilityState };
  const user = { uid: '7', token: 'tok' };
  const list = (drafts: PregenDraft[], enabled = true): PregenList => ({
    drafts,
    count: drafts.length,
    enabled,
  });

  beforeEach(() => {
    vi.useFakeTimers();
    resetPregenCacheForTests();
    clock = base;
    fetches = [];
    answer = async () => list([draft({ registry_id: 'a', session_id: 'sa' })]);
    visibility = Object.assign(new EventTarget(), { visibilityState: 'visible' as const });
  });
  afterEach(() => vi.useRealTimers());

  const poller = (includePending = false, readUser = () => user) =>
    createPregenDraftPoller({
      includePending,
      now: () => clock,
      readUser,
      fetchDrafts: (_headers, pending) => {
        fetches.push(pending);
        return answer();
      },
      visibility,
    });
  const advance = async (ms: number) => {
    clock += ms;
    await vi.advanceTimersByTimeAsync(ms);
  };
  const service = { wxId: 'wx1' };

  it('shares the throttle across pollers, but a plain refresh always requests', async () => {
    const first = poller();
    first.update({ serviceInfo: service, active: true });
    await advance(0);
    expect(first.getSnapshot()).toMatchObject({ count: 1, enabled: true });
    const second = poller();
    second.update({ serviceInfo: service, active: true });
    await second.refresh({ throttled: true });
    expect(fetches).toHaveLength(1);
    expect(second.getSnapshot().count).toBe(1);
    await second.refresh();
    expect(fetches).toHaveLength(2);
  });

  it('requests again after a failure and shows loud failures only', async () => {
    const p = poller();
    answer = () => Promise.reject(new Error('拉不到'));
    p.update({ serviceInfo: service, active: true });
    await advance(0);
    expect(p.getSnapshot().error).toBeNull();
    await p.refresh({ throttled: true });
    expect(p.getSnapshot().error).toBe('拉不到');
    expect(fetches).toHaveLength(2);
  });

  it('polls every 2 s while a choice generates, else at its period; never disabled', async () => {
    answer = async () => list([draft({ status: 'selection_generating' })]);
    const p = poller(true);
    p.update({ serviceInfo: service, active: true, pollIntervalMs: 60_000 });
    await advance(0);
    await advance(6_000);
    expect(fetches).toHaveLength(4);
    answer = async () => list([draft({})]);
    await advance(2_000);
    const settled = fetches.length;
    await advance(59_000);
    expect(fetches).toHaveLength(settled);
    await advance(1_000);
    expect(fetches).toHaveLength(settled + 1);
    p.update({ serviceInfo: service, active: false });
    expect(p.getSnapshot().count).toBe(0);
    await advance(600_000);
    expect(fetches).toHaveLength(settled + 1);

    resetPregenCacheForTests();
    fetches = [];
    answer = async () => list([], false);
    const disabled = poller();
    disabled.update({ serviceInfo: service, active: true });
    await advance(600_000);
    visibility.dispatchEvent(new Event('visibilitychange'));
    expect(fetches).toHaveLength(1);
  });

  it('keeps a dismissed draft hidden in later answers, also with pending ones', async () => {
    const p = poller();
    p.update({ serviceInfo: service, active: true });
    await advance(0);
    p.dismissDraft(p.getSnapshot().drafts[0]);
    expect(p.getSnapshot().count).toBe(0);
    await p.refresh();
    expect(p.getSnapshot().count).toBe(0);
    const pending = poller(true);
    pending.update({ serviceInfo: service, active: true });
    await advance(0);
    expect(pending.getSnapshot().drafts).toEqual([]);
  });

  // Another chat of the account may show the draft already, and an ignore may be answered after
  // the logout.
  it('hides a dismissed draft at once from every poller of its account, logged in or not', async () => {
    let loggedIn = true;
    const shown = [poller(), poller(true), poller()];
    const services = [service, service, { wxId: 'wx2' }];
    shown.forEach((p, i) => p.update({ serviceInfo: services[i], active: true }));
    await advance(0);
    const dismissing = poller(false, () => (loggedIn ? user : { uid: '', token: '' }));
    dismissing.update({ serviceInfo: service, active: false });
    loggedIn = false;
    dismissing.dismissDraft(shown[0].getSnapshot().drafts[0]);
    expect(shown.map((p) => p.getSnapshot().count)).toEqual([0, 0, 1]);
  });

  // A list another chat of the account read a moment ago is shown at once as the poller starts.
  it('keeps one timer and one listener however it starts, and none once hidden or ended', async () => {
    const live = new Set<number>();
    let next = 0;
    let listening = 0;
    const counted = Object.assign(visibility, {
      addEventListener: () => void (listening += 1),
      removeEventListener: () => void (listening -= 1),
    });
    const countedPoller = () =>
      createPregenDraftPoller({
        now: () => clock,
        readUser: () => user,
        fetchDrafts: () => {
          fetches.push(false);
          return answer();
        },
        setInterval: () => (live.add((next += 1)), next),
        clearInterval: (handle) => void live.delete(handle as number),
        visibility: counted,
      });
    const first = countedPoller();
    first.update({ serviceInfo: service, active: true });
    await advance(0);
    first.end();
    const second = countedPoller();
    second.update({ serviceInfo: service, active: true });
    await advance(0);
    expect([live.size, listening]).toEqual([1, 1]);
    second.update({ serviceInfo: service, active: false });
    expect([live.size, listening]).toEqual([0, 0]);
    second.update({ serviceInfo: service, active: true });
    second.end();
    expect([live.size, listening]).toEqual([0, 0]);
  });

  it('reports a missing login on a loud refresh and requests nothing', async () => {
    const p = poller(false, () => ({ uid: '', token: '' }));
    p.update({ serviceInfo: service, active: true });
    await p.refresh();
    expect(p.getSnapshot().error).toBe('登录态缺失，无法拉取草稿');
    expect(fetches).toEqual([]);
  });
});
