import { describe, expect, it } from 'vitest';
import { cannotJudgeTexts } from '../texts';
import { periodTotals } from './periodTotals';
import { trendView } from './trendView';

const complete = (extra: Record<string, unknown> = {}) => ({
  comparability: 'complete',
  last_year: { paid_net_yuan: 1000, paid_orders: 4 },
  this_year: { paid_net_yuan: 800, paid_orders: 4 },
  ...extra,
});

describe('trendView delta', () => {
  it.each([
    [
      'a net fall to zero',
      complete({ this_year: { paid_net_yuan: 0 } }),
      '同期商品与服务消费下降：同比下降约 100%（¥1,000 → ¥0）',
      true,
    ],
    ['a ratio', complete({ delta_ratio: -0.234 }), '同期商品与服务消费下降：同比下降约 23%（¥1,000 → ¥800）', true],
    ['a rise', complete({ delta_ratio: 0.126 }), '商品与服务消费净额同比上升约 13%（¥1,000 → ¥800）', true],
    ['a text', complete({ decline_ratio: '-0.2' }), '同期商品与服务消费下降：同比下降约 20%（¥1,000 → ¥800）', true],
    ['a half', complete({ delta_ratio: 0.145 }), '商品与服务消费净额同比上升约 15%（¥1,000 → ¥800）', true],
    ['no change', complete({ delta_ratio: 0 }), '商品与服务消费净额同比持平（0%，¥1,000 → ¥800）', true],
    ['no ratio', complete({ direction: 'decline' }), '同期商品与服务消费下降：¥1,000 → ¥800', false],
    ['no ratio, no direction', complete(), `未能判断（${cannotJudgeTexts.unknown_status}）`, false],
    [
      'incomplete periods with a ratio',
      complete({ comparability: 'partial', delta_ratio: -0.5 }),
      `未能判断（${cannotJudgeTexts.unknown_status}）`,
      false,
    ],
    [
      'unreconciled refunds with a ratio',
      {
        last_year: { paid_net_yuan: 1 },
        this_year: { paid_net_yuan: 0, refund_reconciled: false },
        delta_ratio: -1,
      },
      `未能判断（${cannotJudgeTexts.unknown_status}）`,
      false,
    ],
  ])('%s', (_, trend, deltaText, deterministic) => {
    const view = trendView(trend);
    expect(view.deltaText).toBe(deltaText);
    expect(view.hasDeterministicDelta).toBe(deterministic);
  });

  it('states no change while a refund is open, only this period’s values', () => {
    const view = trendView(
      complete({
        delta_ratio: -0.3,
        this_year: {
          paid_gross_yuan: 900,
          refund_confirmed_yuan: 100,
          paid_net_yuan: 800,
          unmatched_refund_yuan: 50,
        },
      }),
    );
    expect(view.singlePeriodValues).toBe(true);
    expect(view.deltaText).toBe('退款未对清，本期不可判断。');
    expect(view.valueSummaryText).toBe('已支付商品与服务消费 ¥900、对应成功退款 ¥100、扣减后金额 ¥800');
    expect(view.unmatchedRefundWarning).toBe('本期未决/未对账退款 ¥50（未扣减）');
    expect(JSON.stringify(view)).not.toContain('%');
  });

  it('shows a zero as pending while a classification gap is open', () => {
    const view = trendView(
      complete({
        classification: { classification_gap: { count: 2, amount_yuan: 300 } },
        this_year: { paid_net_yuan: 0, paid_gross_yuan: 0, paid_orders: 0 },
      }),
    );
    expect(view.rows.find((row) => row.key === 'paid_net_yuan')?.current).toBe('待核实');
    expect(view.deltaText).toBe(`未能判断（${cannotJudgeTexts.classification_gap}）`);
    expect(view.unmatchedRefundWarning).toBe(
      '消费性质待核实订单 2 单（¥300，范围未明前不作降幅百分比判定）',
    );
    expect(JSON.stringify(view)).not.toContain('¥0');
  });

  it('analyses nothing for a customer without an ERP record', () => {
    const view = trendView(complete({ delta_ratio: -0.5 }), false);
    expect(view).toMatchObject({
      available: false,
      deltaText: '未能判断（业务档案未关联）',
      rows: [],
      thisYear: null,
    });
  });

  it('words an unavailable trend by its reason and the missing source', () => {
    const view = trendView({ status: 'unavailable' }, true, { orders: { status: 'unavailable' } });
    expect(view.available).toBe(false);
    expect(view.deltaText).toBe(`未能判断（${cannotJudgeTexts.source_unavailable}（订单来源未取到））`);
    expect(view.periodText).toBe('暂不可用');
  });
});

