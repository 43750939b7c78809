import styles from '../app/index.module.css';
import { menuAttributes } from '../shared/menuMarkers';
import { InfoRow } from './InfoRow';
import type { KeyStatus } from './keyStatus';
import { profileTexts } from './texts';

export interface IdentityCardProps {
  name: string;
  levelText: string;
  phone: string;
  wxid: string;
  detailStatus: KeyStatus;
}

export function IdentityCard({ name, levelText, phone, wxid, detailStatus }: IdentityCardProps) {
  const nameMenu = phone === '' ? {} : menuAttributes({ kind: 'phone', value: phone });
  return (
    <div className={styles.cardList}>
      <div className={styles.identityName} {...nameMenu}>
        <span className={styles.identityNameText}>{name}</span>
        {levelText !== '' && <span className={styles.identityLevel}>{levelText}</span>}
      </div>
      {phone !== '' ? (
        <InfoRow
          label={profileTexts.phone}
          value={phone}
          menuKind="phone"
          copyText={phone}
          copyLabel={profileTexts.phone}
        />
      ) : (
        detailStatus === 'pending' && (
          <InfoRow label={profileTexts.phone} value={profileTexts.loading} />
        )
      )}
      {wxid !== '' && (
        <InfoRow
          label={profileTexts.wxid}
          value={wxid}
          menuKind="wxid"
          copyText={wxid}
          copyLabel={profileTexts.wxid}
        />
      )}
    </div>
  );
}
