import { joinClasses } from '../../shared/joinClasses';
import { exchangePanelYuan } from './confirmCardModel';
import styles from './OrderConfirmCard.module.css';

export interface SettlementRowProps {
  label: string;
  value: number;
  emphasis?: boolean;
}

export function SettlementRow({ label, value, emphasis }: SettlementRowProps) {
  return (
    <div className={joinClasses(styles.confirmCalcRow, emphasis && styles.confirmCalcRowEmphasis)}>
      <span className={styles.confirmCalcLabel}>{label}</span>
      <span className={styles.confirmCalcValue}>{exchangePanelYuan(value)}</span>
    </div>
  );
}
