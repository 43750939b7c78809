import { Button, Typography } from 'antd';
import styles from '../../app/index.module.css';
import { joinClasses } from '../../shared/joinClasses';
import { alertAsOfText, type AlertItem } from '../tier/alerts';
import { cardTexts } from '../texts';
import { WholeRuns } from '../../shared/WholeRuns';

export interface AlertCardProps {
  alert: AlertItem;
  // The cut-off the alert is compared with: the coverage's on the home view.
  currentThrough: string;
  onOpen(key: string): void;
}

// One change alert on the home view; a missing line is left out, the disclaimer never.
export function AlertCard({ alert, currentThrough, onOpen }: AlertCardProps) {
  const lines = [
    ['', alert.summary],
    [cardTexts.delta, alert.deltaText],
    [cardTexts.orders, alert.orderComparisonText],
  ].filter(([, text]) => text !== '');
  const notes = [
    alert.scopeRuleText,
    alert.prepayDisclosure,
    alert.cashRefundDisclosure,
    alert.periodText,
    alert.basisText === '' ? '' : cardTexts.basis + alert.basisText,
    alert.truncationNotice,
  ].filter((text) => text !== '');
  const asOf = alertAsOfText(alert, currentThrough);
  const tagClass = joinClasses(
    styles.assistantAlertTag,
    alert.read && styles.assistantAlertTagRead,
  );
  return (
    <div
      className={joinClasses(
        styles.assistantAlertCard,
        alert.read && styles.assistantAlertCardRead,
      )}
      data-alert-key={alert.key}
      data-alert-kind={alert.kind}
      data-alert-read={alert.read ? '1' : '0'}
    >
      <div className={styles.assistantAlertHeader}>
        <span className={tagClass}>
          {alert.read ? cardTexts.alertTagRead : cardTexts.alertTagUnread}
        </span>
        {asOf !== '' && <span>{asOf}</span>}
      </div>
      <div className={styles.assistantAlertTitle}>{alert.title}</div>
      <div className={styles.assistantAlertBody}>
        {lines.map(([label, text]) => (
          <div key={label + text}>
            <WholeRuns text={label + text} />
          </div>
        ))}
        {alert.unmatchedRefundWarning !== '' && (
          <Typography.Text type="warning">
            {cardTexts.warning + alert.unmatchedRefundWarning}
          </Typography.Text>
        )}
        <div className={styles.assistantAlertDisclaimer}>{alert.disclaimer}</div>
        {notes.map((text) => (
          <div key={text}>
            <WholeRuns text={text} />
          </div>
        ))}
      </div>
      <Button autoInsertSpace={false} size="small" onClick={() => onOpen(alert.key)}>
        {cardTexts.openAlert}
      </Button>
    </div>
  );
}
