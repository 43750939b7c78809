// Customer search, profile and order calls of the operator's backend.
import {
  ownMember,
  asFields,
  firstOf,
  wordedText,
  idOf,
  amountOf,
  listOf,
} from '../fields/readers';
import { backendRequest } from '../host/fetch/backendRequest';
import { apiPaths } from './paths';

// An answer is read by its shape: whatever the backend sends, a member is read only from a record.
type Answer = unknown;
const get = (path: string, params: Record<string, unknown>, timeout?: number) =>
  backendRequest<Answer>(path, { params, timeout });
const memberOf = (answer: Answer, name: string) => ownMember(asFields(answer), name) ?? null;
const dataOf = (answer: Answer) => memberOf(answer, 'data');

export interface OrderPage {
  list: unknown[];
  total: number;
}
const emptyPage = (): OrderPage => ({ list: [], total: 0 });
function pageOf(answer: Answer): OrderPage {
  const data = dataOf(answer);
  if (data === null) return emptyPage();
  const page = asFields(data);
  return { list: listOf(ownMember(page, 'list')), total: amountOf(ownMember(page, 'total')) ?? 0 };
}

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
  const data = dataOf(answer);
  return {
    unionId: wordedText(data),
    tip: firstOf(asFields(answer), ['tip', 'msg', 'message'], idOf),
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
  if (idOf(erpCustomerId) === '') return null;
  return dataOf(await get(apiPaths.getMoneyData, { erpCustomerId }, timeout));
}

export async function fetchIntimacy(kefuWxId: unknown, unionId: unknown, timeout?: number) {
  if (idOf(unionId) === '') return 0;
  return dataOf(await get(apiPaths.getPoint, { kefuWxId, customerUnionid: unionId }, timeout)) ?? 0;
}

export async function fetchPoints(unionId: unknown, timeout?: number) {
  if (idOf(unionId) === '') return 0;
  const answer = await get(apiPaths.getPointsAccount, { union_id: unionId }, timeout);
  return memberOf(memberOf(answer, 'account'), 'balance') ?? 0;
}

export async function fetchCouponNum(unionId: unknown, timeout?: number) {
  if (idOf(unionId) === '') return null;
  return memberOf(await get(apiPaths.getCouponNum, { unionId }, timeout), 'result');
}

export async function fetchBalance(customerId: unknown, timeout?: number) {
  if (idOf(customerId) === '') return null;
  return dataOf(await get(apiPaths.balanceAndPoints, { id: customerId }, timeout));
}

export async function fetchAddresses(customerId: unknown, timeout?: number) {
  if (idOf(customerId) === '') return [];
  return dataOf(await get(apiPaths.addressList, { customerId }, timeout)) ?? [];
}

export async function fetchTintmoorStore(unionId: unknown, timeout?: number) {
  if (idOf(unionId) === '') return null;
  return await get(apiPaths.tintmoorUserInfo, { union_id: unionId }, timeout);
}

export async function fetchQuillNookStore(unionId: unknown, timeout?: number) {
  if (idOf(unionId) === '') return null;
  const answer = await get(apiPaths.getQuillNookInfo, { unionid: unionId }, timeout);
  return memberOf(answer, 'res') ?? answer ?? null;
}

export async function fetchBelong(ids: { wxid?: string; unionId?: string; timeout?: number }) {
  if (idOf(ids.wxid) === '' && idOf(ids.unionId) === '') return null;
  const answer = await get(
    apiPaths.belongListNew,
    { wx_id: ids.wxid ?? '', union_id: ids.unionId ?? '', new: true },
    ids.timeout,
  );
  return listOf(dataOf(answer))[0] ?? null;
}

export async function fetchContacts(wxid: unknown, timeout?: number) {
  if (idOf(wxid) === '') return [];
  const answer = await get(apiPaths.listCustomerService, { wx_id: wxid }, timeout);
  return Array.isArray(answer) ? answer : listOf(dataOf(answer));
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
  idOf(id) === '' ? null : dataOf(await get(path, { [name]: id }));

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
