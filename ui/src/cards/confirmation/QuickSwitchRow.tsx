import { joinClasses } from '../../shared/joinClasses';
import { uniqueKeys } from '../../shared/uniqueKeys';
import styles from './OrderConfirmCard.module.css';
import type { QuickSwitchOption } from './quickOptions';

export interface QuickSwitchRowProps {
  label: string;
  options: QuickSwitchOption[];
  disabled: boolean;
  onPick: (option: QuickSwitchOption) => void;
}

export function QuickSwitchRow(props: QuickSwitchRowProps) {
  if (props.options.length === 0) return null;
  // Two options may share an id (one gift in two counts).
  const keys = uniqueKeys(props.options.map((option) => option.key));
  return (
    <div className={styles.quickSwitchRow}>
      <span className={styles.quickSwitchLabel}>{props.label}</span>
      <div className={styles.quickSwitchChips}>
        {props.options.map((option, index) => (
          <button
            key={keys[index]}
            type="button"
            className={joinClasses(
              styles.quickSwitchChip,
              option.selected && styles.quickSwitchChipActive,
            )}
            aria-pressed={option.selected}
            disabled={props.disabled}
            onClick={() => props.onPick(option)}
          >
            {option.label}
          </button>
        ))}
      </div>
    </div>
  );
}
