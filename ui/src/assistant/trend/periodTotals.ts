// One period's spending totals as the trend names them, with their display texts.
import {
  ownMember,
  member,
  isFields,
  wordedText,
  amountOf,
  countOf,
  type Fields,
} from '../../fields/readers';
import { yuanText } from '../display/amounts';
import { glossedOr } from '../display/glossary';
import { texts, trendTexts } from '../texts';

export interface PeriodTotals {
  gross: unknown;
  refundReconciled: boolean | null;
  refundConfirmed: unknown;
  net: unknown;
  unmatchedRefund: number | null;
  paidOrders: number | null;
  cashRefundsInPeriod: Fields | null;
  source: string;
  grossText: string;
  netText: string;
  refundConfirmedText: string;
  paidOrdersText: string;
}

// The first member that is not absent; a null member is taken (and shows as pending).
function firstPresent(record: Fields, names: readonly string[]): unknown {
  const name = names.find((candidate) => ownMember(record, candidate) !== undefined);
  return name === undefined ? undefined : ownMember(record, name);
}

// With zero-as-pending a 0 is no figure but an open one.
export function periodTotals(period: unknown, zeroAsPending: boolean): PeriodTotals {
  const record = isFields(period) ? period : {};
  const reconciled = record.refund_reconciled;
  const refundReconciled = typeof reconciled === 'boolean' ? reconciled : null;
  const gross = firstPresent(record, [
    'goods_service_paid_gross_yuan',
    'consumption_gross_yuan',
    'paid_gross_yuan',
    'paid_yuan',
  ]);
  const namedRefund = firstPresent(record, [
    'refund_confirmed_yuan',
    'goods_service_refund_yuan',
    'refund_yuan',
  ]);
  const refundConfirmed =
    namedRefund !== undefined || refundReconciled === false
      ? namedRefund
      : member(record, 'refund_timing', 'in_period', 'applied_amount_yuan');
  const net = firstPresent(record, [
    'goods_service_paid_net_yuan',
    'consumption_net_yuan',
    'paid_net_yuan',
    'paid_yuan',
  ]);
  // An order count is whole and not below 0: "-1 单" or "2.5 单" would count nothing.
  const paidOrders = countOf(firstPresent(record, ['goods_service_orders', 'paid_orders']));
  const amountText = (value: unknown) =>
    zeroAsPending && value !== undefined && amountOf(value) === 0 ? texts.pending : yuanText(value);
  return {
    gross,
    refundReconciled,
    refundConfirmed,
    net,
    unmatchedRefund: amountOf(
      firstPresent(record, ['unmatched_refund_yuan', 'pending_refund_yuan']),
    ),
    paidOrders,
    cashRefundsInPeriod: isFields(record.refund_cash_in_period)
      ? record.refund_cash_in_period
      : null,
    source: glossedOr(
      wordedText(record.source) || wordedText(record.basis),
      trendTexts.defaultSource,
    ),
    grossText: amountText(gross),
    netText: amountText(net),
    refundConfirmedText: yuanText(refundConfirmed),
    paidOrdersText:
      paidOrders === null || (zeroAsPending && paidOrders === 0)
        ? texts.pending
        : trendTexts.orderCount(paidOrders),
  };
}
