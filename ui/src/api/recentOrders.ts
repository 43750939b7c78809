// The four order lists, one page at a time or merged into the newest five.
import {
  fetchAfterSaleDetail,
  fetchProductOrderDetail,
  fetchRefurbishDetail,
  fetchRepairDetail,
  listAfterSales,
  listProductOrders,
  listRefurbishments,
  listRepairs,
  type OrderListContext,
  type OrderPage,
} from './customerApi';
import {
  isOrderCategory,
  normalizeOrderRow,
  orderDetailId,
  orderCategories,
  orderPageSize,
  type OrderCard,
  type OrderCategory,
} from './orderRows';

const listers: Record<OrderCategory, (context: OrderListContext) => Promise<OrderPage>> = {
  product: listProductOrders,
  afterSale: listAfterSales,
  refurbish: listRefurbishments,
  repair: listRepairs,
};

const detailFetchers: Record<OrderCategory, (id: unknown) => Promise<unknown>> = {
  product: fetchProductOrderDetail,
  afterSale: fetchAfterSaleDetail,
  refurbish: fetchRefurbishDetail,
  repair: fetchRepairDetail,
};

export async function listOrdersPage(category: unknown, context: OrderListContext, page: number) {
  if (!isOrderCategory(category)) return { list: [], total: 0 };
  return listers[category]({ ...context, page, pageSize: orderPageSize });
}

export async function fetchOrderDetail(category: unknown, row: unknown) {
  if (!isOrderCategory(category)) return null;
  const id = orderDetailId(category, row);
  if (id === '') return null;
  return detailFetchers[category](id);
}

export async function loadRecentOrders(
  context: OrderListContext,
  list: (
    category: OrderCategory,
    context: OrderListContext,
    page: number,
  ) => Promise<OrderPage> = listOrdersPage,
): Promise<{ list: OrderCard[]; sources: { category: OrderCategory; list: unknown[] }[] }> {
  const settled = await Promise.allSettled(orderCategories.map(({ key }) => list(key, context, 1)));
  const authFailure = settled.find(
    (result) =>
      result.status === 'rejected' && (result.reason as Error)?.name === 'ToolbarAuthError',
  );
  if (authFailure) throw (authFailure as PromiseRejectedResult).reason;
  const sources = orderCategories.map(({ key }, index) => {
    const result = settled[index];
    const rows = result.status === 'fulfilled' ? result.value?.list : undefined;
    return { category: key, list: Array.isArray(rows) ? rows : [] };
  });
  const cards = sources
    .flatMap((source) => source.list.map((row) => normalizeOrderRow(source.category, row)))
    .filter((card): card is OrderCard => card !== null)
    .sort((a, b) => (b.timeValue ?? 0) - (a.timeValue ?? 0));
  return { list: cards.slice(0, orderPageSize), sources };
}
