import { ShoppingCartOutlined } from '@ant-design/icons';
import { Tooltip } from '../shared/Tooltip';
import styles from './index.module.css';
import { appTexts } from './texts';

export interface PurchaseFabProps {
  onOpen(): void;
}

export function PurchaseFab({ onOpen }: PurchaseFabProps) {
  return (
    <div className={styles.fabBar}>
      <Tooltip title={appTexts.purchaseFabName}>
        <button
          type="button"
          className={styles.fab}
          aria-label={appTexts.purchaseFabName}
          onClick={onOpen}
        >
          <ShoppingCartOutlined className={styles.fabIcon} />
          {appTexts.purchaseFab}
        </button>
      </Tooltip>
    </div>
  );
}
