import styles from './index.module.css';
import { appTexts } from './texts';

// The place of a view that comes with a later version of the page.
export function ComingView() {
  return (
    <div className={styles.empty} data-state-view="coming">
      <div className={styles.emptyTitle}>{appTexts.comingTitle}</div>
      <div className={styles.emptyDesc}>{appTexts.comingText}</div>
    </div>
  );
}
