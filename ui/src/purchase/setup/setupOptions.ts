// Option lists of the order setup built from ERP rows, with their fallbacks.
import {
  firstOfValues,
  isFields,
  firstGiven,
  idOf,
  amountOf,
  listOf,
  firstOfEach,
  type Fields,
} from '../../fields/readers';
import {
  fallbackForwardCompanies,
  fallbackOrderTypes,
  fallbackPayTypes,
  setupTexts,
} from '../texts';

export interface NumberOption {
  value: number;
  label: string;
  selected?: boolean;
  disabled?: boolean;
  raw?: unknown;
}

export interface TextOption {
  value: string;
  label: string;
  selected?: boolean;
  disabled?: boolean;
  raw?: unknown;
}

export interface CouponOption extends TextOption {
  extendCustomerCouponType: number | null;
}

export interface AddressOption {
  value: number;
  label: string;
  name: string;
  mobile: string;
  lastUsed: boolean;
}

export interface TempOrderOption extends NumberOption {
  orderNo: string;
}

const truthyWords = new Set([
  '1',
  'true',
  'yes',
  'y',
  '是',
  '默认',
  '已选',
  '选中',
  'selected',
  'checked',
  'current',
]);

export function truthyWord(value: unknown): boolean {
  if (value === true) return true;
  if (typeof value === 'number') return value !== 0 && Number.isFinite(value);
  return typeof value === 'string' && truthyWords.has(value.trim().toLowerCase());
}

const preselectNames = [
  'selected',
  'checked',
  'isSelected',
  'selectedFlag',
  'default',
  'isDefault',
  'defaultFlag',
  'lastUsed',
  'current',
  'isCurrent',
];

export const isPreselected = (row: unknown) =>
  isFields(row) && preselectNames.some((name) => truthyWord(row[name]));

export function pickPreselected<T extends { selected?: boolean; disabled?: boolean }>(
  options: readonly T[],
  allowSingle: boolean,
): T | null {
  const usable = options.filter((option) => !option.disabled);
  const chosen = usable.find((option) => option.selected);
  if (chosen) return chosen;
  return allowSingle && options.length === 1 ? options[0] : null;
}

const rowsOf = (value: unknown): Fields[] => listOf(value).filter(isFields);

// A value the rows list again is offered once, as first listed: two options of one value would
// both show as chosen.
const onceEach = <T extends { value: number | string }>(options: T[]): T[] =>
  firstOfEach(options, (option) => String(option.value));

export const orderTypeOrder = [700, 18, 3, 5, 6, 7, 800];
const rank = (value: number) => {
  const at = orderTypeOrder.indexOf(value);
  return at < 0 ? 999 : at;
};

export function sortOrderTypes(options: readonly NumberOption[]): NumberOption[] {
  return options
    .map((option, index) => ({ option, index }))
    .sort((a, b) => rank(a.option.value) - rank(b.option.value) || a.index - b.index)
    .map(({ option }) => option);
}

export function orderTypeOptions(rows: unknown): NumberOption[] {
  const options = rowsOf(rows).flatMap((row) => {
    const value = firstOfValues([row.type, row.value, row.code], amountOf);
    return value === null
      ? []
      : [{ value, label: firstOfValues([row.desc, row.label, row.name, value], idOf) }];
  });
  return sortOrderTypes(
    options.length > 0 ? onceEach(options) : fallbackOrderTypes.map((row) => ({ ...row })),
  );
}

export function payTypeOptions(rows: unknown): NumberOption[] {
  const options = rowsOf(rows).flatMap((row) => {
    const value =
      amountOf(firstGiven(row, ['payType', 'type', 'value', 'code', 'id'], { blankCounts: true }));
    if (value === null) return [];
    return [
      {
        value,
        label: firstOfValues([row.name, row.desc, row.msg, row.label, row.text, value], idOf),
        selected: isPreselected(row),
        disabled: truthyWord(row.disabled),
        raw: row,
      },
    ];
  });
  return options.length > 0 ? onceEach(options) : fallbackPayTypes.map((row) => ({ ...row }));
}

