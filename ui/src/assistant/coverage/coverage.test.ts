import { describe, expect, it, vi } from 'vitest';
import { countBadgeText, coverageView, localTimeText, type CoverageKey } from './coverageView';
import { readLocalChatRecent, type LocalChatResult } from './localChat';
import { nonTextCounts } from './nonText';

const local = (extra: Partial<LocalChatResult>): LocalChatResult => ({
  ok: true,
  count: 12,
  window_days: 7,
  limit: 200,
  ...extra,
});
const itemOf = (view: ReturnType<typeof coverageView>, key: CoverageKey) =>
  view.items.find((entry) => entry.key === key)!;

describe('readLocalChatRecent', () => {
  it('asks for the most messages the command allows and keeps no message text', async () => {
    const invokeImpl = vi.fn(async () => ({
      ok: true,
      count: 2,
      fetched_at: 1715000000,
      window_days: 7,
      messages: [{ text: '私密内容' }, { text: '另一条' }],
    }));
    const result = await readLocalChatRecent({ csWxId: ' me ', customerWxId: 'c', invokeImpl });
    expect(invokeImpl).toHaveBeenCalledWith('local_chat_recent', {
      account: 'me',
      peer: 'c',
      days: 7,
      limit: 200,
    });
    expect(result).toMatchObject({ ok: true, count: 2, window_days: 7 });
    expect(JSON.stringify(result)).not.toContain('私密内容');
  });

  it.each([
    ['blank ids', { csWxId: ' ', customerWxId: 'c' }, async () => ({}), 'missing_wxid'],
    [
      'a refused invocation',
      { csWxId: 'me', customerWxId: 'c' },
      async () => Promise.reject(new Error('x')),
      'ipc_unavailable',
    ],
    ['a text answer', { csWxId: 'me', customerWxId: 'c' }, async () => 'ok', 'empty_response'],
  ])('answers a failure for %s', async (_, ids, invoke, error) => {
    const invokeImpl = vi.fn(invoke);
    const result = await readLocalChatRecent({ ...ids, invokeImpl });
    expect(result).toMatchObject({ ok: false, error, count: 0, window_days: 7 });
    if (error === 'missing_wxid') expect(invokeImpl).not.toHaveBeenCalled();
  });

  it('hands on a failure answer of the shell as it came', async () => {
    const result = await readLocalChatRecent({
      csWxId: 'me',
      customerWxId: 'c',
      invokeImpl: async () => ({ ok: false, error: 'busy' }),
    });
    expect(result).toMatchObject({ ok: false, error: 'busy', count: null });
  });
});

describe('coverageView: the workstation chat', () => {
  it.each([
    [
      'a local read',
      local({}),
      {},
      { statusLabel: '尚未真实验证', count: 12, asOf: '2024-05-06 20:53' },
      '近 7 天已采集 12 条（独立统计，不与手机历史采集相加）；已接入但尚未做真实验证，覆盖条数不等于已核验',
      '（12条）',
    ],
    [
      'a local read at the limit',
      local({ count: 200 }),
      {},
      { count: 200, countAtLeast: true },
      '近 7 天已采集 至少 200 条（独立统计，不与手机历史采集相加）；已接入但尚未做真实验证，覆盖条数不等于已核验',
      '（至少 200条）',
    ],
    [
      'a local read whose window is no whole number of days',
      local({ window_days: -2.5 }),
      {},
      { count: 12 },
      '近 7 天已采集 12 条（独立统计，不与手机历史采集相加）；已接入但尚未做真实验证，覆盖条数不等于已核验',
      '（12条）',
    ],
    [
      'an empty local read',
      local({ count: 0 }),
      {},
      { statusLabel: '尚未真实验证 · 窗口内无文字或语音消息', count: 0 },
      '近 7 天已采集 0 条（独立统计，不与手机历史采集相加）；已接入但尚未做真实验证，覆盖条数不等于已核验',
      '',
    ],
    [
      'a failed local read',
      local({ ok: false, error: 'busy', count: 0 }),
      {},
      { status: 'unavailable', statusLabel: '不可用', count: null },
      'Windows近期采集暂不可用（来源未取到），不按零处理',
      '',
    ],
    [
      'the backend’s own record',
      local({}),
      { windows_local: { status: 'partial', analyzable_count: 3, as_of: '2024-05-01' } },
      { status: 'partial', count: 3, asOf: '2024-05-01', statusLabel: '尚未真实验证' },
      'Windows近期采集独立展示，不与手机历史采集相加；已接入但尚未做真实验证，覆盖条数不等于已核验',
      '（3条）',
    ],
  ])('%s', (_, localChatState, chat, expected, note, badge) => {
    const view = coverageView({
      brief: { coverage: { chat: { vornik: { status: 'ok', analyzable_count: 40 }, ...chat } } },
      localChatState: { ...localChatState, fetched_at: 1715000000 },
      csWxId: 'me',
    });
    const workstation = itemOf(view, 'chat.windows_local');
    expect(workstation).toMatchObject({ ...expected, note });
    expect(countBadgeText(workstation)).toBe(badge);
    expect(itemOf(view, 'chat.vornik').count).toBe(40);
  });

  it('is unavailable without the work account’s chat id', () => {
    const view = coverageView({ brief: {}, localChatState: local({}), csWxId: '' });
    expect(itemOf(view, 'chat.windows_local')).toMatchObject({
      status: 'unavailable',
      count: null,
      note: '缺少当前工作号识别信息，Windows近期采集暂不可用（不影响其他数据源）',
    });
  });
});

