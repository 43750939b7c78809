import styles from '../app/index.module.css';
import type { DetailRow } from '../api/orderDetailRows';
import type { OrderCard } from '../api/orderRows';
import { profileYuanSign } from '../profile/formats';
import { CopyIcon } from '../shared/CopyIcon';
import { menuAttributes } from '../shared/menuMarkers';
import { Pressable } from '../shared/Pressable';
import type { OrderDetailStatus } from './orderDetailStore';
import { orderTexts } from './texts';

export interface OrderDetailViewProps {
  card: OrderCard;
  status: OrderDetailStatus;
  rows: DetailRow[];
  onRetry(): void;
}

interface CardRow {
  label: string;
  text: string;
  copy: string;
  copyLabel?: string;
}

// The loaded detail's own logistics block replaces the card's one-line logistics.
function cardRows(card: OrderCard, detailHasLogistics: boolean): CardRow[] {
  const amount = `${profileYuanSign}${card.amount || '-'}`;
  const rows: CardRow[] = [
    {
      label: orderTexts.orderNo,
      text: card.orderNo,
      copy: card.orderNo,
      copyLabel: orderTexts.orderNo,
    },
    { label: orderTexts.amount, text: amount, copy: card.amount },
    { label: orderTexts.payTime, text: card.timeText, copy: card.timeText },
    { label: orderTexts.status, text: card.statusText, copy: card.statusText },
  ];
  if (card.expressNo !== '' && !detailHasLogistics) {
    const logistics = [card.expressName, card.expressNo].filter((part) => part !== '').join(' ');
    rows.push({
      label: orderTexts.logistics,
      text: logistics,
      copy: card.expressNo,
      copyLabel: orderTexts.expressNo,
    });
  }
  return rows;
}

// The card's own rows, then the loaded detail in its state.
export function OrderDetailView({ card, status, rows, onRetry }: OrderDetailViewProps) {
  const detailHasLogistics =
    status === 'ready' && rows.some((row) => row.key === orderTexts.logistics);
  return (
    <>
      <div className={styles.cardList}>
        {cardRows(card, detailHasLogistics).map(({ label, text, copy, copyLabel }) => (
          <div
            key={label}
            className={styles.listRow}
            {...menuAttributes({ kind: 'row', value: copy, label: copyLabel ?? label })}
          >
            <span className={styles.listRowKey}>{label}</span>
            <span className={styles.listRowValue}>{text || orderTexts.none}</span>
            {copyLabel !== undefined && copy !== '' && <CopyIcon text={copy} label={copyLabel} />}
          </div>
        ))}
      </div>
      {status === 'loading' && <div className={styles.card}>{orderTexts.loading}</div>}
      {status === 'failed' && (
        <div className={styles.cardList}>
          <div className={styles.listRow}>
            <span className={styles.listRowValue}>{orderTexts.detailFailed}</span>
            <Pressable className={styles.listRowAction} onPress={onRetry}>
              {orderTexts.retry}
            </Pressable>
          </div>
        </div>
      )}
      {(status === 'missing' || (status === 'ready' && rows.length === 0)) && (
        <div className={styles.card}>{orderTexts.noMoreDetail}</div>
      )}
      {status === 'ready' && rows.length > 0 && (
        <section aria-label={orderTexts.detailGroup}>
          <div className={styles.groupLabel}>{orderTexts.detailGroup}</div>
          <div className={styles.cardList}>
            {rows.map((row, index) => {
              const label = row.key || orderTexts.text;
              return (
                <div
                  key={index}
                  className={`${styles.listRow} ${styles.listRowMultiline}`}
                  {...menuAttributes({ kind: 'row', value: row.copy ?? row.text, label })}
                >
                  {/* A block's later lines keep an empty key, so their text stays in the value column. */}
                  <span className={styles.listRowKey}>{row.key}</span>
                  <span className={styles.listRowValueMultiline}>{row.text}</span>
                  {row.copy && <CopyIcon text={row.copy} label={label} />}
                </div>
              );
            })}
          </div>
        </section>
      )}
    </>
  );
}
