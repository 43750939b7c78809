import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import type { OrderCard } from '../api/orderRows';
import { fetchOrderDetail } from '../api/recentOrders';
import { createOrderDetailStore, type OrderDetailStoreOptions } from './orderDetailStore';
import { OrderDetailView } from './OrderDetailView';

export interface OrderDetailPaneProps {
  card: OrderCard;
  onAuthError(error: unknown): void;
  fetchDetail?: OrderDetailStoreOptions['fetchOrderDetail'];
}

// The "order-detail" pane: loaded when first shown and again whenever its record changes.
export function OrderDetailPane({
  card,
  onAuthError,
  fetchDetail = fetchOrderDetail,
}: OrderDetailPaneProps) {
  const authErrorRef = useRef(onAuthError);
  authErrorRef.current = onAuthError;
  const [store] = useState(() =>
    createOrderDetailStore({
      fetchOrderDetail: fetchDetail,
      onAuthError: (error) => authErrorRef.current(error),
    }),
  );
  const state = useSyncExternalStore(store.subscribe, store.getSnapshot);

  useEffect(() => {
    store.load(card);
    return () => store.stop();
  }, [store, card]);

  return (
    <OrderDetailView
      card={card}
      status={state.status}
      rows={state.rows}
      onRetry={() => store.load(card)}
    />
  );
}
