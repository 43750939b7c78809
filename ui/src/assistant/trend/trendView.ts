// The period comparison in words: a change is stated only when both periods are complete and
// every refund is reconciled; otherwise the figures at hand and the one reason why not.
import { member, isFields, asFields, firstGiven, wordedText, amountOf } from '../../fields/readers';
import { formatYuan, yuanText } from '../display/amounts';
import { withoutExclusionClauses } from '../display/exclusionClauses';
import { glossEvidenceText } from '../display/glossary';
import { cannotJudgeCopy } from '../judge/cannotJudge';
import { canonicalCopyKey } from '../judge/copyKeys';
import { exclusionNotes } from '../judge/exclusionNotes';
import { copyKeyNames, countIn, refundsUnreconciled } from '../judge/records';
import { cannotJudgeTexts, trendTexts } from '../texts';
import { periodTotals, type PeriodTotals } from './periodTotals';

export type TrendRowKey =
  | 'paid_gross_yuan'
  | 'refund_confirmed_yuan'
  | 'paid_net_yuan'
  | 'paid_orders';

export interface TrendRow {
  key: TrendRowKey;
  label: string;
  last: string;
  current: string;
  source: string;
  period: string;
}

export interface TrendValueRow {
  key: TrendRowKey;
  label: string;
  value: string;
}

export interface TrendView {
  available: boolean;
  singlePeriodValues: boolean;
  valueRows: TrendValueRow[];
  rows: TrendRow[];
  lastHeader: string;
  currentHeader: string;
  attributionNotice: string;
  deltaText: string;
  hasDeterministicDelta: boolean;
  orderComparisonText: string;
  scopeRuleText: string;
  prepayDisclosure: string;
  cashRefundDisclosure: string;
  truncationNotice: string;
  unmatchedRefundWarning: string;
  periodText: string;
  basisText: string;
  financeDataThrough: string;
  exclusionNotes: string[];
  blockingCopyText: string;
  emptyStateTitle: string;
  emptyStateNote: string;
  valueSummaryText: string;
  thisYear: PeriodTotals | null;
  lastYear: PeriodTotals | null;
}

const blankView: TrendView = {
  available: false,
  singlePeriodValues: false,
  valueRows: [],
  rows: [],
  lastHeader: trendTexts.lastHeader,
  currentHeader: trendTexts.thisHeader,
  attributionNotice: '',
  deltaText: '',
  hasDeterministicDelta: false,
  orderComparisonText: '',
  scopeRuleText: trendTexts.unlinkedScopeRule,
  prepayDisclosure: '',
  cashRefundDisclosure: '',
  truncationNotice: '',
  unmatchedRefundWarning: '',
  periodText: '',
  basisText: '',
  financeDataThrough: '',
  exclusionNotes: [],
  blockingCopyText: '',
  emptyStateTitle: '',
  emptyStateNote: '',
  valueSummaryText: '',
  thisYear: null,
  lastYear: null,
};

const positive = (value: unknown) => {
  const number = amountOf(value);
  return number !== null && number > 0 ? number : 0;
};
// A count as the texts name it: cut to a whole number, as "2.5 笔" counts nothing.
const namedCount = (value: unknown) => Math.trunc(positive(value));
const financeThrough = (trend: unknown) =>
  wordedText(member(trend, 'finance_data_through')) || wordedText(member(trend, 'data_through'));

function periodText(period: unknown): string {
  const range = [member(period, 'from'), member(period, 'to')]
    .map(wordedText)
    .filter((text) => text !== '')
    .join(trendTexts.periodRangeJoin);
  const lastFrom = wordedText(member(period, 'last_from'));
  const lastTo = wordedText(member(period, 'last_to'));
  const compare = wordedText(member(period, 'compare'));
  const compared =
    compare === 'same_period' && lastFrom !== '' && lastTo !== ''
      ? `${lastFrom}${trendTexts.periodRangeJoin}${lastTo}`
      : compare;
  if (range !== '' && compared !== '') return trendTexts.comparablePeriod(range, compared);
  return range || compared || trendTexts.samePeriod;
}

function basisText(trend: unknown): string {
  const basis = wordedText(member(trend, 'basis'));
  if (basis === '' || basis === 'paid_minus_confirmed_refund' || basis === 'paid_gross') {
    return trendTexts.standardBasis;
  }
  return withoutExclusionClauses(glossEvidenceText(basis));
}

// Fractions of a percent round half up, free of binary noise (0.145 is 15%).
const percent = (ratio: number) => Math.round(Number((Math.abs(ratio) * 100).toPrecision(12)));

function deltaRatio(trend: unknown, complete: boolean, current: PeriodTotals, last: PeriodTotals) {
  const given =
    firstGiven(asFields(trend), ['delta_ratio', 'decline_ratio'], { blankCounts: true });
  if (given !== undefined) return amountOf(given);
  const lastNet = amountOf(last.net);
  return complete && amountOf(current.net) === 0 && lastNet !== null && lastNet > 0 ? -1 : null;
}

