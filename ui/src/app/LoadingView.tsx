import { Spin } from 'antd';
import styles from './index.module.css';
import { appTexts } from './texts';

export interface LoadingViewProps {
  cards?: number;
}

export function LoadingView({ cards = 2 }: LoadingViewProps) {
  return (
    <>
      {Array.from({ length: cards }, (_, index) => (
        <div key={index} className={styles.skeletonCard} data-placeholder-card="">
          <div
            className={`${styles.skeletonLine} ${styles.skeletonLineBig}`}
            style={{ width: '34%' }}
          />
          <div className={styles.skeletonLine} style={{ width: '62%' }} />
        </div>
      ))}
      <div className={styles.loadingNote}>
        <Spin size="small" />
        {appTexts.loadingCustomer}
      </div>
    </>
  );
}
