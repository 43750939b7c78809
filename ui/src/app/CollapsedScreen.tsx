import { LeftOutlined, RightOutlined } from '@ant-design/icons';
import { Tooltip } from '../shared/Tooltip';
import type { Side } from '../host/transport/protocol';
import styles from './index.module.css';
import { appTexts } from './texts';

export interface CollapsedScreenProps {
  side: Side;
  onExpand(): void;
}

export function CollapsedScreen({ side, onExpand }: CollapsedScreenProps) {
  const Arrow = side === 'left' ? LeftOutlined : RightOutlined;
  return (
    <div className={`db-toolbar ${styles.root} ${styles.rootCollapsed}`}>
      <Tooltip title={appTexts.expandSidebar}>
        <button
          type="button"
          className={styles.expandButton}
          aria-label={appTexts.expandSidebar}
          onClick={onExpand}
        >
          <Arrow className={styles.expandButtonIcon} />
        </button>
      </Tooltip>
    </div>
  );
}
