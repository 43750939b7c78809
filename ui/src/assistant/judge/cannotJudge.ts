// The one fixed text that says why a period change cannot be judged.
import { member, asFields, firstGiven, wordedText, amountOf } from '../../fields/readers';
import { glossEvidenceText } from '../display/glossary';
import { cannotJudgeTexts } from '../texts';
import { canonicalCopyKey, type CanonicalKey } from './copyKeys';
import { missingSourceLabels } from './missingSources';
import {
  copyKeyNames,
  countIn,
  orphanCount,
  refundClassification,
  refundTiming,
  refundsUnreconciled,
} from './records';

export const customCopyKey = 'custom_business_copy';

export interface CannotJudgeCopy {
  copyKey: CanonicalKey | typeof customCopyKey;
  text: string;
  sourceLabels: string[];
}

export interface CannotJudgeInput {
  copyKey?: unknown;
  reason?: unknown;
  message?: unknown;
  missingSources?: unknown;
  coverage?: unknown;
  trend?: unknown;
}

const isUnavailable = (status: unknown) => status === 'unavailable';

// A refund gap that the backend reports as missing coverage, told apart once the sources are in.
function refinedRefundKey(trend: unknown, coverage: unknown): CanonicalKey | '' {
  if (
    isUnavailable(member(trend, 'status')) ||
    isUnavailable(member(coverage, 'orders', 'status')) ||
    isUnavailable(member(coverage, 'refunds', 'status'))
  ) {
    return '';
  }
  if (orphanCount(trend, coverage) > 0) return 'orphan';
  return refundsUnreconciled(trend) ? 'unknown_status' : '';
}

function derivedKey(trend: unknown, coverage: unknown): CanonicalKey | '' {
  if (countIn(member(trend, 'classification', 'classification_gap')) > 0) {
    return 'classification_gap';
  }
  if (countIn(member(trend, 'orders_unattributed')) > 0) return 'payment_time_missing';
  if (orphanCount(trend, coverage) > 0) return 'orphan';
  const unreconciled =
    amountOf(
      member(refundClassification(trend, coverage), 'unknown_status', 'count'),
      { numbersOnly: true },
    ) ??
    amountOf(
      member(refundTiming(trend, coverage), 'refund_time_null', 'count'),
      { numbersOnly: true },
    ) ??
    amountOf(member(trend, 'unknown_status_refund_count'), { numbersOnly: true }) ??
    0;
  if (unreconciled > 0 || refundsUnreconciled(trend)) return 'unknown_status';
  return isUnavailable(member(trend, 'status')) ? 'source_unavailable' : '';
}

export function cannotJudgeCopy(input: CannotJudgeInput): CannotJudgeCopy {
  const { trend, coverage } = input;
  const rawKey =
    wordedText(input.copyKey) ||
    wordedText(firstGiven(asFields(trend), copyKeyNames, { blankCounts: true })) ||
    wordedText(input.reason) ||
    wordedText(member(trend, 'cannot_judge_reason'));
  let key = canonicalCopyKey(rawKey);
  if (
    key === 'source_unavailable' &&
    rawKey.toLowerCase() === 'refund_or_order_coverage_incomplete' &&
    trend !== undefined &&
    trend !== null
  ) {
    key = refinedRefundKey(trend, coverage) || key;
  }
  if (key === '' && trend !== undefined && trend !== null) key = derivedKey(trend, coverage);

  if (key === 'source_unavailable') {
    const sourceLabels = missingSourceLabels({
      rawKey,
      missingSources: input.missingSources,
      coverage,
      trend,
    });
    const labels = sourceLabels.length > 0 ? `（${sourceLabels.join('、')}）` : '';
    return { copyKey: key, text: cannotJudgeTexts[key] + labels, sourceLabels };
  }
  if (key !== '') return { copyKey: key, text: cannotJudgeTexts[key], sourceLabels: [] };

  const message = glossEvidenceText(
    wordedText(input.message) ||
      wordedText(member(trend, 'cannot_judge_message')) ||
      wordedText(member(trend, 'comparability_reason')),
  );
  if (message !== '' && !/[A-Za-z_]{3,}/.test(message)) {
    return { copyKey: customCopyKey, text: message, sourceLabels: [] };
  }
  if (rawKey !== '' && !/[A-Za-z_]{2,}/.test(rawKey)) {
    return { copyKey: customCopyKey, text: glossEvidenceText(rawKey), sourceLabels: [] };
  }
  return { copyKey: 'unknown_status', text: cannotJudgeTexts.unknown_status, sourceLabels: [] };
}
