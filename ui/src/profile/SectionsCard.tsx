import { RightOutlined } from '@ant-design/icons';
import styles from '../app/index.module.css';
import { Pressable } from '../shared/Pressable';
import { profileSections, type ProfileSectionKey } from './texts';

export interface SectionsCardProps {
  summaries: Partial<Record<ProfileSectionKey, string>>;
  onOpenSection(key: ProfileSectionKey): void;
}

// One row per section: its title, a summary and a chevron; the row opens the section.
export function SectionsCard({ summaries, onOpenSection }: SectionsCardProps) {
  return (
    <div className={styles.cardList}>
      {profileSections.map(({ key, title }) => (
        <Pressable key={key} as="div" className={styles.listRow} onPress={() => onOpenSection(key)}>
          <span className={styles.listRowValue}>{title}</span>
          {summaries[key] !== undefined && (
            <span className={styles.listRowSummary}>{summaries[key]}</span>
          )}
          <RightOutlined className={styles.listRowChevron} aria-hidden />
        </Pressable>
      ))}
    </div>
  );
}
