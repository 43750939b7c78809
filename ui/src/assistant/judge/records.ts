// Small readers of the trend and coverage records that the judgement rules share.
import { member, isFields, amountOf, type Fields } from '../../fields/readers';

// A number, or an object's "count"; 0 when neither is a number.
export function countIn(value: unknown): number {
  return amountOf(value, { numbersOnly: true })
    ?? amountOf(member(value, 'count'), { numbersOnly: true }) ?? 0;
}

export const nonEmptyObject = (value: unknown): Fields | null =>
  isFields(value) && Object.keys(value).length > 0 ? value : null;

export const copyKeyNames = [
  'cannot_judge_copy_key',
  'copy_key',
  'reason_copy_key',
  'blocking_copy_key',
  'cannot_judge_key',
  'ui_copy_key',
] as const;

// The coverage's refund classification when it holds anything, else the trend's.
export function refundClassification(trend: unknown, coverage: unknown): Fields | null {
  return (
    nonEmptyObject(member(coverage, 'refunds', 'refund_classification')) ??
    nonEmptyObject(member(trend, 'refund_classification'))
  );
}

export function refundTiming(trend: unknown, coverage: unknown): Fields | null {
  return (
    nonEmptyObject(member(coverage, 'refunds', 'refund_timing')) ??
    nonEmptyObject(member(trend, 'refund_timing'))
  );
}

export function orphanCount(trend: unknown, coverage: unknown): number {
  const classification = refundClassification(trend, coverage);
  return (
    amountOf(member(classification, 'orphan', 'count'), { numbersOnly: true }) ??
    amountOf(member(trend, 'orphan_refund_count'), { numbersOnly: true }) ??
    amountOf(member(trend, 'refund_orphan_count'), { numbersOnly: true }) ??
    0
  );
}

export function refundsUnreconciled(trend: unknown): boolean {
  return (
    member(trend, 'refund_reconciled') === false ||
    member(trend, 'this_year', 'refund_reconciled') === false ||
    member(trend, 'last_year', 'refund_reconciled') === false
  );
}

// The status of a chat source: its phone-history member when there is one.
export function chatStatus(coverage: unknown): unknown {
  const chat = member(coverage, 'chat');
  const source = isFields(member(chat, 'vornik')) ? member(chat, 'vornik') : chat;
  return member(source, 'status');
}
