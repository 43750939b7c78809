// The customer assistant's exact texts.
import type { CanonicalKey } from './judge/copyKeys';

export const cannotJudgeTexts: Record<CanonicalKey, string> = {
  unknown_status: '该客户有退款暂未核对清楚，因此本期变化暂不能判断。',
  refund_not_reconciled: '退款未对清，本期不可判断。',
  orphan: '系统未能核对该客户部分退款的来源，本期变化暂不能判断；来源与期间见依据。',
  payment_time_missing: '有已支付订单缺少支付时间，无法归入本期比较，本期变化暂不能判断。',
  source_unavailable: '本次有一类来源未取到，本期变化暂不能判断。',
  classification_gap: '有订单的交易性质未核清，本期消费金额暂不能确认。',
  detail_truncated: '明细超出可展示范围，未用于计算；金额按汇总口径展示。',
  no_comparable_base: '上年同期缺少已支付消费基数，本期变化暂不能判断。',
};

export const missingSourceTexts = {
  orders: '订单来源未取到',
  refunds: '退款来源未取到',
  chat: '聊天来源未取到',
  moments: '朋友圈来源未取到',
} as const;

export const exclusionTexts = {
  fullReturn: (c: number) => `另有 ${c} 笔整单退已从消费总额排除，不影响本期判断。`,
  nonConsumption: (a: number) => `另有 ${a} 笔非消费类退款不计入商品与服务消费，不影响本期判断。`,
  unsuccessful: (l: number) => `另有 ${l} 笔退款未成功不作扣减，不影响本期判断。`,
  excludedOrders: (v: number) => `另有 ${v} 笔非客户消费订单未纳入统计，不影响本期判断。`,
  noEffect: '不影响本期判断',
  noEffectTail: '，不影响本期判断。',
};

export const texts = {
  pending: '待核实',
  duplicate: '疑似重复',
  duplicateCount: (n: number) => `疑似重复（${n} 条）`,
  evidence: {
    fact: '事实',
    inference: '推断',
    unverified: '待核实',
    suggestion: '建议',
    quote: (quote: string) => `原文摘录：“${quote}”`,
    source: '来源：',
    time: '时间：',
    reason: '原因：',
  },
};

export const trendTexts = {
  defaultSource: '商品与服务消费订单汇总',
  orderCount: (n: number) => `${n} 单`,
  notLinkedDelta: '未能判断（业务档案未关联）',
  notLinked: '业务档案未关联·不可用',
  cannotJudge: (text: string) => `未能判断（${text}）`,
  unavailablePeriod: '暂不可用',
  lastHeader: '上年同期',
  thisHeader: '本年同期',
  unlinkedScopeRule: '纯充值、预收、余额流转留在「资料与资产」储值资产，不计入消费降幅。',
  scopeRule: '含余额支付的真实购买（只计一次）；纯充值、预收不计入（储值不计入消费降幅）。',
  comparablePeriod: (range: string, compared: string) => `可比期间：${range}（对比 ${compared}）`,
  periodRangeJoin: ' 至 ',
  samePeriod: '同期可比区间',
  standardBasis:
    '来源：商品与服务消费订单汇总（实际已支付商品/服务购买扣减对应成功退款；含余额支付的真实购买且只计一次，纯充值与预收不计入）',
  valueSummary: (gross: string, refund: string, net: string) =>
    `已支付商品与服务消费 ${gross}、对应成功退款 ${refund}、扣减后金额 ${net}`,
  decline: (p: number, last: string, now: string) =>
    `同期商品与服务消费下降：同比下降约 ${p}%（${last} → ${now}）`,
  rise: (p: number, last: string, now: string) =>
    `商品与服务消费净额同比上升约 ${p}%（${last} → ${now}）`,
  flat: (last: string, now: string) => `商品与服务消费净额同比持平（0%，${last} → ${now}）`,
  declineWithoutRatio: (last: string, now: string) => `同期商品与服务消费下降：${last} → ${now}`,
  singlePeriodOrders: (orders: string) => `已支付消费订单 ${orders}`,
  sameOrders: (n: number) => `已支付消费订单数不变（均为 ${n} 单）`,
  orderChange: (last: number, now: number) => `已支付消费订单：${last} 单 → ${now} 单`,
  prepay: (count: number, amount: string) =>
    `含余额支付的真实购买 ${count} 单${amount === '' ? '' : `（${amount}）`}，已计入商品与服务消费一次；纯充值与储值流转不计入`,
  cashRefunds: (lastAmount: string, lastCount: number, amount: string, count: number) =>
    `期内退款流水（独立披露，不重复从原单归属消费净额扣减）：对比期 ${lastAmount}（${lastCount}笔） / 本期 ${amount}（${count}笔）`,
  unmatchedThis: (amount: string) => `本期未决/未对账退款 ¥${amount}（未扣减）`,
  unmatchedLast: (amount: string) => `对比期未决/未对账退款 ¥${amount}（未扣减）`,
  pendingThis: (n: number) => `本期处理中退款 ${n} 笔（未扣减）`,
  unmatched: (amount: string) => `未决/未对账退款 ¥${amount}（未扣减）`,
  refundsOpen: '本期退款尚未对清，相关退款金额未扣减',
  classificationGap: (n: number, amount: string) =>
    `消费性质待核实订单 ${n} 单（${amount}，范围未明前不作降幅百分比判定）`,
  attribution: (n: number, amount: string, unknown: number) =>
    `另有 ${n} 笔 ${amount} 订单无法确认所属期间，未计入以上两列，本期不可比${
      unknown > 0 ? `（其中 ${unknown} 笔金额待核实）` : ''
    }。`,
  scopedLastHeader: '对比同期（仅含期间可确认的订单）',
  scopedThisHeader: '本期同期（仅含期间可确认的订单）',
  compareLabel: '对比同期',
  currentLabel: '本期同期',
  rows: {
    paid_gross_yuan: '已支付商品与服务消费',
    refund_confirmed_yuan: '对应成功退款',
    paid_net_yuan: '商品与服务消费净额（扣减对应成功退款）',
    paid_orders: '已支付消费订单',
  },
  valueRows: {
    paid_gross_yuan: '已支付商品与服务消费',
    refund_confirmed_yuan: '对应成功退款',
    paid_net_yuan: '扣减后金额',
  },
  emptyTitle: '本期变化暂不能判断',
  comparableNote: '两期订单与退款口径一致、数据完整，可以比较。',
  titleRise: '同期净额高于对比期',
  titleFlat: '同期净额与对比期持平',
  titleDecline: '同期商品与服务消费净额下降',
};

