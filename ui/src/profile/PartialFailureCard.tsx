import styles from '../app/index.module.css';
import { Pressable } from '../shared/Pressable';
import { profileTexts } from './texts';

export interface PartialFailureCardProps {
  onRetry(): void;
}

export function PartialFailureCard({ onRetry }: PartialFailureCardProps) {
  return (
    <div className={styles.cardList}>
      <div className={styles.listRow}>
        <span className={styles.listRowValue}>{profileTexts.partialFailure}</span>
        <Pressable className={styles.listRowAction} onPress={onRetry}>
          {profileTexts.retry}
        </Pressable>
      </div>
    </div>
  );
}
