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

export const noteTexts = {
  self: '本人',
  sources: { ai: 'AI 咨询归纳', manual: '客服人工补充', none: '内部咨询' },
  manualSource: '人工补充',
  currentOperator: '当前客服',
  justNow: '刚刚',
  defaultSource: '本次咨询',
  labels: {
    confirmed: '已确认',
    corrected: '已纠正',
    candidate: '待确认',
    invalidated: '已失效（过期）',
    removed: '已失效（移除）',
    rejected: '已失效（剔除）',
    unclassified: '状态信息不完整，需复核',
  },
  modified: '客服修改后确认，原候选仍可追溯',
  confirmedAsIs: '与候选原文一致',
  rejected: '本次未采纳，已移入历史，可查原因',
  corrected: '已纠正，原记录仍可追溯',
  restored: '由历史记录恢复为待确认，仍需人工确认后生效',
  actionFailures: {
    note_action_invalid: '该要点操作当前不可用，请刷新后重试',
    note_state_conflict: '这条要点的状态已变化，已为你重新读取',
    note_not_found: '找不到该要点，或它不属于当前客户与工作号',
    other: '要点更新失败，已重新读取当前状态',
  } as Record<string, string>,
  restoreFailures: {
    note_action_invalid: '恢复动作当前不可用，请稍后重试',
    note_state_conflict: '这条记录当前状态不支持恢复',
    note_not_found: '找不到该要点，或它不属于当前客户与工作号',
    restore_prior_state_missing: '找不到移除前状态，暂时无法恢复',
    other: '恢复失败，请稍后重试',
  } as Record<string, string>,
  restoredToast: '已恢复为待确认，仍需人工确认后生效',
  manualFailed: '人工要点未写入，请重试',
};

export const consultTexts = {
  checking: '正在查证当前客户资料…',
  statusLabels: {
    preparing: '正在准备资料',
    generating: '正在生成回答',
    sources_ready: '资料已就绪',
    interrupted: '已中断',
  } as Record<string, string>,
  stopped: '已停止',
  generationFailed: '咨询生成失败',
  requestFailed: '咨询请求失败',
  quickQuestions: ['分析下单情况', '回顾历史聊天', '了解朋友圈'] as const,
};

export const apiTexts = {
  requestFailed: (status: number) => `请求失败（${status}）`,
};

export const coverageTexts = {
  labels: {
    'chat.vornik': '手机历史采集',
    'chat.windows_local': 'Windows近期采集',
    moments: '当前工作号朋友圈',
    orders: '商品与服务消费汇总',
    level: '业务档位记录',
  },
  statusLabels: {
    ok: '正常',
    ready: '正常',
    partial: '部分可用',
    empty: '暂无采集记录',
    missing: '不可用',
    unavailable: '不可用',
    error: '读取失败',
    failed: '读取失败',
    loading: '读取中',
  } as Record<string, string>,
  noStatus: '待核实',
  noTextInWindow: '窗口内无文字或语音消息',
  phoneNote: '仅当前工作号已采集记录，不代表完整微信历史',
  noWorkAccount: '缺少当前工作号识别信息，Windows近期采集暂不可用（不影响其他数据源）',
  windowsBackendNote:
    'Windows近期采集独立展示，不与手机历史采集相加；已接入但尚未做真实验证，覆盖条数不等于已核验',
  windowsLocalNote: (days: number, count: string) =>
    `近 ${days} 天已采集 ${count} 条（独立统计，不与手机历史采集相加）；已接入但尚未做真实验证，覆盖条数不等于已核验`,
  atLeast: (n: number) => `至少 ${n}`,
  windowsUnavailable: 'Windows近期采集暂不可用（来源未取到），不按零处理',
  unverified: '尚未真实验证',
  unverifiedNoText: '尚未真实验证 · 窗口内无文字或语音消息',
  momentsOk: '仅当前工作号可见且已采集的朋友圈动态',
  momentsMissing: '未采集 ≠ 客户没发朋友圈',
  ordersNote: '已支付商品与服务消费、对应成功退款与商品与服务消费净额汇总（数据截至与聊天记录截至分列）',
  levelNote: '按上一年全年与今年累计的较高档保留（ERP 业务档位口径，与商品与服务消费净额不同源）',
  notLinked: '业务档案未关联·不可用',
  rechargeNote: '纯充值、预收与储值流转留在储值资产，不计入商品与服务消费降幅',
  imageKind: '图片类消息',
  nonTextKind: '非文本消息',
  nonTextTruncated: (p: string, c: number, kind: string) =>
    `${p}另有 ${c} 条${kind}未纳入文字分析，计数为下限，不代表没有沟通。`,
  nonTextNoText: (p: string, c: number, kind: string) =>
    `${p}窗口内无文字或语音消息，另有 ${c} 条${kind}未纳入文字分析，不代表没有沟通。`,
  nonText: (p: string, c: number, kind: string) =>
    `${p}另有 ${c} 条${kind}未纳入文字分析，不代表没有沟通。`,
  nonTextLowerBound: (p: string) => `${p}非文本计数为下限。`,
  nothingAtAll: (p: string) => `${p}本期既没有文字或语音消息，也没有非文本消息。`,
  systemNotice: (n: number) => `另有系统提示或撤回类记录 ${n} 条，不计为客户消息。`,
  scopeShort: { 'chat.vornik': '手机历史', 'chat.windows_local': 'Windows（尚未真实验证）' },
  scopeAnalyzable: (n: number) => `可分析${n}条`,
  scopeNoText: '无文字或语音',
  scopeNonText: (n: number, images: boolean) => `${n}条${images ? '图片' : '非文本'}未纳入`,
  scopeSystem: (n: number) => `系统/撤回${n}条不计为客户消息`,
  scopeCoverage: '沟通覆盖：',
  scopeRange: '分析范围：',
  scopeNotSilence: '（不代表没有沟通）',
};

