import { ClockCircleOutlined } from '@ant-design/icons';
import { Button } from 'antd';
import { Tooltip } from '../../shared/Tooltip';
import { joinClasses } from '../../shared/joinClasses';
import { cardTexts as texts } from './cardTexts';
import styles from './OrderConfirmCard.module.css';
import { SubmitLockBar } from './SubmitLockBar';

export interface ConfirmDockProps {
  aiFixing: boolean;
  draftExpired: boolean;
  locked: boolean;
  lockNote?: string;
  onLockRetry?: () => void;
  totalText: string;
  subLine: string;
  detailOpen: boolean;
  detail: [string, string][];
  onToggleDetail: () => void;
  submitting: boolean;
  onModify: () => void;
  submitText: string;
  // Shown as the button's tooltip too (the missing address).
  submitTip?: string;
  submitDisabled: boolean;
  onSubmit: () => void;
}

export function ConfirmDock(props: ConfirmDockProps) {
  const submit = (
    <Button
      type="primary"
      autoInsertSpace={false}
      className={styles.confirmSubmit}
      loading={props.submitting}
      disabled={props.submitDisabled}
      onClick={props.onSubmit}
    >
      {props.submitText}
    </Button>
  );
  return (
    <div
      className={joinClasses(
        styles.confirmDock,
        (props.aiFixing || props.draftExpired) && styles.confirmDockAlerted,
      )}
    >
      {props.aiFixing && (
        <div className={styles.confirmDockAlert} role="alert">
          {texts.aiFixing}
        </div>
      )}
      {props.locked && !props.aiFixing && (
        <SubmitLockBar note={props.lockNote} onRetry={props.onLockRetry} />
      )}
      {props.draftExpired && (
        <div className={styles.confirmDockExpired}>
          <ClockCircleOutlined aria-hidden />
          <span>{texts.draftExpired}</span>
        </div>
      )}
      <div className={styles.confirmDockMain}>
        <div className={styles.confirmDockFigures}>
          <span className={styles.confirmDockTotal}>
            <span className={styles.confirmDockTotalLabel}>{texts.total}</span>
            <span className={styles.confirmDockTotalValue}>{props.totalText}</span>
          </span>
          <div className={styles.confirmDockBreakdown}>
            <span className={styles.confirmDockSub}>{props.subLine}</span>
            {props.detailOpen && (
              <div className={styles.confirmDockDetail}>
                {props.detail.map(([label, value]) => (
                  <span key={label} className={styles.confirmDockDetailItem}>
                    <span className={styles.confirmDockDetailLabel}>{label}</span>
                    <span className={styles.confirmDockDetailValue}>{value}</span>
                  </span>
                ))}
              </div>
            )}
          </div>
        </div>
        <div className={styles.confirmDockActions}>
          <button
            type="button"
            className={styles.confirmDockDetailToggle}
            aria-expanded={props.detailOpen}
            onClick={props.onToggleDetail}
          >
            {texts.detailToggle}
          </button>
          <Button
            autoInsertSpace={false}
            className={styles.confirmModify}
            disabled={props.submitting}
            onClick={props.onModify}
          >
            {texts.modify}
          </Button>
          {props.submitTip ? <Tooltip title={props.submitTip}>{submit}</Tooltip> : submit}
        </div>
      </div>
    </div>
  );
}
