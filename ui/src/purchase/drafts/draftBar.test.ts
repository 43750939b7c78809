import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetPregenCacheForTests } from '../../cards/pregen/pregenCache';
import { fakeBackend, fakeTimerOptions, flush, signIn } from '../testkit';
import { createDraftBarStore } from './draftBarStore';

const pregen = '/ai-api/v1/purchase/pregen';
const now = 1_700_000_000_000;
const draft = (id: string, extra: object = {}) => ({
  registry_id: id,
  session_id: `S-${id}`,
  customer_wx_id: 'cust',
  status: 'generated',
  signal_summary: '复购信号',
  expires_at: new Date(now + 3_600_000).toISOString(),
  ...extra,
});

beforeEach(() => {
  vi.useFakeTimers(fakeTimerOptions as never);
  vi.setSystemTime(now);
  localStorage.clear();
  signIn();
  resetPregenCacheForTests();
});
afterEach(() => vi.useRealTimers());

function makeBar(
  routes: Parameters<typeof fakeBackend>[0] = {},
  openDraft: (sessionId: string) => Promise<void> = async () => {},
) {
  const backend = fakeBackend({
    [`GET ${pregen}/drafts`]: () => ({
      json: { enabled: true, drafts: [draft('R1'), draft('R2', { customer_wx_id: 'other' })] },
    }),
    ...routes,
  });
  const notices: [string, string][] = [];
  const opened: string[] = [];
  const reports: unknown[] = [];
  const bar = createDraftBarStore({
    fetchImpl: backend.fetchImpl,
    now: () => Date.now(),
    timers: {
      setTimeout: (run, ms) => setTimeout(run, ms),
      clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    },
    notify: (kind, text) => notices.push([kind, text]),
    openDraft: async (item) => {
      opened.push(item.sessionId);
      await openDraft(item.sessionId);
    },
    report: (fields) => reports.push(fields),
  });
  bar.setContext({
    service: { wxId: 'svc', wxUin: '99' },
    customerWxId: 'cust',
    erpCustomerId: '42',
  });
  return { backend, bar, notices, opened, reports };
}

describe('the draft bar', () => {
  it('keeps the customer’s drafts and enters one for review', async () => {
    const { bar, opened, reports } = makeBar();
    await flush();
    expect(bar.getSnapshot()).toMatchObject({ enabled: true });
    expect(bar.getSnapshot().drafts.map((item) => item.registryId)).toEqual(['R1']);
    await bar.enter(bar.getSnapshot().drafts[0], 'bar');
    expect(opened).toEqual(['S-R1']);
    expect(reports).toEqual([
      { action_type: 'draft_review_open', payload: { trigger: 'list', sub_source: 'bar' } },
    ]);
  });

  it('refuses an expired draft', async () => {
    const { bar, notices, opened } = makeBar();
    await flush();
    const [item] = bar.getSnapshot().drafts;
    await bar.enter({ ...item, expiresAt: now - 1 }, 'bar');
    expect(opened).toEqual([]);
    expect(notices).toContainEqual(['warning', '草稿状态已变化，请稍后重试']);
  });

  it('asks before regenerating within a day, and refreshes after a request twice', async () => {
    const answers = [
      { json: { confirm_required: true, last_generated_at: '2023-11-14T20:00:00+08:00' } },
      { json: {} },
    ];
    const { backend, bar, notices } = makeBar({
      [`POST ${pregen}/manual`]: () => answers.shift()!,
    });
    await flush();
    await bar.generate(false);
    expect(bar.getSnapshot().manualNotice).toEqual({
      type: 'cooldown',
      text: '24 小时内已生成过草稿（上次 11/14 20:00）',
    });
    const lists = () => backend.calls.filter((call) => call.path === `${pregen}/drafts`).length;
    const before = lists();
    await bar.generate(true);
    expect(notices).toContainEqual(['success', '已触发预生成，生成完成后将出现在待确认草稿列表']);
    await flush();
    expect(lists()).toBe(before + 1);
    await vi.advanceTimersByTimeAsync(60000);
    await flush();
    expect(lists()).toBe(before + 2);
  });

  it.each([
    [200, true, ['success', '草稿已忽略']],
    [404, true, ['info', '该草稿已处理，已移除提示']],
    [500, false, ['error', expect.any(String)]],
  ])('ignores a draft answered %i', async (status, gone, notice) => {
    const { bar, notices } = makeBar({
      [`POST ${pregen}/drafts/R1/ignore`]: () => ({ status, json: {} }),
    });
    await flush();
    expect(await bar.ignore(bar.getSnapshot().drafts[0])).toBe(gone);
    expect(notices).toContainEqual(notice);
    expect(bar.getSnapshot().drafts.length).toBe(gone ? 0 : 1);
  });

  it('says once why a draft without its registry id is not ignored, and asks nothing', async () => {
    const { backend, bar, notices } = makeBar();
    await flush();
    const [item] = bar.getSnapshot().drafts;
    expect(await bar.ignore({ ...item, registryId: '' })).toBe(false);
    expect(notices).toEqual([['error', '草稿 ID 缺失']]);
    expect(backend.calls.filter((call) => call.path.includes('/ignore'))).toEqual([]);
  });

  // An ignore landing while its draft is being entered would leave the ignored draft open.
  it('takes one draft action at a time: no ignore while an entry runs, no entry while an ignore is out', async () => {
    const releases: Record<string, () => void> = {};
    const held = (name: string) => new Promise<void>((resolve) => (releases[name] = resolve));
    const { backend, bar, opened } = makeBar(
      { [`POST ${pregen}/drafts/R1/ignore`]: async () => (await held('ignore'), { json: {} }) },
      () => held('entry'),
    );
    await flush();
    const [item] = bar.getSnapshot().drafts;
    const entry = bar.enter(item, 'bar');
    const refused = bar.ignore(item);
    await flush();
    expect(backend.calls.filter((call) => call.path.includes('/ignore'))).toEqual([]);
    releases.entry();
    await entry;
    expect(await refused).toBe(false);
    const ignoring = bar.ignore(item);
    await flush();
    void bar.enter(item, 'bar');
    await flush();
    expect(opened).toEqual(['S-R1']);
    releases.ignore();
    expect(await ignoring).toBe(true);
  });
});

describe('the drafts of a hidden chat', () => {
  it('are not polled until the chat is shown again, and then come back', async () => {
    const { backend, bar } = makeBar();
    await flush();
    const polls = () => backend.calls.filter((call) => call.path === `${pregen}/drafts`).length;
    const before = polls();
    bar.hide();
    await vi.advanceTimersByTimeAsync(3 * 300_000);
    expect(polls()).toBe(before);
    bar.setContext({ service: { wxId: 'svc', wxUin: '99' }, customerWxId: 'cust', erpCustomerId: '42' });
    await flush();
    expect(polls()).toBe(before + 1);
    expect(bar.getSnapshot().drafts.map((item) => item.registryId)).toEqual(['R1']);
  });
});
