import styles from '../app/index.module.css';
import { orderCategories, type OrderCard, type StatusTone } from '../api/orderRows';
import { profileYuanSign } from '../profile/formats';
import { CopyIcon } from '../shared/CopyIcon';
import { Pressable } from '../shared/Pressable';
import { shippingLine } from './shippingLine';
import { orderTexts } from './texts';

export interface OrderCardViewProps {
  card: OrderCard;
  onOpen(card: OrderCard): void;
}

const toneClass: Record<StatusTone, string> = {
  success: styles.tagSuccess,
  warning: styles.tagWarning,
  default: styles.tagDefault,
};

const categoryLabel = (card: OrderCard) =>
  orderCategories.find((category) => category.key === card.category)?.label ?? '';

// A compact order: number and tags, amount and time, shipping; it opens the order detail.
export function OrderCardView({ card, onOpen }: OrderCardViewProps) {
  const ship = shippingLine(card);
  return (
    <Pressable
      as="div"
      className={styles.orderCard}
      onPress={() => onOpen(card)}
      menu={{ kind: 'order', order: card.orderNo, express: card.expressNo }}
    >
      <div className={styles.orderTop}>
        <span className={styles.orderNo}>
          <span className={styles.orderNoText}>{card.orderNo || orderTexts.none}</span>
          {card.orderNo !== '' && <CopyIcon text={card.orderNo} label={orderTexts.orderNo} />}
        </span>
        <span className={styles.orderTags}>
          <span className={`${styles.tag} ${styles.tagDefault}`}>{categoryLabel(card)}</span>
          {card.statusText !== '' && (
            <span className={`${styles.tag} ${toneClass[card.tone]}`}>{card.statusText}</span>
          )}
        </span>
      </div>
      <div className={styles.orderMeta}>
        <span className={styles.orderAmount}>{`${profileYuanSign}${card.amount || '-'}`}</span>
        <span className={styles.orderTime}>{card.timeText}</span>
      </div>
      <div className={styles.orderShip}>
        <span className={styles.orderShipText}>{ship || orderTexts.none}</span>
        {card.expressNo !== '' && <CopyIcon text={card.expressNo} label={orderTexts.expressNo} />}
      </div>
    </Pressable>
  );
}