const companyListNames = [
  'forwardCompanyVOList',
  'forwardCompanyList',
  'forwardCompanies',
  'expressCompanyList',
  'expressList',
  'logisticsCompanyList',
];
const companyValueNames = [
  'forwardCompany',
  'forward_company',
  'companyCode',
  'code',
  'value',
  'id',
  'expressCode',
  'logisticsCode',
  'transshipmentCode',
];

export function forwardCompanyOptions(info: Fields): TextOption[] {
  const list = companyListNames.map((name) => info[name]).find(Array.isArray);
  const options = rowsOf(list).flatMap((row) => {
    const value = idOf(firstGiven(row, companyValueNames, { blankCounts: true }));
    if (value === '') return [];
    return [
      {
        value,
        label: firstOfValues([
          row.name,
          row.companyName,
          row.label,
          row.text,
          row.desc,
          row.expressName,
          row.logisticsName,
          value,
        ], idOf),
        selected: isPreselected(row),
        disabled: truthyWord(row.disabled),
        raw: row,
      },
    ];
  });
  return options.length > 0
    ? onceEach(options)
    : fallbackForwardCompanies.map((row) => ({ ...row }));
}

const couponTypeNames = [
  'extendCustomerCouponType',
  'extend_customer_coupon_type',
  'customerCouponType',
  'customer_coupon_type',
  'couponType',
  'coupon_type',
];

export function couponOptions(rows: unknown): CouponOption[] {
  const options: CouponOption[] = [];
  for (const row of rowsOf(rows)) {
    const items = Array.isArray(row.couponData) ? rowsOf(row.couponData) : [row];
    for (const item of items) {
      const value =
        idOf(firstGiven(item, ['couponUid', 'coupon_uid', 'uid', 'id'], { blankCounts: true }));
      if (value === '') continue;
      options.push({
        value,
        label: firstOfValues([item.couponName, item.name, item.title, value], idOf),
        selected: isPreselected(item),
        extendCustomerCouponType: firstOfValues(
          [...couponTypeNames.map((name) => item[name])],
          amountOf,
        ),
        raw: item,
      });
    }
  }
  return onceEach(options);
}

export function addressOptions(rows: unknown): AddressOption[] {
  const list = rowsOf(rows);
  const ordered = [
    ...list.filter((row) => row.lastUsed === 1),
    ...list.filter((row) => row.lastUsed !== 1),
  ];
  const options = ordered.flatMap((row) => {
    const value = amountOf(row.id);
    if (value === null) return [];
    const joined = [
      firstOfValues([row.provinceName, row.province_name], idOf),
      firstOfValues([row.cityName, row.city_name], idOf),
      firstOfValues([row.areaName, row.area_name], idOf),
      firstOfValues([row.detailAddress, row.detail_address], idOf),
    ].join('');
    return [
      {
        value,
        label: idOf(row.address) || joined || setupTexts.addressId(value),
        name: idOf(row.name),
        mobile: idOf(row.mobile),
        lastUsed: row.lastUsed === 1,
      },
    ];
  });
  return onceEach(options);
}

export function tempOrderOptions(rows: unknown): TempOrderOption[] {
  const options = rowsOf(rows).flatMap((row) => {
    const value = firstOfValues([
      row.orderId,
      row.order_id,
      row.sourceOrderId,
      row.source_order_id,
      row.id,
    ], amountOf);
    if (value === null) return [];
    const orderNo = firstOfValues([
      row.orderNo,
      row.order_no,
      row.orderSn,
      row.order_sn,
      row.code,
      row.sn,
    ], idOf);
    return [
      {
        value,
        orderNo,
        label:
          firstOfValues([
            row.display,
            row.label,
            row.name,
            row.title,
            row.remark,
            row.remarks,
            orderNo,
          ], idOf) || setupTexts.tempOrderLabel(value),
        selected: isPreselected(row),
        raw: row,
      },
    ];
  });
  return onceEach(options);
}

// The coupon type of the chosen coupons.
export function couponTypeOf(
  options: readonly CouponOption[],
  chosen: readonly string[],
): number | null {
  const typed = options.find(
    (option) => chosen.includes(option.value) && option.extendCustomerCouponType !== null,
  );
  if (typed) return typed.extendCustomerCouponType;
  return chosen.length > 0 ? 2 : null;
}
