// Backend field names, codes and computation words the operator must never see, each with the
// business wording shown in its place. Rows run in order, every one over the whole text.
// Notation: "·" any run of white space (possibly none), "=?" an optional equals sign, "⟨" and "⟩"
// a word boundary, a trailing "[；;]?" takes one semicolon along.
export interface GlossaryRow {
  pattern: string;
  replacement: string;
  caseSensitive?: boolean;
}

const row = (pattern: string, replacement: string): GlossaryRow => ({ pattern, replacement });
const exact = (pattern: string, replacement: string): GlossaryRow => ({
  pattern,
  replacement,
  caseSensitive: true,
});

export const glossaryRows: readonly GlossaryRow[] = [
  row('source_field·=·erp_customer_label.years_level[；;]?', ''),
  row('erp_customer_label.years_level', '业务档位记录'),
  row('erp_customer_label', '业务档位记录'),
  row('years_level', '年度档位记录'),
  row('erp_order_refund.status·=·2', '已成功退款记录'),
  row('erp_order_refund', '退款记录'),
  row('erp_order.total_money', '订单实付金额'),
  row('erp_order.order_detail', '订单商品明细'),
  row('erp_order_item', '订单明细行'),
  row('erp_order_details', '订单商品明细'),
  row('erp_paid_orders', '已支付订单汇总'),
  row('erp_period_summary', '同期消费汇总'),
  row('erp_order', '订单记录'),
  row('erp_prepay_apply', '储值充值记录'),
  row('refund_cutoff_policy·=·symmetric_period_cutoff', '按对等期间截止时间核对'),
  row('symmetric_period_cutoff', '按对等期间截止时间核对'),
  row('refund_basis·=·orders_attributed', '按原单支付期间归属扣减退款'),
  row('orders_attributed', '按原单支付期归属'),
  row('refund_cash_in_period', '期内退款流水'),
  row('cash_in_period', '按退款时间统计'),
  row('paid_minus_confirmed_refund', '已支付商品与服务消费扣减对应成功退款'),
  // A longer name runs before the name it begins with.
  row('paid_gross_yuan', '已支付商品与服务消费'),
  row('paid_gross', '已支付商品与服务消费'),
  row('original_pay_status·=·3', '原单整单已退'),
  row('original_pay_status·=·2', '原单已支付'),
  row('original_pay_status', '原单支付状态'),
  row('original_paid_at', '原单支付时间'),
  row('original_order_id', '原订单编号'),
  row('original_order_type', '原订单类别'),
  row('original_customer_id', '原单客户编号'),
  row('pay_status·=·3', '整单已退'),
  row('pay_status·=·2', '已支付'),
  row('pay_status', '支付状态'),
  row('status·=·2', '已成功'),
  row('status·=·1', '处理中'),
  row('status·=·3', '未成功'),
  row('status·=·4', '已取消'),
  row('parent_id', '父订单标识'),
  row('total_money·>·0', '实付金额大于零'),
  row('total_money', '订单实付金额'),
  row('collect_money', '收款金额'),
  row('order_detail', '商品明细'),
  row('collect_type·=·4', '赊销收款方式'),
  row('collect_type', '收款方式'),
  row('credit_pending', '赊销待收款'),
  row('credit_sale', '赊销单'),
  row('type·不为·3·或·18', '非赠送与非员工自费单'),
  row('type·=?·33', '余额支付购买'),
  row('type·=?·18', '员工自费（非客户消费）'),
  row('type·=?·3⟩', '公司赠送'),
  row('type·=?·4⟩', '历史预收类订单'),
  row('pay_type·=?·4', '余额支付'),
  row('pay_type', '支付方式'),
  row('order_new_type', '订单新类别'),
  row('order_type', '订单类别'),
  row('is_stat', '统计标识'),
  row('paid_net_yuan', '商品与服务消费净额'),
  row('refund_confirmed_yuan', '对应成功退款'),
  row('unmatched_refund_yuan', '待核对退款金额'),
  row('recorded_amount_yuan', '账面记录金额'),
  row('known_amount_yuan', '已核金额'),
  row('applied_amount_yuan', '已扣减金额'),
  row('amount_uninterpretable_count', '金额待核实笔数'),
  row('amount_inconsistent_count', '金额不一致笔数'),
  row('paid_yuan_ytd', '本年累计金额'),
  row('paid_yuan', '实付金额'),
  row('paid_orders', '已支付订单数'),
  row('paid_at', '支付时间'),
  row('refund_time_missing', '缺少退款时间'),
  row('refund_time_null', '缺少退款时间'),
  row('after_cutoff_same_year', '截止后同年退款'),
  row('cross_year', '跨年退款'),
  row('in_period', '期内退款'),
  row('refund_time', '退款时间'),
  row('return_postage_time', '退回邮费时间'),
  row('latest_financial_event_at', '最近财务事件时间'),
  row('finance_data_through', '财务统计截止时间'),
  row('modify_time', '更新时间'),
  row('gmt_create', '创建时间'),
  row('create_time', '创建时间'),
  row('vornik_current_uin_moments', '当前工作号朋友圈'),
  row('vornik_current_uin', '手机历史采集'),
  row('wechat_contacts_relation', '微信联系人关联'),
  row('windows_local', 'Windows近期采集'),
  row('amber_desk', '工作台跟进事项'),
  row('assistant_confirmed_note', '已确认客户沉淀'),
  row('⟨excluded_full_return⟩', '整单退排除'),
  row('⟨excluded_type⟩', '非消费类退款排除'),
  row('⟨known_non_success⟩', '退款未成功'),
  row('⟨unknown_status⟩', '退款状态待核实'),
  row('⟨null_refund_status⟩', '退款状态待核实'),
  row('⟨orphan_refund⟩', '退款来源待核对'),
  row('⟨refund_orphan⟩', '退款来源待核对'),
  row('⟨orphan⟩', '退款来源待核对'),
  row('⟨classification_gap⟩', '交易性质未核清'),
  row('⟨payment_time_missing⟩', '支付时间缺失'),
  row('⟨orders_unattributed⟩', '缺少支付时间订单'),
  row('⟨refund_or_order_coverage_incomplete⟩', '来源未取到'),
  row('⟨order_coverage_incomplete⟩', '订单来源未取到'),
  row('⟨refund_coverage_incomplete⟩', '退款来源未取到'),
  row('⟨source_unavailable⟩', '来源未取到'),
  row('⟨no_comparable_base⟩', '缺少上年同期基数'),
  exact('⟨PeriodTotals⟩', '期间汇总'),
  exact('⟨TrendResult⟩', '趋势结果'),
  exact('⟨LevelResult⟩', '档位结果'),
  exact('⟨SourceSlice⟩', '数据源切片'),
  exact('⟨Coverage⟩', '数据覆盖'),
  row('⟨gross⟩', '消费总额'),
  row('⟨net⟩', '消费净额'),
];

