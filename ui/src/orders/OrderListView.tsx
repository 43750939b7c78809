import { ReloadOutlined } from '@ant-design/icons';
import styles from '../app/index.module.css';
import { orderCategories, recentOrdersKey, type OrderCard } from '../api/orderRows';
import { Pressable } from '../shared/Pressable';
import { uniqueKeys } from '../shared/uniqueKeys';
import { OrderCardView } from './OrderCardView';
import { OrderPlaceholder } from './OrderPlaceholder';
import { shownOrders, type OrdersCategory, type OrdersState } from './ordersStore';
import { orderTexts } from './texts';

export interface OrderListViewProps {
  state: OrdersState;
  onSelectCategory(category: OrdersCategory): void;
  onRefresh(): void;
  onOpenDetail(card: OrderCard): void;
  onOpenWorkbench(target: 'order'): void;
}

const chips: { key: OrdersCategory; label: string }[] = [
  { key: recentOrdersKey, label: orderTexts.recent },
  ...orderCategories,
];

export function OrderListView({
  state,
  onSelectCategory,
  onRefresh,
  onOpenDetail,
  onOpenWorkbench,
}: OrderListViewProps) {
  const list = shownOrders(state);
  const keys = uniqueKeys(list.map((card) => card.key));
  return (
    <>
      <div className={styles.chipsRow}>
        {chips.map(({ key, label }) => (
          <Pressable
            key={key}
            className={key === state.category ? `${styles.chip} ${styles.chipActive}` : styles.chip}
            onPress={() => onSelectCategory(key)}
          >
            {label}
          </Pressable>
        ))}
        <Pressable
          className={`${styles.chip} ${styles.chipRefresh}`}
          ariaLabel={orderTexts.refresh}
          title={orderTexts.refresh}
          onPress={onRefresh}
        >
          <ReloadOutlined aria-hidden />
        </Pressable>
      </div>
      {state.error === 'network' && (
        <div className={styles.offlineBanner} role="alert">
          {orderTexts.networkBanner}{' '}
          <Pressable className={styles.link} onPress={onRefresh}>
            {orderTexts.retry}
          </Pressable>
        </div>
      )}
      {list.length === 0 &&
        (state.loading ? (
          <>
            <OrderPlaceholder />
            <OrderPlaceholder />
          </>
        ) : (
          <div className={styles.empty}>
            <div className={styles.emptyTitle}>{orderTexts.emptyTitle}</div>
            <div className={styles.emptyDesc}>
              {state.category === recentOrdersKey
                ? orderTexts.emptyRecent
                : orderTexts.emptyCategory}
            </div>
          </div>
        ))}
      {list.map((card, index) => (
        <OrderCardView key={keys[index]} card={card} onOpen={onOpenDetail} />
      ))}
      {list.length > 0 && (
        <Pressable as="div" className={styles.moreLink} onPress={() => onOpenWorkbench('order')}>
          {orderTexts.viewAll}
        </Pressable>
      )}
    </>
  );
}
