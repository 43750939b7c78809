// The customer assistant's demo briefs: a fresh copy per customer, shaped as the operator's
// assistant backend answers them, with the evidence its answers draw on ("answer", kept out of
// the brief that is sent).

function linkedBrief(orders) {
  const through = '2026-12-12 23:59';
  return {
    identity: { erp_linked: true },
    as_of: '2026-12-13 08:00',
    finance_data_through: through,
    level: {
      status: 'ok',
      current: { year: 2026, paid_yuan_ytd: 12480.5, level: 'A2', held_level: 'A2' },
      prior_full_year: { year: 2025, level: 'A1', paid_yuan: 18620 },
    },
    trend: {
      comparability: 'complete',
      direction: 'decline',
      delta_ratio: -0.234,
      refund_reconciled: true,
      basis: 'paid_minus_confirmed_refund',
      finance_data_through: through,
      period: {
        from: '2026-01-01',
        to: '2026-12-12',
        compare: 'same_period',
        last_from: '2025-01-01',
        last_to: '2025-12-12',
      },
      this_year: {
        paid_gross_yuan: 12980.5,
        refund_confirmed_yuan: 500,
        paid_net_yuan: 12480.5,
        paid_orders: 9,
        refund_reconciled: true,
      },
      last_year: {
        paid_gross_yuan: 16800,
        refund_confirmed_yuan: 500,
        paid_net_yuan: 16300,
        paid_orders: 12,
        refund_reconciled: true,
      },
      prepay_related: { count: 2, amount_yuan: 860 },
    },
    coverage: {
      chat: {
        vornik: {
          status: 'ok',
          as_of: '2026-12-13 09:40',
          window_days: 30,
          analyzable_count: 128,
          non_text: { by_type: { image: 6, file_or_link: 2 }, system_notice_count: 3 },
        },
      },
      moments: { status: 'ok', as_of: '2026-12-12 21:05', count: 14 },
      orders: { status: 'ok' },
      level: { status: 'ok' },
    },
    assets: {
      recharge: { count: 2, amount_yuan: 3000 },
    },
    alerts: [
      {
        alert_key: 'period-decline-2026',
        kind: 'period_decline',
        read: false,
        evidence_fingerprint: 'fp-2026-12-12',
        title: '同期商品与服务消费下降',
        summary: '今年以来的商品与服务消费净额低于去年同期。',
        generated_at: '2026-12-13 08:00',
        facts: [
          {
            kind: '订单',
            text: '今年已支付消费订单 9 单，去年同期 12 单',
            source: 'erp_paid_orders',
            occurred_at: '2026-12-12',
          },
          {
            kind: '聊天',
            text: '11 月起客户咨询次数减少',
            source: 'vornik_current_uin',
            quote: '最近先不囤了，用完再说',
            occurred_at: '2026-11-20',
          },
        ],
        inferences: [{ kind: '推断', text: '囤货周期拉长，复购间隔变大' }],
        unverified: [{ kind: '待核实', text: '是否转向其他渠道购买', unavailable: '聊天中未提及' }],
        suggested_next: '先结合近期订单与沟通核实原因，不直接按客户流失处理。',
      },
    ],
    notes: {
      confirmed: [
        {
          id: 'note-1001',
          text: '偏好周末收货，工作日白天不在家',
          raw_candidate: '周末收货',
          state: 'confirmed',
          confirmed_by: '演示客服',
          confirmed_at: '2026-11-02T06:30:00Z',
          source: 'manual',
        },
      ],
      candidates: [
        {
          id: 'note-2001',
          text: '对玫瑰香型护手霜感兴趣',
          state: 'candidate',
          source: 'ai',
          created_at: '2026-12-10T02:15:00Z',
        },
      ],
      archived: [
        {
          id: 'note-0901',
          text: '收货地址在杭州西湖区',
          state: 'removed',
          note: '客户已搬家',
          confirmed_by: '演示客服',
          confirmed_at: '2026-10-08T03:00:00Z',
          source: 'manual',
        },
      ],
    },
    answer: orderAnswer(orders),
  };
}

// A chat contact the ERP does not know: only the collected chat is there to answer from.
function unlinkedBrief() {
  return {
    identity: { erp_linked: false },
    as_of: '2026-12-13 08:00',
    coverage: {
      chat: { vornik: { status: 'ok', as_of: '2026-12-13 09:10', analyzable_count: 23 } },
      moments: { status: 'empty' },
    },
    alerts: [],
    notes: { confirmed: [], candidates: [], archived: [] },
    answer: {
      fact: {
        kind: '聊天',
        text: '客户上周询问过新品上市时间',
        source: 'vornik_current_uin',
        occurred_at: '2026-12-06',
      },
      inference: { kind: '推断', text: '对新品有兴趣，尚未下单' },
      unverified: { kind: '待核实', text: '是否已在别处购买', unavailable: '没有订单来源' },
      suggestion: { kind: '建议', text: '先完成 ERP 同步，再回顾历史订单' },
    },
  };
}

// The answer about a linked customer's orders, from the latest paid one the ERP lists.
function orderAnswer(orders) {
  const paid = orders.find((order) => order.payTime !== undefined);
  if (!paid) {
    return {
      fact: { kind: '订单', text: '还没有已支付的订单', source: 'erp_order' },
      inference: { kind: '推断', text: '尚未形成购买习惯' },
      unverified: { kind: '待核实', text: '未付款订单是否还要', unavailable: '聊天中未说明' },
      suggestion: { kind: '建议', text: '先跟进未付款的订单' },
    };
  }
  const [goods] = paid.detail.childOrderInfoList[0].productInfoVoList;
  // The shop's calendar day (UTC+8).
  const day = new Date(paid.payTime * 1000 + 8 * 3_600_000).toISOString().slice(0, 10);
  const [, month, date] = day.split('-').map(Number);
  return {
    fact: {
      kind: '订单',
      text: `最近一单是 ${month} 月 ${date} 日的${goods.productName}，实付 ¥${paid.totalMoney}`,
      source: 'erp_order',
      occurred_at: day,
    },
    inference: { kind: '推断', text: `${goods.productName}约每月复购一次` },
    unverified: { kind: '待核实', text: '是否送人', unavailable: '聊天中未说明' },
    suggestion: { kind: '建议', text: `月底前问一句${goods.productName}的余量` },
  };
}

// `customer`: the demo world's record, whose ERP orders the answer speaks of.
export function assistantBriefs(customer) {
  const linked = Boolean(customer.erp);
  const brief = linked ? linkedBrief(customer.erp.orders.product) : unlinkedBrief();
  if (customer.wx_id !== 'wxid_7lxy2024demo' && linked) {
    // The other linked customers: the same shape without a change alert.
    return { ...brief, alerts: [], notes: { confirmed: [], candidates: [], archived: [] } };
  }
  return brief;
}
