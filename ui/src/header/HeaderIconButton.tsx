import { Tooltip } from 'antd';
import type { ReactNode, Ref } from 'react';
import styles from '../app/index.module.css';

export interface HeaderIconButtonProps {
  name: string;
  tip?: string;
  keys?: string;
  onPress: () => void;
  buttonRef?: Ref<HTMLButtonElement>;
  children: ReactNode;
}

// A square icon button of the header with its accessible name and tooltip.
export function HeaderIconButton({
  name,
  tip,
  keys,
  onPress,
  buttonRef,
  children,
}: HeaderIconButtonProps) {
  return (
    <Tooltip title={tip ?? name}>
      <button
        ref={buttonRef}
        type="button"
        className={styles.iconButton}
        aria-label={name}
        aria-keyshortcuts={keys}
        onClick={onPress}
      >
        {children}
      </button>
    </Tooltip>
  );
}
