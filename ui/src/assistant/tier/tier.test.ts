import { describe, expect, it } from 'vitest';
import { alertAsOfText, alertItems, markAlertsRead, type AlertItem } from './alerts';
import { higherTier, tierView } from './tierView';

const levelBrief = (level: Record<string, unknown>) => ({ level });

describe('tierView', () => {
  it.each([
    [{ status: 'ok', current: { held_level: 'B1' }, prior_full_year: { level: 'A2' } }, '业务档位 A2'],
    [{ status: 'ok', current: { level: 'A' }, prior_full_year: { level: 'B' } }, '业务档位 A'],
    [{ status: 'ok', current: { level: 'X9' }, prior_full_year: { level: 'S' } }, '业务档位 X9'],
    [{ status: 'ok', current: {} }, '业务档位 待核实'],
    [{ status: 'ok', current: { level: 'B', adjusted_from: 'C' } }, '已确认调整 C → B'],
    [{ status: 'ok', current: { level_basis: 'confirmed_adjustment' } }, '已确认调整 待核实'],
    [{ status: 'conflict' }, '档位待核实·来源不一致'],
    [{}, '档位不可用'],
  ])('%j shows %s', (level, badge) => {
    expect(tierView(levelBrief(level), true).badgeText).toBe(badge);
  });

  it('never shows D0 or a zero for a missing record, and keeps its note unchanged', () => {
    const view = tierView(
      levelBrief({
        status: 'no_record',
        note: 'erp_customer_label 缺失',
        current: { level: 'D0', paid_yuan_ytd: null },
        prior_full_year: { level: 'D0', paid_yuan: 0 },
      }),
      true,
    );
    expect(view).toMatchObject({
      badgeText: '档位待核实',
      basisNote: 'erp_customer_label 缺失',
      ytdText: '本年累计 待核实',
      priorYearText: '历史档位 待核实',
      tone: 'warning',
    });
    expect(JSON.stringify(view)).not.toMatch(/D0|¥0/);
  });

  it('replaces a held note that speaks in field names and writes the prior year', () => {
    const view = tierView(
      levelBrief({
        status: 'ok',
        note: 'source_field=erp_customer_label.years_level',
        current: { level: 'B', year: 2025, paid_yuan_ytd: 12000 },
        prior_full_year: { level: 'A', paid_yuan: 56000.5 },
      }),
      true,
    );
    expect(view.basisNote).toBe(
      '按上一年全年与今年累计的较高档保留（ERP 业务档位口径，与商品与服务消费净额不同源）',
    );
    expect([view.badgeText, view.ytdText, view.priorYearText]).toEqual([
      '业务档位 A',
      '本年累计 ¥12,000',
      '2024 全年 A ¥56,000.50',
    ]);
    expect([view.status, view.basis]).toEqual(['ok', 'held_max_prior_year_and_ytd']);
  });

  it.each([
    [false, { level: { status: 'ok' } }, '业务档案未关联·不可用', 'muted'],
    [true, {}, '业务档位 准备中', 'normal'],
  ])('linked %s, brief %j', (linked, brief, badge, tone) => {
    expect(tierView(brief, linked)).toMatchObject({ badgeText: badge, tone });
  });

  it('ranks only grades it knows', () => {
    expect(higherTier(' ', ' b2 ')).toBe('b2');
    expect(higherTier('', '')).toBe('待核实');
  });
});

