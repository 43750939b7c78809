import styles from '../app/index.module.css';
import type { CustomerRecord } from '../session/customerTypes';
import { firstOf, idOf, type Fields } from '../fields/readers';
import { formatBirthday } from './formats';
import { InfoRow } from './InfoRow';
import { byStatus, type KeyStatus } from './keyStatus';
import { profileTexts } from './texts';

export interface DetailSectionProps {
  customer: CustomerRecord;
  detail: Fields | null;
  status: KeyStatus;
}

const orDash = (text: string) => text || profileTexts.dash;

export function DetailSection({ customer, detail, status }: DetailSectionProps) {
  if (detail === null) {
    return (
      <div className={styles.card}>
        {byStatus(status, profileTexts.detailFailed, () => profileTexts.noMoreDetail)}
      </div>
    );
  }
  const alias = idOf(customer.wx_alias);
  const unionId = idOf(customer.union_id);
  const rows: { label: string; value: string; copyLabel?: string }[] = [
    { label: profileTexts.sex, value: idOf(detail.sex) },
    { label: profileTexts.birthday, value: formatBirthday(detail.birthday, detail.constellation) },
    { label: profileTexts.wechatAlias, value: alias, copyLabel: profileTexts.wechatAlias },
    { label: profileTexts.wechatNickname, value: firstOf(customer, ['remark_name', 'nickname'], idOf) },
    { label: profileTexts.nativePlace, value: idOf(detail.nativePlace) },
    { label: profileTexts.unionId, value: unionId, copyLabel: profileTexts.unionId },
  ];
  return (
    <div className={styles.cardList}>
      {rows.map(({ label, value, copyLabel }) => (
        <InfoRow
          key={label}
          label={label}
          value={orDash(value)}
          menuKind="row"
          copyText={value}
          copyLabel={copyLabel}
        />
      ))}
    </div>
  );
}
