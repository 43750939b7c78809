import styles from '../app/index.module.css';
import { AddressLine } from './AddressLine';
import { idOf } from '../fields/readers';
import { uniqueKeys } from '../shared/uniqueKeys';
import type { KeyStatus } from './keyStatus';
import {
  addressesOf,
  addressPhone,
  addressReceiver,
  addressText,
  isDefaultAddress,
  joinContact,
} from './profileFields';
import { profileTexts } from './texts';

export interface AddressSectionProps {
  addresses: unknown;
  status: KeyStatus;
}

export function AddressSection({ addresses, status }: AddressSectionProps) {
  if (status !== 'ready') {
    const hint = status === 'pending' ? profileTexts.loading : profileTexts.addressFailed;
    return <div className={styles.card}>{hint}</div>;
  }
  const list = addressesOf(addresses);
  if (list.length === 0) return <div className={styles.card}>{profileTexts.noAddresses}</div>;
  // By id, else by position; a backend may repeat an id, or give one that reads like a position.
  const keys = uniqueKeys(list.map((address, index) => idOf(address.id) || String(index)));
  return (
    <>
      {list.map((address, index) => {
        const receiver = addressReceiver(address);
        const phone = addressPhone(address);
        return (
          <div key={keys[index]} className={styles.card}>
            <div className={styles.addressTop}>
              <span>
                {receiver} <b>{phone}</b>
              </span>
              {isDefaultAddress(address) && (
                <span className={`${styles.tag} ${styles.tagSuccess}`}>
                  {profileTexts.defaultTag}
                </span>
              )}
            </div>
            <AddressLine text={addressText(address)} contact={joinContact(receiver, phone)} />
          </div>
        );
      })}
    </>
  );
}
