import { cardTexts as texts } from './cardTexts';
import styles from './OrderConfirmCard.module.css';

export interface ConfirmInfoBarProps {
  customerName: string;
  chips: string[];
  address: string;
  missingAddress: boolean;
}

export function ConfirmInfoBar({
  customerName,
  chips,
  address,
  missingAddress,
}: ConfirmInfoBarProps) {
  const name = customerName.trim();
  return (
    <div className={styles.confirmInfoBar}>
      <span className={styles.confirmInfoAvatar} aria-hidden>
        {name === '' ? texts.dash : Array.from(name)[0]}
      </span>
      <div className={styles.confirmInfoBody}>
        <div className={styles.confirmInfoTop}>
          <span className={styles.confirmInfoName}>{name || texts.dash}</span>
          {/* Two chips may read alike (an order type and a pay type both "预存款"). */}
          {chips.map((chip, index) => (
            <span key={index} className={styles.confirmInfoChip}>
              {chip}
            </span>
          ))}
          {missingAddress && (
            <span className={styles.missingAddressTag}>{texts.missingAddressTag}</span>
          )}
        </div>
        <div className={styles.confirmInfoAddress}>
          {missingAddress ? texts.missingAddressTag : address}
        </div>
      </div>
    </div>
  );
}
