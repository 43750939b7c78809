import { firstGiven, firstOf, idOf, amountOf, dateAt, listOf } from '../../fields/readers';
import { previewOf, rechargeRecordOf, type ConfirmPayload } from './confirmPayload';
import { cardTexts as texts } from './cardTexts';
import { missingPayTime } from './missingFields';

// The recharge amount in fen: the payload's total, the preview's, then the recharge record's.
export function rechargeAmountFen(payload: ConfirmPayload): number | null {
  const preview = previewOf(payload);
  const record = rechargeRecordOf(payload);
  const candidates = [
    payload.total_money_fen,
    preview.totalMoney,
    preview.shouldPay,
    record.money_fen,
    record.amount_fen,
  ];
  for (const candidate of candidates) {
    const fen = amountOf(candidate);
    if (fen !== null) return Math.round(fen);
  }
  return null;
}

const payTimeNames = ['pay_time_ms', 'payTime', 'pay_time'];
const payloadPayTimeNames = ['pay_time_ms', 'pay_time', 'payTime'];

function payTimeText(value: unknown, missing: boolean): string {
  if (value === undefined || value === '') return missing ? texts.missingPayTimeTag : texts.dash;
  if (typeof value === 'number') {
    return dateAt(value)?.toLocaleString('zh-CN', { hour12: false }) ?? texts.dash;
  }
  return idOf(value) || texts.dash;
}

// Screenshot addresses: a list, or one comma-separated text.
function attachAddresses(value: unknown): string[] {
  const entries = typeof value === 'string' ? value.split(',') : listOf(value);
  return entries.map(idOf).filter((address) => address !== '');
}

export interface RechargeView {
  amountFen: number | null;
  source: string;
  payWay: string;
  payTime: string;
  remark: string;
  screenshots: string[];
  missingPayTime: boolean;
}

export function rechargeView(payload: ConfirmPayload): RechargeView {
  const record = rechargeRecordOf(payload);
  const missing = missingPayTime(payload);
  const payTime = firstGiven(record, payTimeNames) ?? firstGiven(payload, payloadPayTimeNames);
  return {
    amountFen: rechargeAmountFen(payload),
    source: firstOf(record, ['source_label', 'sourceLabel', 'source'], idOf),
    payWay: firstOf(record, ['pay_way_label', 'payWayLabel', 'pay_way', 'payWay'], idOf),
    payTime: payTimeText(payTime, missing),
    remark: firstOf(record, ['remark'], idOf),
    screenshots: attachAddresses(
      firstGiven(record, ['attach_urls', 'attach'], { blankCounts: true }),
    ),
    missingPayTime: missing,
  };
}