export const paneTexts = {
  briefFailed: '简报读取失败',
  gateFinePrint: '确认前不能提问，上一客户的内容也不留在这里。',
  gates: {
    group: {
      mark: '群',
      title: '当前是群聊，客户助手不启用',
      description: '群聊没有单一客户。这里不分析，也不保留上一位客户的内容。',
      placeholder: '当前为群聊，客户助手不启用',
    },
    ambiguous: {
      mark: '?',
      title: '找到多条相似资料，先不要用',
      description:
        '不能按姓名自动合并。确认唯一客户之前，不能提问，也不能展示其中任何一份档案。',
      placeholder: '找到多条相似资料，确认唯一客户前不能提问',
    },
    switching: {
      mark: '…',
      title: '正在核对新客户身份',
      description: '上一客户的简报、提醒、回答和沉淀已经拿掉。迟到结果也不会补进来。',
      placeholder: '身份确认前不能提问',
    },
    unidentified: {
      mark: '?',
      title: '正在等待确认唯一客户身份',
      description: '确认唯一客户之前，不保留上一客户内容，也不发起客户咨询。',
      placeholder: '身份确认前不能提问',
    },
  },
  panes: {
    alert: 'assistant-alert',
    memory: 'assistant-memory',
    progress: 'assistant-progress',
    assets: 'assistant-assets',
  },
  paneTitles: {
    'assistant-alert': '变化分析与依据',
    'assistant-memory': '客户沉淀',
    'assistant-progress': '进展与待办',
    'assistant-assets': '资料与资产',
  } as Record<string, string>,
};

export const homeTexts = {
  memoryButton: '客户沉淀',
};

export const viewTexts = {
  quotePrefix: '原文摘录：“',
  quoteSuffix: '”',
  source: '来源：',
  time: '时间：',
  reason: '原因：',
  ask: '问：',
  status: '状态：',
  candidateBox: '待确认沉淀（确认前不写入档案）：',
  confirm: '确认写入',
  modifyConfirm: '修改后确认',
  discard: '丢弃',
  saveConfirm: '保存确认',
  cancel: '取消',
  askPlaceholder: '针对当前客户提问（支持连续追问，只读查证）…',
  gatedPlaceholder: '确认唯一客户前不能提问',
  send: '发送',
  stop: '停止生成',
  consultTitle: '客户专属只读 AI 咨询',
  consultBadge: '本人工作号隔离 · 只读不改单',
  searchCustomer: '搜索并指定客户',
  retryRecognition: '重新识别',
};

export const cardTexts = {
  stripTitle: '数据源状态与分源截止时点（聊天两段独立统计，财务与聊天截至分列）',
  financeThrough: '数据截至：',
  financePending: '待核实',
  financeUnlinked: '业务档案未关联',
  chatThrough: '聊天记录截至：手机历史 ',
  windowsThrough: ' / Windows近期 ',
  momentsThrough: '朋友圈截至：',
  none: '暂无',
  badgeAsOf: ' · 截至 ',
  alertTagRead: '已知晓 · 变化提醒',
  alertTagUnread: '未读 · 变化提醒',
  delta: '变化幅度：',
  orders: '订单笔数：',
  warning: '未对清提示：',
  basis: '核算依据：',
  openAlert: '查看分析与依据',
};

export const identityTexts = {
  customerFallback: '当前客户',
  assetsButton: '资料与资产',
  progressButton: '进展与待办',
  workAccount: '当前工作号：',
  erpRecord: 'ERP 档案：',
  erpLinked: '已关联',
  erpUnlinked: 'ERP 档案：业务档案未关联·不可用',
  sync: '尝试同步关联',
  syncing: '同步中…',
  briefErrorTitle: '客户简报加载异常',
  retryBrief: '重试简报',
};