function unavailableView(trend: unknown, coverage: unknown): TrendView {
  const copy = cannotJudgeCopy({
    copyKey:
      wordedText(firstGiven(asFields(trend), copyKeyNames.slice(0, 4), { blankCounts: true })) ||
      wordedText(member(trend, 'cannot_judge_reason')) ||
      'source_unavailable',
    reason: wordedText(member(trend, 'cannot_judge_reason')) || 'source_unavailable',
    message:
      wordedText(member(trend, 'cannot_judge_message')) ||
      wordedText(member(trend, 'comparability_reason')),
    coverage,
    trend,
  });
  return {
    ...blankView,
    blockingCopyText: copy.text,
    deltaText: trendTexts.cannotJudge(copy.text),
    periodText: trendTexts.unavailablePeriod,
    basisText: trendTexts.defaultSource,
    financeDataThrough: financeThrough(trend),
    exclusionNotes: exclusionNotes({ trend, coverage }),
  };
}

function unmatchedWarning(trend: unknown, current: PeriodTotals, last: PeriodTotals, gap: number) {
  const parts: string[] = [];
  const amount = (value: number) => formatYuan(value) ?? '';
  const currentUnmatched = positive(current.unmatchedRefund);
  const lastUnmatched = positive(last.unmatchedRefund);
  if (currentUnmatched > 0) parts.push(trendTexts.unmatchedThis(amount(currentUnmatched)));
  if (lastUnmatched > 0) parts.push(trendTexts.unmatchedLast(amount(lastUnmatched)));
  const pending = namedCount(member(current.cashRefundsInPeriod, 'pending_count'));
  if (pending > 0) parts.push(trendTexts.pendingThis(pending));
  const trendUnmatched = positive(member(trend, 'unmatched_refund_yuan'));
  if (parts.length === 0 && trendUnmatched > 0) {
    parts.push(trendTexts.unmatched(amount(trendUnmatched)));
  }
  if (parts.length === 0 && refundsUnreconciled(trend)) parts.push(trendTexts.refundsOpen);
  if (namedCount(gap) > 0) {
    const gapAmount = member(trend, 'classification', 'classification_gap', 'amount_yuan');
    parts.push(trendTexts.classificationGap(namedCount(gap), yuanText(gapAmount)));
  }
  return parts.join('；');
}

function orderComparison(single: boolean, current: PeriodTotals, last: PeriodTotals): string {
  if (single) {
    return current.paidOrders === null ? '' : trendTexts.singlePeriodOrders(current.paidOrdersText);
  }
  if (current.paidOrders === null || last.paidOrders === null) return '';
  return current.paidOrders === last.paidOrders
    ? trendTexts.sameOrders(current.paidOrders)
    : trendTexts.orderChange(last.paidOrders, current.paidOrders);
}

function cashRefundDisclosure(current: PeriodTotals, last: PeriodTotals): string {
  const count = (totals: PeriodTotals) => namedCount(member(totals.cashRefundsInPeriod, 'count'));
  if (count(current) === 0 && count(last) === 0) return '';
  const amount = (totals: PeriodTotals) =>
    yuanText(member(totals.cashRefundsInPeriod, 'amount_yuan') ?? 0);
  return trendTexts.cashRefunds(amount(last), count(last), amount(current), count(current));
}

