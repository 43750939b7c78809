import type { ReactNode } from 'react';
import styles from '../app/index.module.css';
import { CopyIcon } from '../shared/CopyIcon';
import { menuAttributes } from '../shared/menuMarkers';

export interface InfoRowProps {
  label: string;
  value: ReactNode;
  // The menu kind of the row; its value is `copyText`.
  menuKind?: string;
  copyText?: string;
  copyLabel?: string;
}

// One labelled value; with a copy text it offers a copy icon and a context menu.
export function InfoRow({ label, value, menuKind, copyText = '', copyLabel }: InfoRowProps) {
  const menu =
    menuKind === undefined ? {} : menuAttributes({ kind: menuKind, value: copyText, label });
  return (
    <div className={styles.listRow} {...menu}>
      <span className={styles.listRowKey}>{label}</span>
      <span className={styles.listRowValue}>{value}</span>
      {copyLabel !== undefined && copyText !== '' && <CopyIcon text={copyText} label={copyLabel} />}
    </div>
  );
}
