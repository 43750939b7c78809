import styles from '../app/index.module.css';
import { byStatus, type KeyStatus } from './keyStatus';
import { profileTexts } from './texts';

export interface Stat {
  label: string;
  status: KeyStatus;
  value(): string;
}

export interface StatsCardProps {
  title: string;
  stats: Stat[];
}

export function StatsCard({ title, stats }: StatsCardProps) {
  return (
    <section aria-label={title}>
      <div className={styles.groupLabel}>{title}</div>
      <div className={`${styles.card} ${styles.stat3}`}>
        {stats.map((stat) => (
          <div key={stat.label} className={styles.stat}>
            <div className={styles.statLabel}>{stat.label}</div>
            <div className={styles.statValue}>
              {byStatus(stat.status, profileTexts.failed, stat.value)}
            </div>
          </div>
        ))}
      </div>
    </section>
  );
}
