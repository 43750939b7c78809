import { Tooltip } from '../shared/Tooltip';
import type { ReactNode, Ref } from 'react';
import styles from '../app/index.module.css';

export interface HeaderIconButtonProps {
  name: string;
  tip?: string;
  keys?: string;
  onPress: () => void;
  buttonRef?: Ref<HTMLButtonElement>;
  // A count in the button's corner.
  badge?: string;
  children: ReactNode;
}

// The corner badge is placed against its button.
const badgeHolder = { position: 'relative' } as const;

// A square icon button of the header with its accessible name and tooltip.
export function HeaderIconButton({
  name,
  tip,
  keys,
  onPress,
  buttonRef,
  badge = '',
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
        style={badge === '' ? undefined : badgeHolder}
        onClick={onPress}
      >
        {children}
        {badge !== '' && <span className={styles.todoBadge}>{badge}</span>}
      </button>
    </Tooltip>
  );
}
