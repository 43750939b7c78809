import styles from '../app/index.module.css';
import { Pressable } from '../shared/Pressable';
import { profileTexts } from './texts';

export type ProfileWorkbenchTarget = 'order' | 'detail' | 'analyse';

export interface WorkbenchLinksProps {
  onOpenWorkbench(target: ProfileWorkbenchTarget): void;
}

const links: [string, ProfileWorkbenchTarget][] = [
  [profileTexts.linkOrders, 'order'],
  [profileTexts.linkEditProfile, 'detail'],
  [profileTexts.linkStatistics, 'analyse'],
];

export function WorkbenchLinks({ onOpenWorkbench }: WorkbenchLinksProps) {
  return (
    <div className={styles.linkRow}>
      {links.map(([label, target]) => (
        <Pressable key={target} className={styles.link} onPress={() => onOpenWorkbench(target)}>
          {label}
        </Pressable>
      ))}
    </div>
  );
}
