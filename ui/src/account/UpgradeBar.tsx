import { Modal } from 'antd';
import { Tooltip } from '../shared/Tooltip';
import styles from '../app/index.module.css';
import { joinClasses } from '../shared/joinClasses';
import {
  barUpgradeStates,
  type UpgradeState,
  upgradeButtonLabel,
  upgradeProgressText,
} from '../upgrade/upgradeState';
import { upgradeBarTexts as texts } from './texts';

export interface UpgradeBarProps {
  upgrade: UpgradeState;
  // The shell offers self-upgrade ("selfUpgrade").
  supported: boolean;
  onInstall: () => void;
  onRetry: () => void;
}

// The status line at the foot of the sidebar that offers, follows and retries an upgrade.
export function UpgradeBar({ upgrade, supported, onInstall, onRetry }: UpgradeBarProps) {
  const [modal, dialogHolder] = Modal.useModal();
  if (!supported || !barUpgradeStates.includes(upgrade.state)) return null;

  const status = upgradeProgressText(upgrade);
  const label = upgradeButtonLabel(upgrade);
  const failed = upgrade.state === 'failed';
  const confirmInstall = () =>
    void modal.confirm({
      title: texts.confirmTitle,
      content: texts.confirmText(upgrade.latest),
      okText: texts.confirm,
      cancelText: texts.cancel,
      onOk: onInstall,
    });

  return (
    <div className={styles.statusBar}>
      {dialogHolder}
      {upgrade.state === 'downloading' && (
        <div
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={upgrade.progress ?? undefined}
          className={joinClasses(
            styles.upgradeProgress,
            upgrade.progress === null && styles.upgradeProgressIndeterminate,
          )}
        >
          <div
            className={styles.upgradeProgressFill}
            style={upgrade.progress === null ? undefined : { width: `${upgrade.progress}%` }}
          />
        </div>
      )}
      {status !== '' && (
        <span className={joinClasses(styles.upgradeStatus, failed && styles.upgradeError)}>
          {status}
        </span>
      )}
      {failed && (
        <Tooltip title={texts.retryTip}>
          <button type="button" className={styles.upgradeButton} onClick={onRetry}>
            {label}
          </button>
        </Tooltip>
      )}
      {upgrade.state === 'available' && (
        <Tooltip
          title={upgrade.latest === '' ? texts.upgradeTip : texts.availableTip(upgrade.latest)}
        >
          <button
            type="button"
            className={joinClasses(styles.upgradeButton, styles.upgradeButtonAvailable)}
            onClick={confirmInstall}
          >
            <span className={styles.upgradeDot} aria-hidden />
            {label}
          </button>
        </Tooltip>
      )}
    </div>
  );
}
