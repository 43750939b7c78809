import { cardTexts as texts } from './cardTexts';
import styles from './OrderConfirmCard.module.css';
import type { QuickSwitchOption } from './quickOptions';
import { QuickSwitchRow } from './QuickSwitchRow';

export interface QuickSwitchCardProps {
  activities: QuickSwitchOption[];
  gifts: QuickSwitchOption[];
  disabled: boolean;
  onActivity: (option: QuickSwitchOption) => void;
  onGift: (option: QuickSwitchOption) => void;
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
      <QuickSwitchRow
        label={texts.activitySwitch}
        options={activities}
        disabled={disabled}
        onPick={onActivity}
      />
      <QuickSwitchRow
        label={texts.giftSwitch}
        options={gifts}
        disabled={disabled}
        onPick={onGift}
      />
    </div>
  );
}
