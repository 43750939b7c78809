import { CheckOutlined } from '@ant-design/icons';
import styles from '../app/index.module.css';
import type { Fields } from '../fields/readers';
import { AddressLine } from './AddressLine';
import { byStatus, type KeyStatus } from './keyStatus';
import {
  addressPhone,
  addressReceiver,
  addressText,
  defaultAddress,
  joinContact,
} from './profileFields';
import { profileTexts } from './texts';

export interface DefaultAddressCardProps {
  addresses: Fields[];
  status: KeyStatus;
  customerName: string;
}

export function DefaultAddressCard({ addresses, status, customerName }: DefaultAddressCardProps) {
  const address = defaultAddress(addresses);
  const title = profileTexts.defaultAddressCard;
  if (address === null) {
    return (
      <section aria-label={title}>
        <div className={styles.groupLabel}>{title}</div>
        <div className={styles.card}>
          {byStatus(status, profileTexts.addressFailed, () => profileTexts.noDefaultAddress)}
        </div>
      </section>
    );
  }
  const receiver = addressReceiver(address) || customerName;
  const phone = addressPhone(address);
  return (
    <section aria-label={title}>
      <div className={styles.groupLabel}>{title}</div>
      <div className={styles.card}>
        <div className={styles.addressTop}>
          <span>
            <b>{receiver}</b>
            {phone !== '' && ` ${phone}`}
          </span>
          <span className={styles.addressDefault}>
            <CheckOutlined aria-hidden /> {profileTexts.defaultAddressTag}
          </span>
        </div>
        <AddressLine text={addressText(address)} contact={joinContact(receiver, phone)} />
      </div>
    </section>
  );
}