describe('alertItems', () => {
  const alert = (extra: Record<string, unknown>) => ({ kind: 'period_decline', ...extra });

  it('reads an alert unread again when its evidence changed', () => {
    const brief = {
      alerts: [
        alert({ alert_key: 'a', evidence_fingerprint: 'f2' }),
        alert({ alert_key: 'b', evidence_fingerprint: 'f1' }),
        alert({ alert_key: 'c', read: true }),
        alert({ alert_key: 'a', title: 'second a' }),
        alert({ id: ' ' }),
      ],
    };
    const record = {
      a: { read: true, fingerprint: 'f1' },
      b: { read: true, fingerprint: 'f1' },
    };
    const items = alertItems(brief, record, true);
    expect(items.map((item) => [item.key, item.read])).toEqual([
      ['a', false],
      ['b', true],
      ['c', true],
      ['alert_4', false],
    ]);
  });

  it('titles, summarises and words the alert by its kind', () => {
    const brief = {
      finance_data_through: '2025-06-30',
      trend: {
        comparability: 'complete',
        delta_ratio: -0.2,
        last_year: { paid_net_yuan: 1000 },
        this_year: { paid_net_yuan: 800 },
      },
      alerts: [
        alert({ title: '已支付实付下降', summary: '近期下单减少；另有 2 笔整单退已排除。' }),
        { kind: 'source_conflict', title: 'erp_order 口径待核' },
      ],
    };
    const [decline, conflict] = alertItems(brief, {}, true);
    expect(decline.title).toBe('同期商品与服务消费下降');
    expect(decline.summary).toBe(
      '近期下单减少 · 商品与服务消费净额（扣减对应成功退款）：¥1,000 → ¥800',
    );
    expect(decline.asOf).toBe('2025-06-30');
    expect(decline.disclaimer).toContain('不作为严重风险或流失判定');
    expect(conflict.title).toBe('订单记录 口径待核');
    expect(conflict.summary).toBe('存在同期商品与服务消费客观变化，请查看分析与依据。');
    expect(conflict.disclaimer).toBe('口径核对前只显示待核实，不并列两个当前等级。');
  });

  it.each([
    ['its own words', { suggested_next: 'erp_order 先核对' }, '订单记录 先核对'],
    ['the standard step for none', {}, '先结合商品与服务消费记录及近期沟通核实原因，不直接按客户流失处理。'],
    [
      'the standard step for words the glossary takes out whole',
      { suggested_next: 'source_field=erp_customer_label.years_level' },
      '先结合商品与服务消费记录及近期沟通核实原因，不直接按客户流失处理。',
    ],
  ])('suggests %s as the next step', (_name, extra, next) => {
    const [item] = alertItems({ alerts: [alert({ alert_key: 'a', ...extra })] }, {}, true);
    expect(item.suggestedNext).toBe(next);
  });

  it('keeps the trend basis when the alert basis is words the glossary takes out whole', () => {
    const trend = { comparability: 'complete', basis: 'paid_net_yuan' };
    const basisOf = (extra: Record<string, unknown>) =>
      alertItems({ trend, alerts: [alert({ alert_key: 'a', ...extra })] }, {}, true)[0].basisText;
    expect(basisOf({})).not.toBe('');
    expect(basisOf({ basis: 'source_field=erp_customer_label.years_level' })).toBe(basisOf({}));
  });

  it('gives no alerts for a customer without an ERP record', () => {
    expect(alertItems({ alerts: [alert({ alert_key: 'a' })] }, {}, false)).toEqual([]);
  });
});

describe('markAlertsRead and alertAsOfText', () => {
  it('records read alerts and the selected one', () => {
    const raw = [
      { alertKey: 'a', read: true, evidenceFingerprint: 'f1' },
      { id: 'b', evidence_fingerprint: 'f2' },
      { id: 'c' },
    ];
    expect(markAlertsRead({ z: { read: true, fingerprint: '' } }, raw, 'b')).toEqual({
      z: { read: true, fingerprint: '' },
      a: { read: true, fingerprint: 'f1' },
      b: { read: true, fingerprint: 'f2' },
    });
    expect(markAlertsRead({}, [], 'x')).toEqual({ x: { read: true, fingerprint: '' } });
  });

  it('keeps alerts keyed by words naming built-ins unread until opened, and read after', () => {
    const words = ['constructor', 'toString', 'valueOf', 'hasOwnProperty', '__proto__'];
    const brief = JSON.parse(
      JSON.stringify({ alerts: words.map((word) => ({ alert_key: word, summary: word })) }),
    );
    const readOf = (record: ReturnType<typeof markAlertsRead>) =>
      alertItems(brief, record, true).map((item) => item.read);
    expect(readOf(markAlertsRead({}, brief.alerts))).toEqual(words.map(() => false));
    // Each opened in turn, with a brief reloaded in between.
    const opened = words.reduce(
      (record, word) => markAlertsRead(markAlertsRead(record, brief.alerts, word), brief.alerts),
      markAlertsRead({}, brief.alerts),
    );
    expect(readOf(opened)).toEqual(words.map(() => true));
  });

  it.each([
    ['', '', ''],
    ['2025-06-30', '', '数据截至 2025-06-30'],
    ['2025-06-30', '2025-06-30', '数据截至 2025-06-30'],
    ['2025-05-31', '2025-06-30', '数据截至 2025-05-31（提醒生成于 2025-06-01） · 历史快照，以当前数据截至为准'],
  ])('as of %s against %s', (asOf, current, text) => {
    const item = { asOf, generatedAt: '2025-06-01' } as AlertItem;
    expect(alertAsOfText(item, current)).toBe(text);
  });
});