export function trendView(trend: unknown, linked = true, givenCoverage?: unknown): TrendView {
  if (!linked) {
    return {
      ...blankView,
      deltaText: trendTexts.notLinkedDelta,
      blockingCopyText: trendTexts.notLinked,
      periodText: trendTexts.notLinked,
      basisText: trendTexts.notLinked,
    };
  }
  const coverage = givenCoverage ?? member(trend, 'coverage');
  if (!isFields(trend) || trend.status === 'unavailable') return unavailableView(trend, coverage);

  const reasonKey = canonicalCopyKey(
    wordedText(firstGiven(asFields(trend), [...copyKeyNames.slice(0, 4), 'cannot_judge_reason'], { blankCounts: true })),
  );
  const gapCount = countIn(member(trend, 'classification', 'classification_gap'));
  const gap = gapCount > 0 || reasonKey === 'classification_gap';
  const unattributedCount = countIn(member(trend, 'orders_unattributed'));
  const unattributed = unattributedCount > 0 || reasonKey === 'payment_time_missing';
  const comparability =
    gap || unattributed
      ? 'incomplete'
      : wordedText(trend.comparability) ||
        (refundsUnreconciled(trend) ? 'incomplete' : 'complete');
  const complete = comparability === 'complete';
  const current = periodTotals(trend.this_year, gap || unattributed);
  const last = periodTotals(trend.last_year, false);
  const period = periodText(trend.period);
  const basis = basisText(trend);

  const truncated =
    trend.detail_truncated === true ||
    trend.truncated === true ||
    canonicalCopyKey(wordedText(firstGiven(asFields(trend), ['truncation_copy_key', 'copy_key'], { blankCounts: true }))) ===
      'detail_truncated' ||
    member(coverage, 'order_details', 'truncated') === true ||
    (complete && member(coverage, 'orders', 'truncated') === true);

  const refundUnsettled =
    (current.unmatchedRefund ?? 0) > 0 ||
    (last.unmatchedRefund ?? 0) > 0 ||
    current.refundReconciled === false ||
    last.refundReconciled === false ||
    trend.refund_reconciled === false ||
    positive(member(current.cashRefundsInPeriod, 'pending_count')) > 0 ||
    positive(member(last.cashRefundsInPeriod, 'pending_count')) > 0;

  const ratio = deltaRatio(trend, complete, current, last);
  const single = complete && refundUnsettled;
  let deltaText = '';
  let valueSummaryText = '';
  let blockingCopyText = '';
  let hasDeterministicDelta = false;
  if (single) {
    deltaText = cannotJudgeTexts.refund_not_reconciled;
    valueSummaryText = trendTexts.valueSummary(
      current.grossText,
      current.refundConfirmedText,
      current.netText,
    );
  } else if (complete && ratio !== null) {
    hasDeterministicDelta = true;
    const p = percent(ratio);
    if (ratio < 0) deltaText = trendTexts.decline(p, last.netText, current.netText);
    else if (ratio > 0) deltaText = trendTexts.rise(p, last.netText, current.netText);
    else deltaText = trendTexts.flat(last.netText, current.netText);
  } else if (complete && trend.direction === 'decline') {
    deltaText = trendTexts.declineWithoutRatio(last.netText, current.netText);
  } else {
    blockingCopyText = cannotJudgeCopy({ coverage, trend }).text;
    deltaText = trendTexts.cannotJudge(blockingCopyText);
  }

  const prepayCount = namedCount(member(trend, 'prepay_related', 'count'));
  const unknownAmounts = namedCount(member(trend, 'orders_unattributed', 'unknown_amount_orders'));
  const attributionNotice =
    unattributedCount > 0
      ? trendTexts.attribution(
          namedCount(unattributedCount),
          yuanText(member(trend, 'orders_unattributed', 'amount_yuan')),
          unknownAmounts,
        )
      : '';
  const rowsSource = current.source;
  const row = (key: TrendRowKey, lastText: string, currentText: string): TrendRow => ({
    key,
    label: trendTexts.rows[key],
    last: lastText,
    current: currentText,
    source: rowsSource,
    period,
  });
  const titled = complete && !single && ratio !== null;

  return {
    available: true,
    singlePeriodValues: single,
    valueRows: [
      {
        key: 'paid_gross_yuan',
        label: trendTexts.valueRows.paid_gross_yuan,
        value: current.grossText,
      },
      {
        key: 'refund_confirmed_yuan',
        label: trendTexts.valueRows.refund_confirmed_yuan,
        value: current.refundConfirmedText,
      },
      { key: 'paid_net_yuan', label: trendTexts.valueRows.paid_net_yuan, value: current.netText },
    ],
    rows: [
      row('paid_gross_yuan', last.grossText, current.grossText),
      row('refund_confirmed_yuan', last.refundConfirmedText, current.refundConfirmedText),
      row('paid_net_yuan', last.netText, current.netText),
      row('paid_orders', last.paidOrdersText, current.paidOrdersText),
    ],
    lastHeader:
      attributionNotice !== ''
        ? trendTexts.scopedLastHeader
        : wordedText(member(trend.period, 'compare_label')) || trendTexts.compareLabel,
    currentHeader:
      attributionNotice !== ''
        ? trendTexts.scopedThisHeader
        : wordedText(member(trend.period, 'current_label')) || trendTexts.currentLabel,
    attributionNotice,
    deltaText,
    hasDeterministicDelta,
    orderComparisonText: orderComparison(single, current, last),
    scopeRuleText: trendTexts.scopeRule,
    prepayDisclosure:
      prepayCount > 0
        ? trendTexts.prepay(
            prepayCount,
            yuanText(member(trend, 'prepay_related', 'amount_yuan'), ''),
          )
        : '',
    cashRefundDisclosure: cashRefundDisclosure(current, last),
    truncationNotice: truncated ? cannotJudgeTexts.detail_truncated : '',
    unmatchedRefundWarning: unmatchedWarning(trend, current, last, gapCount),
    periodText: period,
    basisText: basis,
    financeDataThrough: financeThrough(trend),
    exclusionNotes: exclusionNotes({ trend, coverage }),
    blockingCopyText,
    emptyStateTitle: !titled
      ? trendTexts.emptyTitle
      : ratio! > 0
        ? trendTexts.titleRise
        : ratio === 0
          ? trendTexts.titleFlat
          : trendTexts.titleDecline,
    emptyStateNote: titled ? trendTexts.comparableNote : '',
    valueSummaryText,
    thisYear: current,
    lastYear: last,
  };
}