export const alertViewTexts = {
  emptyCardTitle: '客观变化提醒',
  checking: '正在核对同期客观变化…',
  noChange: '本期暂无可比变化',
  noAlertNotRisk: '没有提醒不等于系统已排除风险。你可以直接通过下方问题核实近期订单或沟通记录。',
  unlinkedCardTitle: '客观变化与订单等级边界',
  unlinkedTitle: '业务档案未关联·不可用',
  unlinkedText:
    '当前客户仅关联微信会话，订单、退款、业务档位与跟进进展不可用；下方只读 AI 咨询仅基于当前工作号已采集微信记录回答。',
  paneNoAlertText: '没有提醒不等于系统已排除风险。你可以直接返回客户助手向 AI 提问核实。',
  paneNoAlertQuestion: '分析下单情况',
  tierCardTitle: '业务档位与本年累计说明',
  evidenceCardTitle: '事实、推断与待核实依据',
  exclusionGroup: '来源与排除说明',
  nextStepGroup: '建议下一步',
  continueAsk: '继续问这位客户',
  basisQuestion: (title: string) => `请结合已采集聊天与订单，详细说明「${title}」的具体依据`,
  openOrders: '查看已有订单',
  discoverRead: '已知晓',
  discoverUnread: '未读提醒',
  discoverOpen: '查看依据',
};

export const trendTableTexts = {
  homeTitle: '同期商品与服务消费与退款三值明细',
  paneTitle: '同期商品与服务消费与退款三值核对',
  itemHeader: '核算项',
  judgement: '判断：',
  conclusion: '同期结论：',
  warning: '未对清提示：',
  through: '数据截至：',
};

export const memoryTexts = {
  headerTitle: '客户沉淀（本人工作号专属 · 不自动建档）',
  headerText: 'AI 归纳的要点必须经你人工确认后才生效；已确认要点可随时纠正、标过期或移除。',
  unclassifiedTitle: (n: number) => `状态信息不完整，需复核（${n} 条）`,
  unclassifiedState: '状态：状态信息不完整，需复核',
  candidatesTitle: (n: number) => `本次待确认要点（${n} 条）`,
  noCandidates: '当前暂无待确认候选要点',
  restoredFrom: '曾失效（移除）· 恢复于 ',
  restoreWord: '恢复',
  confirmedTitle: (n: number) => `已确认生效（${n} 条）`,
  noConfirmed: '暂无已确认沉淀',
  archivedTitle: '历史记录（已失效可查原因）',
  state: '状态：',
  createdAt: '生成时间：',
  source: '来源：',
  rawCandidate: '原候选：',
  confirmedBy: '确认人：',
  confirmedAt: '确认时间：',
  reason: '原因：',
  time: '时间：',
  confirm: '确认写入',
  modifyConfirm: '修改后确认',
  saveConfirm: '保存确认',
  discard: '丢弃',
  cancel: '取消',
  correct: '纠正',
  saveCorrect: '保存纠正',
  invalidate: '标过期',
  remove: '移除',
  restore: '恢复为待确认',
  manualTitle: '人工补充要点',
  manualPlaceholder: '补充经你核实的客户跟进要点…',
  add: '添加',
  continueAsk: '继续问这位客户',
};

export const progressTexts = {
  title: '进展与待办',
  draftCardTitle: '已有跟进与代购进展（只读查看，不平行建任务）',
  draftPhase: (label: string) => `代购草稿状态：${label}`,
  draftPhaseLabels: {
    precheck: '准备中',
    reading: '读取聊天中',
    generating: '生成中',
    fallback: '生成中（备用方式）',
    ready: '已就绪',
    failed: '生成失败',
  } as Record<string, string>,
  draftPhaseOther: '处理中',
  toPurchase: '前往代购助手查看',
  noDraft: '当前无进行中的代购草稿',
  followTitle: (n: number) => `跟进清单（${n} 项）`,
  noFollowups: '当前客户暂无待办跟进项',
  followFallback: '跟进事项',
  orderList: '查看订单列表',
  purchase: '前往代购助手',
  conversationsTitle: (n: number) => `历史客户咨询会话（${n} 条）`,
  noConversations: '暂无历史咨询记录',
  conversationFallback: '客户咨询记录',
  updatedAt: '更新时间：',
  continueAsk: '继续问这位客户',
  unlinked: '业务档案未关联·不可用',
  unlinkedText: '当前微信客户尚未关联 ERP 业务档案，订单跟进、售后与代购进展暂不可用。',
  unlinkedQuestion: '回顾历史聊天',
};

export const assetsTexts = {
  coverageTitle: '数据源覆盖与分源截止时点（两段聊天条数不相加，财务与聊天截至分列）',
  asOf: '截至：',
  count: (n: string) => `已采集条数：${n} 条`,
  continueAsk: '继续问这位客户',
  storedTitle: '储值与充值资产分区说明',
  storedText:
    '纯充值、预收与余额流转归属储值资产（见下方账户储值），不计入商品与服务消费降幅；使用余额支付的真实商品/服务购买只计消费一次。',
  recharge: '储值充值记录：',
  rechargeCount: (n: number) => `（${n} 笔）`,
  sectionFallback: '资料分项',
  back: '返回资料与资产',
  unlinkedTitle: 'ERP 资料与资产',
  unlinked: '业务档案未关联·不可用',
  unlinkedText: '当前微信客户尚未绑定 ERP 客户档案，储值、积分、优惠券、地址与门店信息暂不可用。',
};

export const askBarTexts = {
  scopeLink: '查看分析范围',
};
