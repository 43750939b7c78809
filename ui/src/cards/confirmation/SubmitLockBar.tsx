import { CloseCircleFilled, LoadingOutlined } from '@ant-design/icons';
import { joinClasses } from '../../shared/joinClasses';
import { cardTexts as texts } from './cardTexts';
import styles from './OrderConfirmCard.module.css';

export interface SubmitLockBarProps {
  note?: string;
  // Given when the lock is a failed check that the operator can run again.
  onRetry?: () => void;
}

export function SubmitLockBar({ note, onRetry }: SubmitLockBarProps) {
  return (
    <div
      className={joinClasses(styles.confirmDockLocked, onRetry && styles.confirmDockLockFailed)}
      role="status"
    >
      {onRetry ? <CloseCircleFilled aria-hidden /> : <LoadingOutlined aria-hidden />}
      <span>{note || texts.lockDefault}</span>
      {onRetry && (
        <button type="button" className={styles.confirmDockLockRetry} onClick={onRetry}>
          {texts.lockRetry}
        </button>
      )}
    </div>
  );
}
