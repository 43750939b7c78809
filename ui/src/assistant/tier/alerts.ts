// Change alerts of the brief: objective changes of spending against the same period a year
// before, with their evidence and read state.
import {
  firstOfValues,
  labelFor,
  member,
  isFields,
  wordedText,
  type Fields,
} from '../../fields/readers';
import { withoutExclusionClauses } from '../display/exclusionClauses';
import { evidenceItems, type EvidenceItem } from '../display/evidence';
import { glossEvidenceText, glossedOr } from '../display/glossary';
import { alertTexts } from '../texts';
import { trendView } from '../trend/trendView';

export interface ReadMark {
  read: boolean;
  fingerprint: string;
}

// Alert key to what the operator has seen of it, per customer context.
export type ReadAlertRecord = Readonly<Record<string, ReadMark>>;

export interface AlertItem {
  key: string;
  kind: string;
  read: boolean;
  title: string;
  summary: string;
  facts: EvidenceItem[];
  inferences: EvidenceItem[];
  unverified: EvidenceItem[];
  suggestedNext: string;
  asOf: string;
  generatedAt: string;
  disclaimer: string;
  basisText: string;
  periodText: string;
  deltaText: string;
  orderComparisonText: string;
  unmatchedRefundWarning: string;
  scopeRuleText: string;
  prepayDisclosure: string;
  cashRefundDisclosure: string;
  truncationNotice: string;
  exclusionNotes: string[];
}

function isRead(alert: Fields, entry: unknown): boolean {
  if (alert.read === true) return true;
  if (entry === undefined) return false;
  if (!isFields(entry)) return Boolean(entry);
  const seen = wordedText(entry.fingerprint);
  const now = wordedText(alert.evidence_fingerprint);
  // Read earlier, but on other evidence: unread again.
  if (seen !== '' && now !== '' && seen !== now) return false;
  return Boolean(entry.read);
}

function disclaimerOf(kind: string): string {
  return kind === 'level_adjustment' || kind === 'source_conflict'
    ? alertTexts.disclaimers[kind]
    : alertTexts.disclaimers.other;
}

function titleOf(alert: Fields, kind: string): string {
  const title = glossEvidenceText(alert.title);
  const replaced =
    title === '' ||
    title.includes(alertTexts.oldTitleWords) ||
    (kind === 'period_decline' && !title.includes(alertTexts.spendingWords));
  return replaced ? alertTexts.standardTitle : title;
}

export function alertItems(brief: unknown, record: ReadAlertRecord, linked: boolean): AlertItem[] {
  if (!linked || !isFields(brief)) return [];
  const trend = trendView(brief.trend, true, brief.coverage);
  const coverage = brief.coverage ?? member(brief.trend, 'coverage');
  const alerts = Array.isArray(brief.alerts) ? brief.alerts : [];
  const seen = new Set<string>();
  const items: AlertItem[] = [];
  alerts.forEach((alert, index) => {
    if (!isFields(alert)) return;
    const key = firstOfValues([alert.alert_key, alert.id], wordedText) || `alert_${index}`;
    if (seen.has(key)) return;
    seen.add(key);
    const kind = wordedText(alert.kind) || 'period_decline';

    const summaryText = withoutExclusionClauses(glossEvidenceText(alert.summary));
    const parts = summaryText === '' ? [] : [summaryText];
    if (trend.available && (kind === 'period_decline' || kind === 'spend_weakening')) {
      if (trend.singlePeriodValues) {
        parts.push(trend.valueSummaryText, alertTexts.unsettled);
      } else if (trend.thisYear && trend.lastYear) {
        const netLine = alertTexts.netLine(trend.lastYear.netText, trend.thisYear.netText);
        if (!summaryText.includes(netLine)) parts.push(netLine);
      }
    }

    items.push({
      key,
      kind,
      read: isRead(alert, labelFor(record, key)),
      title: titleOf(alert, kind),
      summary: parts.length > 0 ? parts.join(alertTexts.summaryJoin) : alertTexts.summaryFallback,
      facts: evidenceItems(alert.facts, alertTexts.fact),
      inferences: evidenceItems(alert.inferences, alertTexts.inference),
      unverified: evidenceItems(alert.unverified, alertTexts.unverified),
      // Words the glossary takes out whole leave the standard step.
      suggestedNext: glossedOr(alert.suggested_next, alertTexts.suggestedNext),
      asOf: firstOfValues([
        alert.finance_data_through,
        alert.data_through,
        brief.finance_data_through,
        brief.data_through,
        member(brief.trend, 'finance_data_through'),
        member(brief.trend, 'data_through'),
        member(coverage, 'finance_data_through'),
        member(coverage, 'orders', 'as_of'),
        alert.as_of,
      ], wordedText),
      generatedAt: firstOfValues([alert.generated_at, alert.as_of, brief.as_of], wordedText),
      disclaimer: disclaimerOf(kind),
      basisText: withoutExclusionClauses(
        glossedOr(alert.basis, trend.basisText),
      ),
      periodText: firstOfValues([alert.period_text, alert.period], wordedText) || trend.periodText,
      deltaText: trend.deltaText,
      orderComparisonText: trend.orderComparisonText,
      unmatchedRefundWarning: trend.unmatchedRefundWarning,
      scopeRuleText: trend.scopeRuleText,
      prepayDisclosure: trend.prepayDisclosure,
      cashRefundDisclosure: trend.cashRefundDisclosure,
      truncationNotice: trend.truncationNotice,
      exclusionNotes: trend.exclusionNotes,
    });
  });
  return items;
}

// Alerts the backend reports read, and the one the operator opened, become read.
export function markAlertsRead(
  record: ReadAlertRecord,
  rawAlerts: unknown,
  selectedKey?: string,
): ReadAlertRecord {
  // Own entries only, also for keys such as "__proto__": built from entries, never assigned.
  const marks: [string, ReadMark][] = [];
  for (const alert of Array.isArray(rawAlerts) ? rawAlerts : []) {
    if (!isFields(alert)) continue;
    const key = firstOfValues([alert.alert_key, alert.alertKey, alert.id], wordedText);
    const fingerprint =
      firstOfValues([alert.evidence_fingerprint, alert.evidenceFingerprint], wordedText);
    if (key !== '' && (alert.read === true || key === selectedKey)) {
      marks.push([key, { read: true, fingerprint }]);
    }
  }
  const entries = [...Object.entries(record), ...marks];
  if (selectedKey && !entries.some(([key]) => key === selectedKey)) {
    entries.push([selectedKey, { read: true, fingerprint: '' }]);
  }
  return Object.fromEntries(entries);
}

export function alertAsOfText(item: AlertItem, currentThrough: string): string {
  if (item.asOf === '') return '';
  const line = alertTexts.asOf(item.asOf);
  if (currentThrough === '' || currentThrough === item.asOf) return line;
  const generated = item.generatedAt === '' ? '' : alertTexts.generatedAt(item.generatedAt);
  return `${line}${generated}${alertTexts.snapshot}`;
}

// The alert shown in the pane and the discover bar.
export function shownAlert(items: AlertItem[], selectedKey: string): AlertItem | null {
  return items.find((item) => item.key === selectedKey) ?? items[0] ?? null;
}
