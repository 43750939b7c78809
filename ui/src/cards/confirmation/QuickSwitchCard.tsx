import { joinClasses } from '../../shared/joinClasses';
import { cardTexts as texts } from './cardTexts';
import styles from './OrderConfirmCard.module.css';
import type { QuickSwitchOption } from './quickOptions';

export interface QuickSwitchCardProps {
  activities: QuickSwitchOption[];
  gifts: QuickSwitchOption[];
  disabled: boolean;
  onActivity: (option: QuickSwitchOption) => void;
  onGift: (option: QuickSwitchOption) => void;
}

function SwitchRow(props: {
  label: string;
  options: QuickSwitchOption[];
  disabled: boolean;
  onPick: (option: QuickSwitchOption) => void;
}) {
  if (props.options.length === 0) return null;
  return (
    <div className={styles.quickSwitchRow}>
      <span className={styles.quickSwitchLabel}>{props.label}</span>
      <div className={styles.quickSwitchChips}>
        {props.options.map((option) => (
          <button
            key={option.key}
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

export function QuickSwitchCard({
  activities,
  gifts,
  disabled,
  onActivity,
  onGift,
}: QuickSwitchCardProps) {
  if (activities.length === 0 && gifts.length === 0) return null;
  return (
    <div className={styles.quickSwitchCard}>
      <SwitchRow
        label={texts.activitySwitch}
        options={activities}
        disabled={disabled}
        onPick={onActivity}
      />
      <SwitchRow label={texts.giftSwitch} options={gifts} disabled={disabled} onPick={onGift} />
    </div>
  );
}
