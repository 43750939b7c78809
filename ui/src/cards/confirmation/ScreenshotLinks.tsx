import { isWebAddress } from '../../session/pageSession';
import { cardTexts as texts } from './cardTexts';
import styles from './OrderConfirmCard.module.css';

export interface ScreenshotLinksProps {
  addresses: string[];
  onOpen?: (url: string) => void;
}

export function ScreenshotLinks(props: ScreenshotLinksProps) {
  if (props.addresses.length === 0) return <>{texts.dash}</>;
  return (
    <span>
      {props.addresses.map((address, index) => {
        const label = texts.rechargeShot(index + 1);
        // Only web addresses open, and only in the desktop's browser, never in the sidebar.
        if (!isWebAddress(address) || !props.onOpen) return <span key={index}>{label} </span>;
        return (
          <button
            key={index}
            type="button"
            className={styles.confirmShotLink}
            onClick={() => props.onOpen?.(address)}
          >
            {label}
          </button>
        );
      })}
    </span>
  );
}
