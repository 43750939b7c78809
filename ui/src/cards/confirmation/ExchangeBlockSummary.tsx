import { cardTexts as texts } from './cardTexts';
import { exchangePanelYuan } from './confirmCardModel';
import styles from './OrderConfirmCard.module.css';

export interface ExchangeBlockSummaryProps {
  pieces: number;
  yuan: number;
}

export function ExchangeBlockSummary({ pieces, yuan }: ExchangeBlockSummaryProps) {
  return (
    <div className={styles.confirmProductBlockSummary}>
      <span className={styles.confirmProductBlockNumber}>{texts.pieces(pieces)}</span>
      <span>
        {texts.exchangeSum}{' '}
        <span className={styles.confirmProductBlockStrong}>{exchangePanelYuan(yuan)}</span>
      </span>
    </div>
  );
}
