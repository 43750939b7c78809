// The reasons why a period change cannot be judged: the backend's many reason words reduced to
// eight canonical keys.
import { wordedText } from '../../fields/readers';

export const canonicalKeys = [
  'unknown_status',
  'refund_not_reconciled',
  'orphan',
  'payment_time_missing',
  'source_unavailable',
  'classification_gap',
  'detail_truncated',
  'no_comparable_base',
] as const;
export type CanonicalKey = (typeof canonicalKeys)[number];

const aliasesByKey: Record<CanonicalKey, readonly string[]> = {
  unknown_status: [
    'unknown_status',
    'refund_pending',
    'refund_unreconciled',
    'unreconciled_refund',
    'null_refund_status',
    'refund_status_unknown',
    'refund_unknown_status',
    'pending_refund',
    'refund_amount_unknown',
    'refund_amount_invalid',
    'refund_time_missing',
    'refund_time_null',
    'refund_duplicate',
    'refund_duplicate_ledger',
    'refund_exceeds_order',
    'refund_unresolved',
    'refund_pending_or_unknown',
    'refund_check_pending',
    'copy_refund_pending',
    'cannot_judge_refund_pending',
    '退款未决',
  ],
  refund_not_reconciled: ['refund_not_reconciled', 'refunds_not_reconciled'],
  orphan: [
    'orphan',
    'refund_orphan',
    'orphan_refund',
    'refund_source_missing',
    'refund_source_unmatched',
    'refund_source_unknown',
    'refund_order_missing',
    'refund_original_order_missing',
    'unmatched_refund',
    'unmatched_refund_order',
    'refund_customer_mismatch',
    'refund_missing_original_order',
    'copy_refund_orphan',
    'cannot_judge_refund_orphan',
    '退款找不到原单',
  ],
  payment_time_missing: [
    'payment_time_missing',
    'orders_unattributed',
    'missing_payment_time',
    'paid_at_missing',
    'order_payment_time_missing',
    'unattributed_orders',
    'copy_payment_time_missing',
    'cannot_judge_payment_time_missing',
    '支付时间缺失',
  ],
  source_unavailable: [
    'source_unavailable',
    'order_coverage_incomplete',
    'refund_coverage_incomplete',
    'refund_or_order_coverage_incomplete',
    'coverage_incomplete',
    'source_missing',
    'data_source_unavailable',
    'orders_unavailable',
    'order_unavailable',
    'order_source_unavailable',
    'orders_source_unavailable',
    'erp_orders_unavailable',
    'source_unavailable_orders',
    'source_unavailable:orders',
    'refunds_unavailable',
    'refund_unavailable',
    'refund_source_unavailable',
    'refunds_source_unavailable',
    'erp_refunds_unavailable',
    'source_unavailable_refunds',
    'source_unavailable:refunds',
    'chat_unavailable',
    'chat_source_unavailable',
    'vornik_chat_unavailable',
    'windows_chat_unavailable',
    'source_unavailable_chat',
    'source_unavailable:chat',
    'moments_unavailable',
    'moment_unavailable',
    'moments_source_unavailable',
    'source_unavailable_moments',
    'source_unavailable:moments',
    'copy_source_unavailable',
    'cannot_judge_source_unavailable',
    '来源未取到',
  ],
  classification_gap: [
    'classification_gap',
    'transaction_nature_unclear',
    'order_nature_unclear',
    'consumption_scope_uncertain',
    'unknown_order_type',
    'unknown_amount',
    'order_classification_gap',
    'nature_unclear',
    'copy_classification_gap',
    'cannot_judge_classification_gap',
    '交易性质未清',
  ],
  detail_truncated: [
    'detail_truncated',
    'truncated',
    'truncated_non_blocking',
    'order_details_truncated',
    'details_truncated',
    'copy_detail_truncated',
    '截断',
  ],
  no_comparable_base: [
    'no_comparable_base',
    'insufficient_baseline',
    'no_prior_baseline',
    'baseline_zero',
  ],
};

export const copyKeyAliases: ReadonlyMap<string, CanonicalKey> = new Map(
  canonicalKeys.flatMap((key) => aliasesByKey[key].map((alias) => [alias, key] as const)),
);

// Word parts that give a key its meaning when the whole word is not known, tested in order.
const keyParts: readonly [readonly string[], CanonicalKey][] = [
  [['orphan', 'original_order', 'source_unmatched', 'customer_mismatch'], 'orphan'],
  [['payment_time', 'paid_at', 'unattributed'], 'payment_time_missing'],
  [['classification', 'nature', 'scope_uncertain', 'unknown_order_type'], 'classification_gap'],
  [['truncat'], 'detail_truncated'],
  [['source_unavailable', 'coverage_incomplete', '_unavailable'], 'source_unavailable'],
  [['refund', 'unknown_status', 'null_refund', 'pending'], 'unknown_status'],
  [['base'], 'no_comparable_base'],
];

export function canonicalCopyKey(raw: unknown): CanonicalKey | '' {
  const key = wordedText(raw);
  if (key === '') return '';
  const lower = key.toLowerCase();
  const known = copyKeyAliases.get(key) ?? copyKeyAliases.get(lower);
  if (known) return known;
  return keyParts.find(([parts]) => parts.some((part) => lower.includes(part)))?.[1] ?? '';
}
