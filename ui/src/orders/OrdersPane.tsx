import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import type { OrderCard } from '../api/orderRows';
import { listOrdersPage, loadRecentOrders } from '../api/recentOrders';
import { OrderListView } from './OrderListView';
import { createOrdersStore, type OrdersApi, type OrdersContext } from './ordersStore';

export interface OrdersPaneProps {
  context: OrdersContext;
  onAuthError(error: unknown): void;
  onOpenWorkbench(target: 'order'): void;
  onOpenDetail(card: OrderCard): void;
  api?: OrdersApi;
}

const backendApi: OrdersApi = { loadRecentOrders, listOrdersPage };

// The "订单" tool: the bound customer's order lists, loaded a moment after each change.
export function OrdersPane({
  context,
  onAuthError,
  onOpenWorkbench,
  onOpenDetail,
  api = backendApi,
}: OrdersPaneProps) {
  const authErrorRef = useRef(onAuthError);
  authErrorRef.current = onAuthError;
  const [store] = useState(() =>
    createOrdersStore({ ...api, context, onAuthError: (error) => authErrorRef.current(error) }),
  );
  const state = useSyncExternalStore(store.subscribe, store.getSnapshot);

  useEffect(() => {
    store.start();
    return () => store.stop();
  }, [store]);
  useEffect(() => {
    store.setContext(context);
  }, [store, context]);

  return (
    <OrderListView
      state={state}
      onSelectCategory={store.selectCategory}
      onRefresh={store.refresh}
      onOpenDetail={onOpenDetail}
      onOpenWorkbench={onOpenWorkbench}
    />
  );
}