const wordBefore = '(?<![A-Za-z0-9_])';
const wordAfter = '(?![A-Za-z0-9_])';
const semicolonMark = '[；;]?';

function patternSource(notation: string): string {
  const takesSemicolon = notation.endsWith(semicolonMark);
  const body = takesSemicolon ? notation.slice(0, -semicolonMark.length) : notation;
  let source = '';
  for (let at = 0; at < body.length; at += 1) {
    const char = body[at];
    if (char === '⟨') continue;
    if (char === '·') source += '\\s*';
    else if (char === '⟩') source += wordAfter;
    else if (char === '=' && body[at + 1] === '?') {
      source += '=?';
      at += 1;
    } else source += char.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  }
  // Only whole names are rewritten: "pay_type=4" is never read as "type=4".
  return wordBefore + source + (takesSemicolon ? semicolonMark : '');
}

const compiled = glossaryRows.map((entry) => ({
  expression: new RegExp(patternSource(entry.pattern), entry.caseSensitive ? 'g' : 'gi'),
  replacement: entry.replacement,
}));

export function glossEvidenceText(text: unknown): string {
  if (typeof text !== 'string') return '';
  let result = text.trim();
  if (result === '') return '';
  for (const { expression, replacement } of compiled) {
    result = result.replace(expression, () => replacement);
  }
  return result.trim();
}

// The glossed text, or the glossed fallback when the glossary leaves nothing of the text.
export function glossedOr(text: unknown, fallback: string): string {
  return glossEvidenceText(text) || glossEvidenceText(fallback);
}
