import { isFields, firstOf, idOf, amountOf, listOf, type Fields } from '../../fields/readers';
import { readYuan, yuanToFen } from '../../money/yuan';
import { previewOf, type ConfirmPayload } from './confirmPayload';
import { confirmationTexts } from './texts';

export interface ProductRow {
  key: string;
  productId: string;
  productName: string;
  productNo: string;
  count: number;
  buyCount: number;
  giveCount: number;
  discountCount: number;
  productPriceYuan: number | null;
  productMoneyYuan: number | null;
  activityName: string;
}

export interface ProductGroup {
  key: string;
  productCategoryId: string;
  productCategoryName: string;
  productList: ProductRow[];
  productCount: number;
  totalBeforeMoneyYuan: number;
  // Whether the group's amount before discounts came from the backend or from a known line.
  totalBeforeKnown: boolean;
  postageMoneyYuan: number;
  discountMoneyYuan: number;
  totalMoneyYuan: number | null;
  activityList: unknown[];
}

// Sums of money stay whole fen.
export const roundYuan = (yuan: number) => yuanToFen(yuan) / 100;
const sum = (values: number[]) => roundYuan(values.reduce((total, value) => total + value, 0));

function knownSum(amounts: (number | null)[]): number | null {
  return amounts.every((amount) => amount !== null) ? sum(amounts as number[]) : null;
}

// Prices of "items_detail", filed under each of their id, number and name keys.
const priceNames = {
  unitYuan: ['unit_price_yuan', 'unitPriceYuan', 'productPriceYuan'],
  unitFen: ['unit_price_fen', 'unitPriceFen', 'unit_price', 'unitPrice', 'productPrice'],
  lineYuan: ['total_money_yuan', 'totalMoneyYuan', 'subtotalYuan', 'productMoneyYuan'],
  lineFen: [
    'total_money_fen',
    'totalMoneyFen',
    'total_money',
    'totalMoney',
    'subtotal',
    'productMoney',
  ],
};
const productKeyNames = [
  'product_id',
  'productId',
  'product_no',
  'productNo',
  'product_name',
  'productName',
];

interface Price {
  unit: number | null;
  line: number | null;
}

const priceOf = (entry: Fields): Price => ({
  unit: readYuan(entry, priceNames.unitYuan, priceNames.unitFen),
  line: readYuan(entry, priceNames.lineYuan, priceNames.lineFen),
});

function priceMap(itemsDetail: unknown[]): Map<string, Price> {
  const prices = new Map<string, Price>();
  for (const entry of itemsDetail.filter(isFields)) {
    const price = priceOf(entry);
    for (const name of productKeyNames) {
      const key = idOf(entry[name]);
      if (key !== '' && !prices.has(key)) prices.set(key, price);
    }
  }
  return prices;
}

// An "order_items" product as a row for the group normaliser.
function orderItemRow(item: Fields, position: number, prices: Map<string, Price>): Fields {
  const buyCount = firstOf(item, ['buy_count', 'buyCount', 'count', 'productCount'], amountOf) ?? 0;
  const giveCount = firstOf(item, ['give_count', 'giveCount'], amountOf) ?? 0;
  const own = priceOf(item);
  const known = productKeyNames.map((name) => idOf(item[name])).find((key) => prices.has(key));
  const mapped = known === undefined ? undefined : prices.get(known);
  const unit = own.unit ?? mapped?.unit ?? null;
  let line = own.line ?? mapped?.line ?? null;
  if (line === null && unit !== null) line = roundYuan(unit * (buyCount || buyCount + giveCount));
  return {
    productId: firstOf(item, ['product_id', 'productId'], idOf) || String(position),
    productName:
      firstOf(item, ['product_name', 'productName', 'name', 'product_no', 'productNo'], idOf) ||
      confirmationTexts.noName,
    productNo: firstOf(item, ['product_no', 'productNo'], idOf),
    key: firstOf(item, ['product_id', 'productId', 'product_no', 'productNo'], idOf)
      || String(position),
    count: buyCount + giveCount,
    buyCount,
    giveCount,
    discountCount: giveCount,
    productPriceYuan: unit,
    productMoneyYuan: line,
    activityName: firstOf(item, ['activity_name', 'activityName'], idOf),
  };
}

const productListNames = ['products', 'order_product_list', 'productList'];

function assembledGroup(key: string, name: string, rows: Fields[], extra: Fields = {}): Fields {
  return {
    ...extra,
    productCategoryId: key,
    productCategoryName: name,
    productList: rows,
    productCount: rows.reduce((total, row) => total + (row.count as number), 0),
    totalMoneyYuan: knownSum(rows.map((row) => row.productMoneyYuan as number | null)),
  };
}

function groupsFromOrderItems(payload: ConfirmPayload): Fields[] {
  const orderItems = listOf(payload.order_items).filter(isFields);
  const itemsDetail = listOf(payload.items_detail);
  const prices = priceMap(itemsDetail);
  const groups: Fields[] = [];
  const loose: Fields[] = [];
  if (orderItems.length > 0) {
    orderItems.forEach((entry, position) => {
      const products = productListNames.map((name) => entry[name]).find(Array.isArray);
      if (!products) {
        loose.push(orderItemRow(entry, position, prices));
        return;
      }
      const rows = products
        .filter(isFields)
        .map((item, index) => orderItemRow(item, index, prices));
      groups.push(
        assembledGroup(
          firstOf(entry, ['product_category_id', 'productCategoryId'], idOf) || String(position),
          firstOf(entry, ['product_category_name', 'productCategoryName'], idOf) ||
            confirmationTexts.categoryName(position + 1),
          rows,
          entry,
        ),
      );
    });
  } else {
    itemsDetail.filter(isFields).forEach((entry, position) => {
      loose.push(orderItemRow(entry, position, prices));
    });
  }
  if (loose.length > 0) {
    groups.push(assembledGroup('default-items', confirmationTexts.looseGroupName, loose));
  }
  return groups;
}

