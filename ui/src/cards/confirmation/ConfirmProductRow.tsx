import { PictureOutlined } from '@ant-design/icons';
import { formatYuanOrDash, yuanSign } from '../../money/yuan';
import { joinClasses } from '../../shared/joinClasses';
import { cardTexts as texts } from './cardTexts';
import styles from './OrderConfirmCard.module.css';
import type { ProductRow } from './productGroups';

export interface ConfirmProductRowProps {
  row: ProductRow;
  category: string;
  mismatch: boolean;
}

const unitText = (yuan: number | null) =>
  yuan === null ? texts.dash : `${yuanSign}${formatYuanOrDash(yuan)}`;

export function ConfirmProductRow({ row, category, mismatch }: ConfirmProductRowProps) {
  return (
    <div
      className={joinClasses(styles.confirmProductRow, mismatch && styles.confirmProductRowDiff)}
      data-product-row="1"
      data-name-mismatch={mismatch ? '' : undefined}
    >
      {mismatch && <span className={styles.confirmProductDiffMarker} aria-hidden />}
      <span className={styles.confirmProductThumb} role="img" aria-label={texts.noImage}>
        <PictureOutlined aria-hidden />
      </span>
      <div className={styles.confirmProductMain}>
        <div className={styles.confirmProductName}>{row.productName}</div>
        <div className={styles.confirmProductMeta}>
          {category && <span className={styles.confirmProductCategoryTag}>{category}</span>}
          <span>{texts.rowCount(row.count, unitText(row.productPriceYuan))}</span>
          {row.discountCount > 0 && (
            <span className={styles.confirmProductGift}>{texts.rowGift(row.discountCount)}</span>
          )}
          {mismatch && <span className={styles.confirmProductDiffNote}>{texts.rowMismatch}</span>}
        </div>
      </div>
      <span className={styles.confirmProductAmount}>{formatYuanOrDash(row.productMoneyYuan)}</span>
    </div>
  );
}
