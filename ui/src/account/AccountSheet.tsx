import { CloseOutlined } from '@ant-design/icons';
import { Tooltip } from '../shared/Tooltip';
import type { KeyboardEvent } from 'react';
import { useEffect, useRef } from 'react';
import styles from '../app/index.module.css';
import { joinClasses } from '../shared/joinClasses';
import {
  busyUpgradeStates,
  type UpgradeState,
  upgradeStatusText,
  versionLabel,
} from '../upgrade/upgradeState';
import { sheetScrollDelta } from './sheetScroll';
import { accountTexts as texts } from './texts';

export interface AccountSheetProps {
  open: boolean;
  // The stored user's nickname, else username.
  accountName: string;
  hostVersion: string;
  upgrade: UpgradeState;
  upgradeSupported: boolean;
  onClose: () => void;
  onSwitchAccount: () => void;
  onLogout: () => void;
  onCheck: () => void;
  requestFrame?: (run: () => void) => unknown;
}

const defaultFrame = (run: () => void) => window.requestAnimationFrame(run);

// The bottom sheet with the shared login and the client version; it stays mounted so that both
// directions of its slide animate.
export function AccountSheet({
  open,
  accountName,
  hostVersion,
  upgrade,
  upgradeSupported,
  onClose,
  onSwitchAccount,
  onLogout,
  onCheck,
  requestFrame = defaultFrame,
}: AccountSheetProps) {
  const switchRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return;
    const active = document.activeElement;
    const returnTo = active instanceof HTMLElement && active !== document.body ? active : null;
    requestFrame(() => switchRef.current?.focus());
    return () => {
      if (returnTo?.isConnected) returnTo.focus();
    };
    // Only opening and closing move the focus; requestFrame is a seam for tests.
  }, [open]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const sheet = event.currentTarget;
    const buttons = [...sheet.querySelectorAll<HTMLButtonElement>('button:not(:disabled)')];
    if (buttons.length === 0) return;
    const current = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    const next = buttons[current < 0 ? 0 : (current + step + buttons.length) % buttons.length];
    next.focus();
    const visible = sheet.getBoundingClientRect();
    sheet.scrollTop += sheetScrollDelta(visible, next.getBoundingClientRect());
  };

  const label = versionLabel(hostVersion);
  const status = upgradeStatusText(upgrade);
  const showClient = label !== '' || upgradeSupported;

  return (
    <>
      <div
        className={joinClasses(styles.sheetMask, open && styles.sheetMaskOpen)}
        aria-hidden
        onClick={onClose}
      />
      <div
        role="dialog"
        aria-modal="true"
        aria-label={texts.sheetTitle}
        aria-hidden={!open}
        inert={!open}
        className={joinClasses(styles.sheet, open && styles.sheetOpen)}
        onKeyDown={onKeyDown}
      >
        <div className={styles.sheetHead}>
          <span className={styles.sheetTitle}>{texts.sheetTitle}</span>
          <Tooltip title={texts.close}>
            <button
              type="button"
              className={styles.iconButton}
              aria-label={texts.close}
              onClick={onClose}
            >
              <CloseOutlined className={styles.iconButtonIcon} aria-hidden />
            </button>
          </Tooltip>
        </div>
        <div className={styles.sheetSect}>{texts.accountSection}</div>
        <div className={styles.sheetRow}>
          <div className={styles.sheetRowMain}>
            <div className={styles.sheetRowTitle}>{`${texts.loggedInAs}${accountName}`}</div>
            <div className={styles.sheetRowDesc}>{texts.sharedLogin}</div>
          </div>
        </div>
        <button ref={switchRef} type="button" className={styles.sheetRow} onClick={onSwitchAccount}>
          <span className={styles.sheetRowMain}>
            <span className={styles.sheetRowTitle}>{texts.switchAccount}</span>
          </span>
          <span className={styles.listRowChevron} aria-hidden>
            {texts.rowChevron}
          </span>
        </button>
        <button
          type="button"
          className={joinClasses(styles.sheetRow, styles.sheetRowDanger)}
          onClick={onLogout}
        >
          <span className={styles.sheetRowMain}>
            <span className={styles.sheetRowTitle}>{texts.logout}</span>
          </span>
          <span className={joinClasses(styles.sheetRowDesc, styles.sheetRowActionDanger)}>
            {texts.logoutNote}
          </span>
        </button>
        {showClient && (
          <>
            <div className={styles.sheetSect}>{texts.clientSection}</div>
            <div className={styles.sheetRow}>
              <div className={styles.sheetRowMain}>
                <div className={styles.sheetRowTitle}>{label || texts.productName}</div>
                {status !== '' && <div className={styles.sheetRowDesc}>{status}</div>}
              </div>
              {upgradeSupported && (
                <button
                  type="button"
                  className={styles.sheetRowAction}
                  disabled={busyUpgradeStates.includes(upgrade.state)}
                  onClick={onCheck}
                >
                  {texts.checkUpdate}
                </button>
              )}
            </div>
          </>
        )}
      </div>
    </>
  );
}
