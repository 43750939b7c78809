import { ExclamationCircleFilled } from '@ant-design/icons';
import { Button } from 'antd';
import type { DuplicateOrderGuard } from './duplicateGuard';
import styles from './OrderConfirmCard.module.css';

export interface DuplicateOrderGuardBarProps {
  guard: DuplicateOrderGuard;
  disabled: boolean;
  onAction: (action: string) => void;
}

export function DuplicateOrderGuardBar({ guard, disabled, onAction }: DuplicateOrderGuardBarProps) {
  return (
    <div className={styles.duplicateGuardBar} role="alert" data-duplicate-guard="">
      <div className={styles.duplicateGuardHead}>
        <ExclamationCircleFilled aria-hidden />
        <span>{guard.title}</span>
      </div>
      <div className={styles.duplicateGuardBody}>{guard.body}</div>
      <div className={styles.duplicateGuardActions}>
        {guard.actions.map((action) => (
          <Button
            key={action.key}
            size="small"
            autoInsertSpace={false}
            className={styles.duplicateGuardBtn}
            disabled={disabled}
            onClick={() => onAction(action.key)}
          >
            {action.label}
          </Button>
        ))}
      </div>
    </div>
  );
}
