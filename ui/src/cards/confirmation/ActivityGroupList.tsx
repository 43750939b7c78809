import { formatYuanOrDash } from '../../money/yuan';
import { cardTexts as texts } from './cardTexts';
import { ConfirmProductRow } from './ConfirmProductRow';
import styles from './OrderConfirmCard.module.css';
import type { ActivityGroup } from './productGroups';

export interface ActivityGroupListProps {
  groups: ActivityGroup[];
  // Product ids whose draft name differs from the ERP's.
  mismatchIds: string[];
}

export function ActivityGroupList({ groups, mismatchIds }: ActivityGroupListProps) {
  return (
    <>
      {groups.map((group) => {
        const rows = group.children.flatMap((child) =>
          child.productList.map((row) => ({ row, category: child.productCategoryName })),
        );
        const toCheck = rows.filter(({ row }) => mismatchIds.includes(row.productId)).length;
        // One shared category is told once, on the first row.
        const oneCategory = new Set(rows.map(({ category }) => category)).size === 1;
        return (
          <section key={group.key} className={styles.confirmProductGroup}>
            <div className={styles.confirmProductGroupHead}>
              <span className={styles.confirmProductGroupDot} aria-hidden />
              <span className={styles.confirmProductGroupName}>
                {group.activityNames.length > 0
                  ? group.activityNames.join(texts.namesJoin)
                  : texts.noActivity}
              </span>
              <span className={styles.confirmProductGroupFigures}>
                {toCheck > 0 && (
                  <span className={styles.confirmProductGroupWarn}>{texts.toCheck(toCheck)}</span>
                )}
                <span className={styles.confirmProductGroupTotal}>
                  {texts.subtotal}
                  <span className={styles.confirmProductGroupTotalValue}>
                    {formatYuanOrDash(group.subtotal)}
                  </span>
                </span>
              </span>
            </div>
            {rows.map(({ row, category }, index) => (
              <ConfirmProductRow
                key={`${category}-${row.key}-${index}`}
                row={row}
                category={!oneCategory || index === 0 ? category : ''}
                mismatch={mismatchIds.includes(row.productId)}
              />
            ))}
          </section>
        );
      })}
    </>
  );
}