function normalizeRow(row: Fields, position: number): ProductRow {
  const count = firstOf(row, ['count', 'buyCount', 'buy_count', 'productCount'], amountOf) ?? 0;
  const discountCount =
    firstOf(row, ['discountCount', 'discount_count', 'giftCount', 'give_count'], amountOf) ?? 0;
  const unit = readYuan(
    row,
    ['productPriceYuan', 'unitPriceYuan'],
    ['productPrice', 'unitPrice', 'unit_price'],
  );
  const line =
    readYuan(
      row,
      ['productMoneyYuan', 'subtotalYuan', 'totalMoneyYuan'],
      ['productMoney', 'subtotal', 'totalMoney'],
    ) ?? (unit === null ? null : roundYuan(unit * count));
  const productId = firstOf(row, ['productId', 'product_id'], idOf) || String(position);
  return {
    key: firstOf(row, ['key'], idOf) || productId,
    productId,
    productName:
      firstOf(row, [
        'productName',
        'erp_product_name',
        'product_name',
        'productNo',
        'product_no',
      ], idOf) || confirmationTexts.noName,
    productNo: firstOf(row, ['productNo', 'product_no'], idOf),
    count,
    buyCount: firstOf(row, ['buyCount', 'buy_count'], amountOf) ?? count,
    giveCount: firstOf(row, ['giveCount', 'give_count'], amountOf) ?? discountCount,
    discountCount,
    productPriceYuan: unit,
    productMoneyYuan: line,
    activityName: firstOf(row, ['activityName', 'activity_name'], idOf),
  };
}

export function normalizeProductGroup(group: Fields, position: number): ProductGroup {
  const rows = (Array.isArray(group.productList) ? group.productList : listOf(group.products))
    .filter(isFields)
    .map(normalizeRow);
  const lines = rows.map((row) => row.productMoneyYuan);
  const knownLines = lines.filter((line): line is number => line !== null);
  const givenBefore = readYuan(
    group,
    ['totalBeforeMoneyYuan'],
    ['totalBeforeMoney', 'totalBeforeFen'],
  );
  const productCategoryId =
    firstOf(group, ['productCategoryId', 'product_category_id'], idOf) || String(position);
  return {
    key: productCategoryId,
    productCategoryId,
    productCategoryName:
      firstOf(group, ['productCategoryName', 'product_category_name'], idOf) ||
      confirmationTexts.defaultGroupName,
    productList: rows,
    productCount: amountOf(group.productCount) ?? rows.reduce((total, row) => total + row.count, 0),
    totalBeforeMoneyYuan: givenBefore ?? sum(knownLines),
    totalBeforeKnown: givenBefore !== null || knownLines.length > 0,
    postageMoneyYuan: readYuan(group, ['postageMoneyYuan'], ['postageMoney', 'postage']) ?? 0,
    discountMoneyYuan: readYuan(group, ['discountMoneyYuan'], ['discountMoney']) ?? 0,
    totalMoneyYuan:
      readYuan(group, ['totalMoneyYuan'], ['totalMoney', 'shouldPay', 'payMoney']) ??
      knownSum(lines),
    activityList: listOf(group.activityList),
  };
}

// The ERP preview's categories when it has them, else the assistant's own order items.
export function confirmProductGroups(payload: ConfirmPayload): ProductGroup[] {
  const preview = previewOf(payload);
  const children = firstOf(preview, ['orderChildList'], listOf).length
    ? firstOf(preview, ['orderChildList'], listOf)
    : firstOf(preview, ['order_child_list'], listOf);
  const groups = children.length > 0 ? children.filter(isFields) : groupsFromOrderItems(payload);
  return groups.map(normalizeProductGroup);
}

// Per group: its lines when all are known, else its amount before discounts.
export function groupMoney(groups: ProductGroup[]): number {
  return sum(
    groups.map((group) => {
      const lines = knownSum(group.productList.map((row) => row.productMoneyYuan));
      return lines ?? group.totalBeforeMoneyYuan;
    }),
  );
}

export interface ActivityGroup {
  key: string;
  activityNames: string[];
  children: ProductGroup[];
  subtotal: number | null;
  productCount: number;
}

function activityNamesOf(group: ProductGroup): string[] {
  return group.activityList
    .map((entry) =>
      isFields(entry) ? firstOf(
        entry,
        ['activityName', 'activity_name', 'name'],
        idOf,
      ) : idOf(entry),
    )
    .filter((name) => name !== '');
}

// Groups taking part in the same activities (names compared joined) form one activity group.
export function activityGroups(groups: ProductGroup[]): ActivityGroup[] {
  const byKey = new Map<string, ActivityGroup>();
  for (const group of groups) {
    const names = activityNamesOf(group);
    const key = names.join('');
    const existing = byKey.get(key);
    if (existing) existing.children.push(group);
    else
      byKey.set(key, {
        key: `activity-${byKey.size}`,
        activityNames: names,
        children: [group],
        subtotal: null,
        productCount: 0,
      });
  }
  return [...byKey.values()].map((activity) => ({
    ...activity,
    subtotal: knownSum(activity.children.map((group) => group.totalMoneyYuan)),
    productCount: activity.children.reduce((total, group) => total + group.productCount, 0),
  }));
}
