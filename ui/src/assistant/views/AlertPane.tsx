import { Button, Typography } from 'antd';
import styles from '../../app/index.module.css';
import { joinClasses } from '../../shared/joinClasses';
import { alertAsOfText, type AlertItem } from '../tier/alerts';
import type { TierView } from '../tier/tierView';
import type { TrendView } from '../trend/trendView';
import { alertTexts, alertViewTexts, cardTexts } from '../texts';
import { EvidenceGroup } from './EvidenceGroup';
import { TrendTable } from './TrendTable';
import { WholeRuns } from '../../shared/WholeRuns';

export interface AlertPaneProps {
  alert: AlertItem | null;
  trend: TrendView;
  tier: TierView | null;
  onContinueAsk(question?: string): void;
  onOpenOrders(): void;
  onOpenLink?(url: string): void;
}

const plainItems = (label: string, texts: string[]) =>
  texts.map((text) => ({
    kind: label,
    text,
    source: '',
    occurredAt: '',
    quote: '',
    unavailable: false,
    unavailableReason: '',
    duplicateText: '',
  }));

// "变化分析与依据": the shown alert with the figures and evidence behind it.
export function AlertPane(props: AlertPaneProps) {
  const { alert, trend, tier, onContinueAsk, onOpenOrders, onOpenLink } = props;
  const t = alertViewTexts;
  if (alert === null) {
    return (
      <div className={styles.assistantWrap}>
        <div className={styles.assistantNoteCard}>
          <strong>{t.noChange}</strong>
          <div>{t.paneNoAlertText}</div>
          <Button autoInsertSpace={false} onClick={() => onContinueAsk(t.paneNoAlertQuestion)}>
            {t.continueAsk}
          </Button>
        </div>
      </div>
    );
  }
  const asOf = alertAsOfText(alert, trend.financeDataThrough);
  const evidence = [
    [alertTexts.fact, alert.facts],
    [alertTexts.inference, alert.inferences],
    [alertTexts.unverified, alert.unverified],
  ] as const;
  const lines = [
    alert.summary,
    alert.deltaText && cardTexts.delta + alert.deltaText,
    alert.orderComparisonText && cardTexts.orders + alert.orderComparisonText,
    alert.scopeRuleText,
    alert.prepayDisclosure,
    alert.cashRefundDisclosure,
    alert.periodText,
    alert.basisText && cardTexts.basis + alert.basisText,
  ].filter((text) => text !== '');
  const tierLines = tier
    ? [tier.badgeText, tier.basisNote, tier.ytdText, tier.priorYearText].filter((text) => text)
    : [];
  return (
    <div className={styles.assistantWrap}>
      <div
        className={joinClasses(
          styles.assistantAlertCard,
          alert.read && styles.assistantAlertCardRead,
        )}
        data-alert-key={alert.key}
      >
        <div className={styles.assistantAlertHeader}>
          <span className={styles.assistantAlertTag}>
            {alert.read ? cardTexts.alertTagRead : cardTexts.alertTagUnread}
          </span>
          {asOf !== '' && <span>{asOf}</span>}
        </div>
        <div className={styles.assistantAlertTitle}>{alert.title}</div>
        <div className={styles.assistantAlertBody}>
          {lines.map((text) => (
            <div key={text}>
              <WholeRuns text={text} />
            </div>
          ))}
          {alert.unmatchedRefundWarning !== '' && (
            <Typography.Text type="warning">
              {cardTexts.warning + alert.unmatchedRefundWarning}
            </Typography.Text>
          )}
          <div className={styles.assistantAlertDisclaimer}>{alert.disclaimer}</div>
        </div>
      </div>
      {tierLines.length > 0 && (
        <div className={styles.assistantNoteCard}>
          <strong>{t.tierCardTitle}</strong>
          {tierLines.map((text) => (
            <div key={text}>{text}</div>
          ))}
        </div>
      )}
      {trend.available && <TrendTable trend={trend} variant="pane" />}
      <div className={styles.assistantNoteCard}>
        <strong>{t.evidenceCardTitle}</strong>
        {evidence.map(([label, items]) => (
          <EvidenceGroup key={label} label={label} items={items} onOpenLink={onOpenLink} />
        ))}
        <EvidenceGroup
          label={t.exclusionGroup}
          items={plainItems(t.exclusionGroup, alert.exclusionNotes)}
          onOpenLink={onOpenLink}
        />
        <EvidenceGroup
          label={t.nextStepGroup}
          items={plainItems(t.nextStepGroup, [alert.suggestedNext])}
          onOpenLink={onOpenLink}
        />
      </div>
      <Button autoInsertSpace={false} onClick={() => onContinueAsk(t.basisQuestion(alert.title))}>
        {t.continueAsk}
      </Button>
      <Button autoInsertSpace={false} onClick={onOpenOrders}>
        {t.openOrders}
      </Button>
    </div>
  );
}
