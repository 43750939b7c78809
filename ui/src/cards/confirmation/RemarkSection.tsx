import { Tooltip } from '../../shared/Tooltip';
import { joinClasses } from '../../shared/joinClasses';
import { cardTexts as texts } from './cardTexts';
import styles from './OrderConfirmCard.module.css';
import type { RemarkQuote } from './remarkQuotes';

export interface RemarkSectionProps {
  remark: string;
  // Empty when the chat takes no quick actions.
  quotes: RemarkQuote[];
  disabled: boolean;
  onQuote: (quote: RemarkQuote) => void;
}

export function RemarkSection({ remark, quotes, disabled, onQuote }: RemarkSectionProps) {
  if (remark === '' && quotes.length === 0) return null;
  return (
    <div className={styles.confirmRemarkSection}>
      {remark !== '' && <div className={styles.confirmRemark}>{remark}</div>}
      {quotes.length > 0 && (
        <div className={styles.confirmRemarkQuoteWrap}>
          {quotes.map((quote) => (
            <Tooltip key={quote.key} title={quote.text}>
              <button
                type="button"
                className={joinClasses(
                  styles.confirmRemarkQuoteBtn,
                  quote.active && styles.confirmRemarkQuoteBtnActive,
                )}
                disabled={disabled}
                onClick={() => onQuote(quote)}
              >
                {quotes.length === 1 ? texts.quoteOne : texts.quoteMany(quote.text)}
              </button>
            </Tooltip>
          ))}
        </div>
      )}
    </div>
  );
}
