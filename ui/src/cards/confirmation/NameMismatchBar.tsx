import { WarningFilled } from '@ant-design/icons';
import { Tooltip } from '../../shared/Tooltip';
import { mismatchBarText, type NameMismatch } from './confirmCardModel';
import { cardTexts as texts } from './cardTexts';
import styles from './OrderConfirmCard.module.css';

export interface NameMismatchBarProps {
  mismatches: NameMismatch[];
  onLocate: () => void;
}

export function NameMismatchBar({ mismatches, onLocate }: NameMismatchBarProps) {
  if (mismatches.length === 0) return null;
  const lines = mismatches.map((entry) =>
    texts.mismatchLine(entry.draftName, entry.erpName, entry.productId),
  );
  return (
    <div className={styles.confirmDiffBar}>
      <WarningFilled className={styles.confirmDiffBarIcon} aria-hidden />
      <Tooltip
        title={lines.map((line) => (
          <div key={line}>{line}</div>
        ))}
      >
        <span className={styles.confirmDiffBarText}>{mismatchBarText(mismatches)}</span>
      </Tooltip>
      <button type="button" className={styles.confirmDiffBarAction} onClick={onLocate}>
        {texts.mismatchLocate}
      </button>
    </div>
  );
}
