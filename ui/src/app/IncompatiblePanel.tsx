import { WarningOutlined } from '@ant-design/icons';
import styles from './index.module.css';
import { appTexts } from './texts';

export function IncompatiblePanel() {
  return (
    <div className={styles.upgradeBody} role="alert">
      <WarningOutlined className={styles.emptyIcon} />
      <div className={styles.upgradeTitle}>{appTexts.incompatibleTitle}</div>
      <div className={styles.upgradeDesc}>{appTexts.incompatibleText}</div>
    </div>
  );
}