describe('coverageView: sources and notes', () => {
  it('words pictures without text and the scope line', () => {
    const view = coverageView({
      brief: {
        coverage: {
          chat: {
            vornik: {
              status: 'ok',
              analyzable_count: 0,
              non_text: { by_type: { image: 5 } },
            },
          },
        },
      },
      localChatState: null,
      csWxId: 'me',
    });
    expect(view.nonTextNotes.map((note) => note.text)).toEqual([
      '手机历史采集：窗口内无文字或语音消息，另有 5 条图片类消息未纳入文字分析，不代表没有沟通。',
    ]);
    expect(view.scopeText).toBe('沟通覆盖：手机历史 无文字或语音、5条图片未纳入（不代表没有沟通）。');
    expect(itemOf(view, 'chat.vornik').statusLabel).toBe('窗口内无文字或语音消息');
  });

  it('counts system notices apart and names mixed non-text messages', () => {
    const view = coverageView({
      brief: {},
      coverage: {
        chat: {
          status: 'ok',
          count: 8,
          system_notice_count: 2,
          non_text: { by_type: { image: 1, file: 2 }, truncated: true },
        },
      },
      localChatState: null,
      csWxId: 'me',
    });
    expect(view.nonTextNotes[0].text).toBe(
      '手机历史采集：另有 3 条非文本消息未纳入文字分析，计数为下限，不代表没有沟通。',
    );
    expect(view.systemNotes[0].text).toBe('另有系统提示或撤回类记录 2 条，不计为客户消息。');
    expect(view.scopeText).toBe('分析范围：手机历史 可分析8条、3条非文本未纳入、系统/撤回2条不计为客户消息。');
  });

  it('cuts non-text counts to whole numbers and passes over texts and negatives', () => {
    const counts = (nonText: object) => nonTextCounts({ non_text: nonText });
    expect(counts({ by_type: { image: 2.7, file: '3', video: -1, link: 1 } })).toMatchObject({
      real: 3,
      images: 2,
    });
    expect(counts({ by_type: { file: '3' }, count: 4.9 })).toMatchObject({ real: 4, images: 0 });
    expect(counts({ count: -2 })).toMatchObject({ real: null });
  });

  it('sums recharge records in fen, only the succeeded ones when there are any', () => {
    const assets = (items: unknown[], recharge?: unknown) => ({
      brief: { assets: { items, recharge } },
      localChatState: null,
      csWxId: 'me',
    });
    expect(coverageView(assets([{ prepay_money: 10000 }, { prepay_money: '12.5' }])).recharge)
      .toMatchObject({ amountText: '¥112.50', count: 2 });
    const mixed = [
      { status: 2, prepay_money: '1,000' },
      { status: '3', prepay_money: 5000 },
      { status: '2', prepay_money: 'x' },
    ];
    expect(coverageView(assets(mixed)).recharge).toMatchObject({ amountText: '¥10', count: 2 });
    // A given count that is no whole count leaves the records to count.
    const counted = (count: unknown) => coverageView(assets(mixed, { count })).recharge?.count;
    expect([5, -1, 2.5].map(counted)).toEqual([5, 2, 2]);
  });

  it('shows no ERP source for a customer without an ERP record', () => {
    const view = coverageView({
      brief: { finance_data_through: '2025-06-30', assets: { items: [] } },
      localChatState: null,
      csWxId: 'me',
      erpLinked: false,
    });
    for (const key of ['orders', 'level'] as const) {
      expect(itemOf(view, key)).toMatchObject({
        status: 'unavailable',
        statusLabel: '业务档案未关联·不可用',
        note: '业务档案未关联·不可用',
        asOf: '',
      });
    }
    expect([view.recharge, view.financeDataThrough]).toEqual([null, '']);
  });

  it('keeps ERP notes in business words and the finance cut-off apart from the chat', () => {
    const view = coverageView({
      brief: {
        trend: { data_through: '2025-06-30' },
        coverage: {
          orders: { note: 'erp_order_refund 对齐', truncated: true },
          level: { note: 'erp_order 已核', as_of: '2025-06-01' },
          moments: { status: 'empty' },
        },
      },
      localChatState: null,
      csWxId: 'me',
    });
    expect(itemOf(view, 'orders')).toMatchObject({
      asOf: '2025-06-30',
      note: '已支付商品与服务消费、对应成功退款与商品与服务消费净额汇总（数据截至与聊天记录截至分列）',
    });
    expect(itemOf(view, 'level')).toMatchObject({ asOf: '2025-06-01', note: '订单记录 已核' });
    expect(itemOf(view, 'moments')).toMatchObject({
      statusLabel: '暂无采集记录',
      note: '未采集 ≠ 客户没发朋友圈',
    });
    expect(view.truncationNotice).toBe('明细超出可展示范围，未用于计算；金额按汇总口径展示。');
  });

  it('gives a source its standard note when the glossary takes out its note whole', () => {
    const gone = 'source_field=erp_customer_label.years_level';
    const view = coverageView({
      brief: { coverage: { moments: { status: 'empty', note: gone } } },
      localChatState: null,
      csWxId: 'me',
    });
    expect(itemOf(view, 'moments')).toMatchObject({ note: '未采集 ≠ 客户没发朋友圈' });
  });

  it('writes an epoch time as a local time', () => {
    expect([localTimeText(1715000000), localTimeText(1715000000000), localTimeText(' x ')]).toEqual(
      ['2024-05-06 20:53', '2024-05-06 20:53', 'x'],
    );
  });
});
