// One card record out of an ERP order row of any of the four categories.
import dayjs from 'dayjs';
import {
  ownMember,
  isFields,
  asFields,
  firstGiven,
  firstOf,
  idOf,
  amountOf,
  timeOf,
} from '../fields/readers';

export const orderCategories = [
  { key: 'product', label: '产品' },
  { key: 'afterSale', label: '售后' },
  { key: 'refurbish', label: '翻新' },
  { key: 'repair', label: '维修' },
] as const;
export type OrderCategory = (typeof orderCategories)[number]['key'];
export const recentOrdersKey = 'recent';
export const orderPageSize = 5;

type OrderField = 'no' | 'amount' | 'time' | 'status' | 'express' | 'expressNo' | 'ship';

const fieldNames: Record<OrderCategory, Record<OrderField, string[]>> = {
  product: {
    no: ['orderNo', 'order_no', 'no', 'id'],
    amount: ['totalMoney', 'payMoney', 'totalPrice'],
    time: ['payTimeText', 'payTime', 'payTimeStr', 'createTimeText', 'createTime'],
    status: ['orderStatusMsg', 'statusMsg', 'orderStatus', 'statusText', 'status'],
    express: ['expressName', 'expressCompany', 'logisticsCompany', 'kdCompany'],
    expressNo: ['expressNo', 'logisticsNo', 'waybillNo', 'kdNo'],
    ship: ['deliveryStatusMsg', 'sendStatusMsg', 'shippingStatusMsg'],
  },
  afterSale: {
    no: ['asNo', 'afterSaleNo', 'no', 'id'],
    amount: ['refundMoney', 'refundAmount', 'asMoney'],
    time: ['createTimeText', 'createTime', 'applyTimeText', 'applyTime'],
    status: ['progress', 'statusText', 'status'],
    express: [],
    expressNo: [],
    ship: [],
  },
  refurbish: {
    no: ['refurbishNo', 'orderNo', 'no', 'id'],
    amount: ['totalMoney', 'refurbishMoney', 'payMoney'],
    time: ['createTimeText', 'createTime', 'payTimeText', 'payTime'],
    status: ['refurbishStatusMsg', 'statusMsg', 'statusText', 'status'],
    express: ['expressName', 'expressCompany'],
    expressNo: ['expressNo', 'logisticsNo', 'waybillNo'],
    ship: ['deliveryStatusMsg', 'sendStatusMsg'],
  },
  repair: {
    no: ['repairNo', 'no', 'id'],
    amount: ['repairMoney', 'totalMoney', 'payMoney'],
    time: ['createTimeText', 'createTime', 'repairTimeText', 'repairTime'],
    status: ['repairStatusMsg', 'statusMsg', 'statusText', 'status'],
    express: ['expressName', 'expressCompany'],
    expressNo: ['expressNo', 'logisticsNo', 'waybillNo'],
    ship: ['deliveryStatusMsg', 'sendStatusMsg'],
  },
};

const detailIdMember: Record<OrderCategory, string> = {
  product: 'id',
  afterSale: 'asId',
  refurbish: 'id',
  repair: 'id',
};

// The id a row's detail is asked by, as text; empty when the row gives none.
export function orderDetailId(category: OrderCategory, row: unknown): string {
  return firstOf(asFields(row), [detailIdMember[category]], idOf);
}

export function isOrderCategory(value: unknown): value is OrderCategory {
  return orderCategories.some((category) => category.key === value);
}

export interface OrderCard {
  key: string;
  category: OrderCategory;
  orderNo: string;
  amount: string;
  timeValue: number | null;
  timeText: string;
  statusText: string;
  tone: StatusTone;
  expressName: string;
  expressNo: string;
  shipText: string;
  raw: Record<string, unknown>;
}

export function formatAmount(value: unknown): string {
  const number = amountOf(value);
  return number !== null ? number.toFixed(2) : idOf(value);
}

// Cents to yuan; a non-number gives empty.
export function formatCents(value: unknown): string {
  const number = amountOf(value);
  return number !== null ? (number / 100).toFixed(2) : '';
}

export type StatusTone = 'default' | 'warning' | 'success';
const tones: [StatusTone, string[]][] = [
  ['default', ['退款', '关闭', '取消', '失败', '作废']],
  ['warning', ['待', '未支付', '未发货', '未到账', '处理中', '进行中', '审核']],
  ['success', ['已', '完成', '成功', '发货']],
];

export function statusTone(text: string): StatusTone {
  if (text === '') return 'default';
  return tones.find(([, words]) => words.some((word) => text.includes(word)))?.[0] ?? 'default';
}

export function normalizeOrderRow(category: unknown, row: unknown): OrderCard | null {
  if (!isOrderCategory(category) || !isFields(row)) return null;
  const record = row;
  const names = fieldNames[category];
  const text = (field: OrderField) => firstOf(record, names[field], idOf);
  const orderNo = text('no');
  const rawTime = firstGiven(record, names.time);
  const timeValue = timeOf(rawTime);
  const statusText = text('status');
  const id = idOf(ownMember(record, 'id'));
  return {
    key: `${category}-${orderNo || id || Math.random().toString(36).slice(2)}`,
    category,
    orderNo,
    amount: formatAmount(firstGiven(record, names.amount)),
    timeValue,
    timeText: timeValue === null ? idOf(rawTime) : dayjs(timeValue).format('YYYY-MM-DD HH:mm'),
    statusText,
    tone: statusTone(statusText),
    expressName: text('express'),
    expressNo: text('expressNo'),
    shipText: text('ship'),
    raw: record,
  };
}
