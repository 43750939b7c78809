import styles from '../../app/index.module.css';
import type { TrendView } from '../trend/trendView';
import { alertViewTexts } from '../texts';

export interface AlertEmptyCardProps {
  linked: boolean;
  briefLoading: boolean;
  trend: TrendView;
}

// In place of the alert cards: no alert is no all-clear, and an unlinked customer has no ERP side.
export function AlertEmptyCard({ linked, briefLoading, trend }: AlertEmptyCardProps) {
  const t = alertViewTexts;
  if (!linked) {
    return (
      <div className={styles.assistantNoteCard} data-alert-empty="unlinked">
        <strong>{t.unlinkedCardTitle}</strong>
        <div>{t.unlinkedTitle}</div>
        <div>{t.unlinkedText}</div>
      </div>
    );
  }
  const title = briefLoading ? t.checking : trend.emptyStateTitle || t.noChange;
  const blocking = trend.hasDeterministicDelta ? '' : trend.blockingCopyText;
  return (
    <div className={styles.assistantNoteCard} data-alert-empty="none">
      <strong>{t.emptyCardTitle}</strong>
      <div>{title}</div>
      {blocking !== '' && <div>{blocking}</div>}
      {trend.emptyStateNote !== '' && <div>{trend.emptyStateNote}</div>}
      <div>{t.noAlertNotRisk}</div>
    </div>
  );
}
