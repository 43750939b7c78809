// Customer search, profile and order calls of the operator's backend.
import { backendRequest } from '../host/fetch/backendRequest';
import { apiPaths } from './paths';

type Answer = Record<string, unknown> | null;
const get = (path: string, params: Record<string, unknown>, timeout?: number) =>
  backendRequest<Answer>(path, { params, timeout });
const dataOf = (answer: Answer) => answer?.data ?? null;
const listOf = (value: unknown) => (Array.isArray(value) ? value : []);
const blank = (value: unknown) => value === null || value === undefined || value === '';

export interface OrderPage {
  list: unknown[];
  total: number;
}
const emptyPage = (): OrderPage => ({ list: [], total: 0 });
const pageOf = (answer: Answer) => (answer?.data as OrderPage | undefined) ?? emptyPage();

export async function searchCustomers(wxUin: string, keyword: string): Promise<unknown[]> {
  return listOf(
    dataOf(await get(apiPaths.conversationSearch, { wx_uin: wxUin, searchValue: keyword })),
  );
}

export async function syncCustomer(ids: { wxUin?: string; wxid?: string; unionId?: string }) {
  const answer = await get(apiPaths.syncCustomerInfo, {
    wx_uin: ids.wxUin ?? '',
    wx_id: ids.wxid ?? '',
    union_id: ids.unionId ?? '',
  });
  const tip = [answer?.tip, answer?.msg, answer?.message].find((value) => !blank(value));
  return {
    unionId: typeof answer?.data === 'string' ? answer.data : '',
    tip: tip === undefined ? '' : String(tip),
  };
}

export async function fetchDetail(ids: { wxid?: string; unionId?: string; timeout?: number }) {
  return dataOf(
    await get(
      apiPaths.userInfo,
      { cusUnionId: ids.unionId ?? '', wxid: ids.wxid ?? '', unionid: '' },
      ids.timeout,
    ),
  );
}

export async function fetchMoney(erpCustomerId: unknown, timeout?: number) {
  if (blank(erpCustomerId)) return null;
  return dataOf(await get(apiPaths.getMoneyData, { erpCustomerId }, timeout));
}

export async function fetchIntimacy(kefuWxId: unknown, unionId: unknown, timeout?: number) {
  if (blank(unionId)) return 0;
  return dataOf(await get(apiPaths.getPoint, { kefuWxId, customerUnionid: unionId }, timeout)) ?? 0;
}

export async function fetchPoints(unionId: unknown, timeout?: number) {
  if (blank(unionId)) return 0;
  const answer = await get(apiPaths.getPointsAccount, { union_id: unionId }, timeout);
  return (answer?.account as { balance?: unknown } | undefined)?.balance ?? 0;
}

export async function fetchCouponNum(unionId: unknown, timeout?: number) {
  if (blank(unionId)) return null;
  return (await get(apiPaths.getCouponNum, { unionId }, timeout))?.result ?? null;
}

export async function fetchBalance(customerId: unknown, timeout?: number) {
  if (blank(customerId)) return null;
  return dataOf(await get(apiPaths.balanceAndPoints, { id: customerId }, timeout));
}

export async function fetchAddresses(customerId: unknown, timeout?: number) {
  if (blank(customerId)) return [];
  return dataOf(await get(apiPaths.addressList, { customerId }, timeout)) ?? [];
}

export async function fetchTintmoorStore(unionId: unknown, timeout?: number) {
  if (blank(unionId)) return null;
  return await get(apiPaths.tintmoorUserInfo, { union_id: unionId }, timeout);
}

export async function fetchQuillNookStore(unionId: unknown, timeout?: number) {
  if (blank(unionId)) return null;
  const answer = await get(apiPaths.getQuillNookInfo, { unionid: unionId }, timeout);
  return answer?.res ?? answer ?? null;
}

export async function fetchBelong(ids: { wxid?: string; unionId?: string; timeout?: number }) {
  if (blank(ids.wxid) && blank(ids.unionId)) return null;
  const answer = await get(
    apiPaths.belongListNew,
    { wx_id: ids.wxid ?? '', union_id: ids.unionId ?? '', new: true },
    ids.timeout,
  );
  const list = answer?.data;
  return Array.isArray(list) && list.length > 0 ? list[0] : null;
}

export async function fetchContacts(wxid: unknown, timeout?: number) {
  if (blank(wxid)) return [];
  const answer = (await get(apiPaths.listCustomerService, { wx_id: wxid }, timeout)) as unknown;
  if (Array.isArray(answer)) return answer;
  return listOf((answer as Answer)?.data);
}

export interface OrderListContext {
  erpCustomerId?: unknown;
  unionId?: string;
  wxid?: string;
  page?: number;
  pageSize?: number;
}

export async function listProductOrders(context: OrderListContext): Promise<OrderPage> {
  const answer = await backendRequest<Answer>(apiPaths.getOrderList, {
    method: 'POST',
    body: {
      erpCustomerId: context.erpCustomerId,
      pageNum: context.page ?? 1,
      pageSize: context.pageSize ?? 5,
      tabType: '1',
    },
  });
  return pageOf(answer);
}

export async function listAfterSales(context: OrderListContext): Promise<OrderPage> {
  return pageOf(
    await get(apiPaths.afterSaleList, {
      currentPage: context.page ?? 1,
      pageSize: context.pageSize ?? 5,
      unionid: context.unionId ?? '',
      wxid: context.wxid,
    }),
  );
}

export async function listRefurbishments(context: OrderListContext): Promise<OrderPage> {
  return pageOf(
    await get(apiPaths.refurbishmentList, {
      currentPage: context.page ?? 1,
      pageSize: context.pageSize ?? 5,
      wxid: context.wxid,
      unionid: context.unionId ?? '',
    }),
  );
}

export async function listRepairs(context: OrderListContext): Promise<OrderPage> {
  return pageOf(
    await get(apiPaths.returnRepairList, {
      erpCustomerId: context.erpCustomerId,
      pageNum: context.page ?? 1,
      pageSize: context.pageSize ?? 5,
      unionid: '',
      wxid: context.wxid,
    }),
  );
}

const detailOf = (path: string, name: string) => async (id: unknown) =>
  blank(id) ? null : dataOf(await get(path, { [name]: id }));

export const fetchProductOrderDetail = detailOf(apiPaths.getOrderDetail, 'orderId');
export const fetchAfterSaleDetail = detailOf(apiPaths.afterSaleDetail, 'afterSaleId');
export const fetchRefurbishDetail = detailOf(apiPaths.refurbishmentDetail, 'refurbishId');
export const fetchRepairDetail = detailOf(apiPaths.getRepairInfo, 'id');

// ERP purchase look-ups: the caller's query, the whole answer.
const lookUp = (path: string) => (query: Record<string, unknown>) => get(path, query);
export const chainList = lookUp(apiPaths.chainList);
export const createOrderPageInfo = lookUp(apiPaths.createOrderPageInfo);
export const queryCustomerById = lookUp(apiPaths.queryCustomerById);
export const tempSaveOrder = lookUp(apiPaths.tempSaveOrder);
