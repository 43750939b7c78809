import { Typography } from 'antd';
import styles from '../../app/index.module.css';
import type { TrendView } from '../trend/trendView';
import { trendTableTexts } from '../texts';
import { WholeRuns } from '../../shared/WholeRuns';

export interface TrendTableProps {
  trend: TrendView;
  // The home view draws a conclusion and a warning; the alert pane leaves both to its alert card.
  variant: 'home' | 'pane';
  // The coverage's cut-off, shown when the trend has none of its own (home view only).
  fallbackThrough?: string;
}

// This period against the same period a year before: gross, refunds, net and orders.
export function TrendTable({ trend, variant, fallbackThrough = '' }: TrendTableProps) {
  const home = variant === 'home';
  const t = trendTableTexts;
  const through = trend.financeDataThrough || (home ? fallbackThrough : '');
  const disclosures = [
    trend.scopeRuleText,
    trend.prepayDisclosure,
    trend.cashRefundDisclosure,
    trend.truncationNotice,
    ...(home ? [] : trend.exclusionNotes),
  ].filter((text) => text !== '');
  const sourceParts = [trend.periodText, trend.basisText].filter((text) => text !== '');
  const showSource = home ? sourceParts.length > 0 || through !== '' : true;
  return (
    <div className={styles.assistantTrendTable}>
      <strong className={styles.assistantTrendHeader}>{home ? t.homeTitle : t.paneTitle}</strong>
      {trend.singlePeriodValues
        ? trend.valueRows.map((row) => (
            <div key={row.key} className={styles.assistantTrendValueRow}>
              <span>{row.label}</span>
              <span>{row.value}</span>
            </div>
          ))
        : (trend.rows.length > 0 || !home) && (
            <>
              <div className={styles.assistantTrendRow}>
                <span>{t.itemHeader}</span>
                <span>{trend.lastHeader}</span>
                <span>{trend.currentHeader}</span>
              </div>
              {trend.attributionNotice !== '' && (
                <Typography.Text type="warning">{trend.attributionNotice}</Typography.Text>
              )}
              {trend.rows.map((row) => (
                <div key={row.key} className={styles.assistantTrendRow} data-trend-row={row.key}>
                  <span>{row.label}</span>
                  <span>{row.last}</span>
                  <span>{row.current}</span>
                </div>
              ))}
            </>
          )}
      {home && (
        <div>{(trend.singlePeriodValues ? t.judgement : t.conclusion) + trend.deltaText}</div>
      )}
      {home && trend.orderComparisonText !== '' && <div>{trend.orderComparisonText}</div>}
      {disclosures.map((text) => (
        <div key={text}>{text}</div>
      ))}
      {home && trend.unmatchedRefundWarning !== '' && (
        <Typography.Text type="warning">{t.warning + trend.unmatchedRefundWarning}</Typography.Text>
      )}
      {showSource && (
        <div className={styles.assistantSourceLine}>
          {sourceParts.map((text) => (
            <span key={text}>
              <WholeRuns text={text} />
            </span>
          ))}
          {through !== '' && (
            <span>
              <WholeRuns text={t.through + through} />
            </span>
          )}
        </div>
      )}
    </div>
  );
}