describe('trendView texts', () => {
  it.each([
    [{ this_year: { paid_orders: 4 }, last_year: { paid_orders: 4 } }, '已支付消费订单数不变（均为 4 单）'],
    [{ this_year: { paid_orders: 3 }, last_year: { paid_orders: 5 } }, '已支付消费订单：5 单 → 3 单'],
    [{ this_year: { paid_orders: 3 } }, ''],
    [{ this_year: { paid_orders: 2.5 }, last_year: { paid_orders: -1 } }, ''],
    [
      { this_year: { paid_orders: 3, pending_refund_yuan: 5 }, last_year: { paid_orders: 5 } },
      '已支付消费订单 3 单',
    ],
  ])('order comparison of %j', (periods, text) => {
    expect(trendView({ comparability: 'complete', ...periods }).orderComparisonText).toBe(text);
  });

  it('discloses balance purchases, refund flows and unattributed orders', () => {
    const view = trendView({
      prepay_related: { count: 2, amount_yuan: 120 },
      orders_unattributed: { count: 1, amount_yuan: 66, unknown_amount_orders: 1 },
      this_year: { refund_cash_in_period: { count: 1, amount_yuan: 30, pending_count: 2 } },
      last_year: { refund_cash_in_period: { count: 2 } },
      period: {
        from: '2025-01-01',
        to: '2025-06-30',
        compare: 'same_period',
        last_from: '2024-01-01',
        last_to: '2024-06-30',
      },
    });
    expect(view.prepayDisclosure).toBe(
      '含余额支付的真实购买 2 单（¥120），已计入商品与服务消费一次；纯充值与储值流转不计入',
    );
    expect(view.cashRefundDisclosure).toBe(
      '期内退款流水（独立披露，不重复从原单归属消费净额扣减）：对比期 ¥0（2笔） / 本期 ¥30（1笔）',
    );
    expect(view.attributionNotice).toBe(
      '另有 1 笔 ¥66 订单无法确认所属期间，未计入以上两列，本期不可比（其中 1 笔金额待核实）。',
    );
    expect([view.lastHeader, view.currentHeader]).toEqual([
      '对比同期（仅含期间可确认的订单）',
      '本期同期（仅含期间可确认的订单）',
    ]);
    expect(view.periodText).toBe('可比期间：2025-01-01 至 2025-06-30（对比 2024-01-01 至 2024-06-30）');
    expect(view.unmatchedRefundWarning).toBe('本期处理中退款 2 笔（未扣减）');
  });

  it('names no count that is no whole count', () => {
    const view = trendView({
      prepay_related: { count: 2.5, amount_yuan: 120 },
      classification: { classification_gap: { count: 1.5, amount_yuan: 10 } },
      orders_unattributed: { count: 1, amount_yuan: 66, unknown_amount_orders: 0.5 },
      this_year: { refund_cash_in_period: { count: 1.5, amount_yuan: 30, pending_count: 2.5 } },
      last_year: { refund_cash_in_period: { count: 2 } },
    });
    const texts = Object.values(view).filter((value) => typeof value === 'string');
    expect(texts.filter((text) => /\d\.5/.test(text))).toEqual([]);
    expect(view.unmatchedRefundWarning).toBe(
      '本期处理中退款 2 笔（未扣减）；消费性质待核实订单 1 单（¥10，范围未明前不作降幅百分比判定）',
    );
  });

  it('takes the basis without its 另有 clauses, the standard one for the plain words', () => {
    expect(trendView({ basis: 'paid_gross' }).basisText).toContain('来源：商品与服务消费订单汇总');
    expect(trendView({ basis: 'orders_attributed；另有 2 笔整单退已排除。口径一致' }).basisText).toBe(
      '按原单支付期归属；口径一致',
    );
  });
});

describe('periodTotals', () => {
  it('takes a null amount as pending and the applied refund unless refunds are open', () => {
    const refund = { refund_timing: { in_period: { applied_amount_yuan: 40 } } };
    expect(periodTotals({ paid_gross_yuan: null, ...refund }, false)).toMatchObject({
      grossText: '待核实',
      refundConfirmedText: '¥40',
      paidOrdersText: '待核实',
    });
    const open = periodTotals({ ...refund, refund_reconciled: false }, false);
    expect(open.refundConfirmedText).toBe('待核实');
  });
});
