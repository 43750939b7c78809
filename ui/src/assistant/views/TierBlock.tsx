import styles from '../../app/index.module.css';
import { joinClasses } from '../../shared/joinClasses';
import type { TierView } from '../tier/tierView';

export interface TierBlockProps {
  tier: TierView;
}

const toneClass = {
  normal: '',
  warning: styles.assistantLevelBadgeWarn,
  muted: styles.assistantLevelBadgeMuted,
};

// The business tier: a pending tier shows as pending, never as a grade or a zero.
export function TierBlock({ tier }: TierBlockProps) {
  const amounts = [tier.ytdText, tier.priorYearText].filter((text) => text !== '');
  return (
    <div className={styles.assistantLevelBlock}>
      <div className={styles.assistantLevelTop}>
        <span
          className={joinClasses(styles.assistantLevelBadge, toneClass[tier.tone])}
          data-level-status={tier.status}
          data-level-basis={tier.basis}
        >
          {tier.badgeText}
        </span>
        <span className={styles.assistantLevelBasis}>{tier.basisNote}</span>
      </div>
      {amounts.length > 0 && (
        <div className={styles.assistantLevelAmounts}>{amounts.join(' · ')}</div>
      )}
      {tier.comparabilityNote !== '' && (
        <div className={styles.assistantLevelPrior}>{tier.comparabilityNote}</div>
      )}
    </div>
  );
}
