import styles from '../app/index.module.css';
import { CopyIcon } from '../shared/CopyIcon';
import { menuAttributes } from '../shared/menuMarkers';
import { profileTexts } from './texts';

export interface AddressLineProps {
  text: string;
  contact: string;
}

// The address text with its copy icon; an "address" menu target.
export function AddressLine({ text, contact }: AddressLineProps) {
  return (
    <div
      className={styles.addressLine}
      {...menuAttributes({ kind: 'address', value: text, contact })}
    >
      <span className={styles.addressLineText}>{text}</span>
      {text !== '' && <CopyIcon text={text} label={profileTexts.address} />}
    </div>
  );
}
