import { LeftOutlined, RightOutlined } from '@ant-design/icons';
import type { Side } from '../host/transport/protocol';
import styles from './index.module.css';
import { appTexts } from './texts';

export interface CollapsedScreenProps {
  side: Side;
  onExpand(): void;
}

// The collapsed sidebar is a square no bigger than this button: a tooltip drawn in the page would
// cover it, so the button's tooltip is the engine's own, drawn in a window of its own.
export function CollapsedScreen({ side, onExpand }: CollapsedScreenProps) {
  const Arrow = side === 'left' ? LeftOutlined : RightOutlined;
  return (
    <div className={`db-toolbar ${styles.root} ${styles.rootCollapsed}`}>
      <button
        type="button"
        className={styles.expandButton}
        aria-label={appTexts.expandSidebar}
        title={appTexts.expandSidebar}
        onClick={onExpand}
      >
        <Arrow className={styles.expandButtonIcon} />
      </button>
    </div>
  );
}
