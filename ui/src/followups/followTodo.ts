import {
  isFields,
  firstGiven,
  firstOf,
  idOf,
  amountOf,
  timeOf,
  type Fields,
} from '../fields/readers';
import { followupTexts } from './texts';

export type FollowKind = 'rejected' | 'pay_todo' | 'rename_todo' | 'supplement_todo';
const followKinds: readonly FollowKind[] = [
  'rejected',
  'pay_todo',
  'rename_todo',
  'supplement_todo',
];

// One open follow-up of the service account, as the backend lists it.
export interface FollowTodo {
  kind: FollowKind;
  label: string;
  bizType: number;
  bizKey: string;
  orderId: string;
  orderNo: string;
  mallSn: string;
  mallName: string;
  amountYuan: number | null;
  payType: unknown;
  orderType: unknown;
  auditStatusRaw: string;
  auditStatusText: string;
  detail: string;
  changedAt: number | null;
  customerErpId: string;
  customerName: string;
  customerWxId: string;
  marked: boolean;
  markedAt: number | null;
  paymentOverdue: boolean;
}

const text = (row: Fields, camel: string, snake: string) => firstOf(row, [camel, snake], idOf);
const raw =
  (
    row: Fields,
    camel: string,
    snake: string,
  ) => firstGiven(row, [camel, snake], { blankCounts: true }) ?? null;

export function readFollowTodo(value: unknown): FollowTodo | null {
  if (!isFields(value)) return null;
  const kind = firstOf(value, ['kind'], idOf) as FollowKind;
  const bizKey = text(value, 'bizKey', 'biz_key');
  if (!followKinds.includes(kind) || bizKey === '') return null;
  const paymentOverdue = value.paymentOverdue === true || value.payment_overdue === true;
  const bizType = amountOf(raw(value, 'bizType', 'biz_type'), { numbersOnly: true });
  return {
    kind,
    label:
      kind === 'pay_todo' && paymentOverdue
        ? followupTexts.payOverdue
        : followupTexts.kindLabels[kind],
    bizType: bizType ?? 1,
    bizKey,
    orderId: text(value, 'orderId', 'order_id'),
    orderNo: text(value, 'orderNo', 'order_no'),
    mallSn: text(value, 'mallSn', 'mall_sn'),
    mallName: text(value, 'mallName', 'mall_name'),
    amountYuan: amountOf(raw(value, 'amountYuan', 'amount_yuan')),
    payType: raw(value, 'payType', 'pay_type'),
    orderType: raw(value, 'orderType', 'order_type'),
    auditStatusRaw: text(value, 'auditStatus', 'audit_status'),
    auditStatusText: text(value, 'auditStatusText', 'audit_status_text'),
    detail: firstOf(value, ['detail'], idOf),
    changedAt: timeOf(raw(value, 'changedAt', 'changed_at')),
    customerErpId: text(value, 'customerErpId', 'customer_erp_id'),
    customerName: text(value, 'customerName', 'customer_name'),
    customerWxId: text(value, 'customerWxId', 'customer_wx_id'),
    marked: value.marked === true,
    markedAt: timeOf(raw(value, 'markedAt', 'marked_at')),
    paymentOverdue,
  };
}

// What tells one item from another: its kind and what it concerns.
export const todoIdentity = (item: FollowTodo) => `${item.kind}-${item.bizType}-${item.bizKey}`;

// Newest change first; an item without a time sorts last.
export function sortByChange(items: FollowTodo[]): FollowTodo[] {
  return [...items].sort((a, b) => (b.changedAt ?? -1) - (a.changedAt ?? -1));
}

// Rejected items, then overdue payments, then the rest, each group in its own order.
export function groupFollowTodos(items: FollowTodo[]): FollowTodo[] {
  const rank = (item: FollowTodo) => (item.kind === 'rejected' ? 0 : item.paymentOverdue ? 1 : 2);
  return [0, 1, 2].flatMap((group) => items.filter((item) => rank(item) === group));
}

export function todosForOrder(items: FollowTodo[], orderNo: string): FollowTodo[] {
  const wanted = orderNo.trim();
  if (wanted === '') return [];
  return items.filter((item) => item.orderNo === wanted || item.bizKey === wanted);
}
