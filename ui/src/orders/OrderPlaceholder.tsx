import styles from '../app/index.module.css';

// A card drawn while the first orders load.
export function OrderPlaceholder() {
  return (
    <div className={styles.skeletonCard} aria-hidden>
      <div
        className={`${styles.skeletonLine} ${styles.skeletonLineBig}`}
        style={{ width: '34%' }}
      />
      <div className={styles.skeletonLine} style={{ width: '62%' }} />
    </div>
  );
}
