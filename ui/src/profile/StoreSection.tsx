import styles from '../app/index.module.css';
import { asFields, idOf } from '../fields/readers';
import type { KeyStatus } from './keyStatus';
import { countText } from './profileFields';
import { profileTexts } from './texts';

export interface StoreSectionProps {
  stores: unknown;
  status: KeyStatus;
}

const orZero = (value: unknown) => idOf(value) || '0';

function vipText(value: unknown): string {
  if (typeof value === 'boolean') return value ? profileTexts.yes : profileTexts.no;
  return idOf(value) || profileTexts.no;
}

export function StoreSection({ stores, status }: StoreSectionProps) {
  if (status !== 'ready') {
    const hint = status === 'pending' ? profileTexts.loading : profileTexts.storesFailed;
    return <div className={styles.card}>{hint}</div>;
  }
  const tintmoor = asFields(asFields(stores).tintmoor);
  const quillNook = asFields(asFields(stores).quillNook);
  const blocks: [string, [string, string][]][] = [
    [
      profileTexts.tintmoor,
      [
        [profileTexts.worksOn, countText(tintmoor.worksOnCount)],
        [profileTexts.worksTotal, countText(tintmoor.worksCount)],
      ],
    ],
    [
      profileTexts.quillNook,
      [
        [profileTexts.coursesBought, countText(quillNook.buyCourse)],
        [profileTexts.isVip, vipText(quillNook.isVip)],
        [profileTexts.totalConsume, orZero(quillNook.totalConsume)],
      ],
    ],
  ];
  return (
    <div className={styles.card}>
      {blocks.map(([title, pairs]) => (
        <div key={title} className={styles.storeBlock}>
          <div className={styles.storeTitle}>{title}</div>
          <div className={styles.storeKvs}>
            {pairs.map(([key, value]) => (
              <span key={key}>
                {key}
                <span className={styles.storeKvValue}>{value}</span>
              </span>
            ))}
          </div>
        </div>
      ))}
    </div>
  );
}