export const tierTexts = {
  unlinkedBadge: '业务档案未关联·不可用',
  unlinkedNote: '只引用当前微信已采集内容，订单与等级不可用',
  preparingBadge: '业务档位 准备中',
  preparingNote: '正在读取业务档位与实付汇总',
  ytdReading: '本年累计 读取中',
  priorReading: '去年全年 读取中',
  noRecordBadge: '档位待核实',
  noRecordNote: '缺少原始记录，不能确认当前档位，也不显示为 D0 或零实付',
  ytd: (amount: string) => `本年累计 ¥${amount}`,
  ytdPending: '本年累计 待核实',
  ytdUnavailable: '本年累计 不可用',
  priorPending: '历史档位 待核实',
  noRecordComparability:
    '上一年档位记录缺失，档位不可比；金额同比按两期订单与退款单独核对，不受档位影响。',
  conflictBadge: '档位待核实·来源不一致',
  conflictNote: '业务档位与订单核算的时点不一致，先待核实，不并列两个当前档位',
  priorYear: (year: string, amount: string) => `${year} 全年 ¥${amount}`,
  priorYearPending: (year: string) => `${year} 全年 待核实`,
  priorYearUnavailable: (year: string) => `${year} 全年 不可用`,
  priorYearLabel: '上一年',
  priorYearFull: (year: string) => `${year} 全年`,
  unavailableBadge: '档位不可用',
  unavailableNote: '档位数据暂不可用',
  adjustedBadge: (change: string) => `已确认调整 ${change}`,
  adjustedArrow: ' → ',
  adjustedNote: '工作台有独立确认的等级调整记录，非年内累计推算',
  heldBadge: (grade: string) => `业务档位 ${grade}`,
  heldNote: '按上一年全年与今年累计的较高档保留（ERP 业务档位口径，与商品与服务消费净额不同源）',
};

export const alertTexts = {
  fact: '事实',
  inference: '推断',
  unverified: '待核实',
  disclaimers: {
    level_adjustment: '工作台有独立确认的等级调整记录，非今年累计档位推算。',
    source_conflict: '口径核对前只显示待核实，不并列两个当前等级。',
    other:
      '客观变化事实，不作为严重风险或流失判定；ERP 业务档位与商品与服务消费净额不同源，不互判冲突。',
  },
  netLine: (last: string, now: string) =>
    `商品与服务消费净额（扣减对应成功退款）：${last} → ${now}`,
  summaryJoin: ' · ',
  unsettled: '退款未对清，本期不可判断',
  summaryFallback: '存在同期商品与服务消费客观变化，请查看分析与依据。',
  standardTitle: '同期商品与服务消费下降',
  oldTitleWords: '已支付实付下降',
  spendingWords: '商品与服务消费',
  suggestedNext: '先结合商品与服务消费记录及近期沟通核实原因，不直接按客户流失处理。',
  asOf: (asOf: string) => `数据截至 ${asOf}`,
  generatedAt: (at: string) => `（提醒生成于 ${at}）`,
  snapshot: ' · 历史快照，以当前数据截至为准',
};
