import {
  isFields,
  asFields,
  firstOf,
  idOf,
  amountOf,
  listOf,
  type Fields,
} from '../../fields/readers';
import { readYuan } from '../../money/yuan';
import { pendingSubsteps, previewOf, type ConfirmPayload } from './confirmPayload';
import { groupMoney, roundYuan, type ProductGroup } from './productGroups';
import { confirmationTexts } from './texts';

export interface ConsumeProduct {
  key: string;
  productName: string;
  productNo: string;
  count: number;
  productPriceYuan: number | null;
  productMoneyYuan: number | null;
}

export interface ConsumeGroup {
  key: string;
  productCategoryName: string;
  totalMoneyYuan: number | null;
  products: ConsumeProduct[];
}

export interface SettlementPrediction {
  settlementYuan: number;
  beforeMoneyYuan: number | null;
  afterMoneyYuan: number | null;
}

export const consumeListNames = [
  'temp_change_consume_list',
  'tempChangeConsumeList',
  'tempOrderProductCategoryList',
];
const consumeProductListNames = [
  'products',
  'productList',
  'tempOrderProductList',
  'temp_order_product_list',
  'orderProductList',
  'order_product_list',
];

export function mappingStepSummary(payload: ConfirmPayload): unknown[] {
  const step = pendingSubsteps(payload).find((entry) => entry.kind === 'temp_change_mapping');
  return listOf(step?.consume_summary);
}

function consumeProduct(product: Fields, position: number): ConsumeProduct {
  const count = firstOf(product, ['count', 'buy_count', 'buyCount', 'productCount'], amountOf) ?? 0;
  const unit = readYuan(
    product,
    ['productPriceYuan', 'unitPriceYuan', 'unit_price_yuan'],
    ['productPrice', 'unitPrice', 'unit_price', 'unit_price_fen'],
  );
  const line =
    readYuan(
      product,
      ['productMoneyYuan', 'subtotalYuan', 'totalMoneyYuan', 'total_money_yuan'],
      ['productMoney', 'subtotal', 'totalMoney', 'total_money', 'total_money_fen'],
    ) ?? (unit === null ? null : roundYuan(unit * count));
  const productNo = firstOf(product, ['product_no', 'productNo', 'no'], idOf);
  return {
    key: productNo || String(position),
    productName:
      firstOf(product, [
        'product_name',
        'productName',
        'name',
        'product_no',
        'productNo',
        'product_id',
        'productId',
      ], idOf) || confirmationTexts.noName,
    productNo,
    count,
    productPriceYuan: unit,
    productMoneyYuan: line,
  };
}

function consumeGroups(list: unknown[]): ConsumeGroup[] {
  return list.filter(isFields).flatMap((entry, position) => {
    const products = firstOf(entry, consumeProductListNames, listOf)
      .filter(isFields)
      .map(consumeProduct)
      .filter((product) => product.count > 0 || product.productName !== confirmationTexts.noName);
    if (products.length === 0) return [];
    const lines = products.map((product) => product.productMoneyYuan);
    const allKnown = lines.every((line) => line !== null);
    return [
      {
        key:
          firstOf(entry, ['product_category_id', 'productCategoryId', 'id'], idOf)
            || String(position),
        productCategoryName:
          firstOf(entry, ['product_category_name', 'productCategoryName', 'name'], idOf) ||
          confirmationTexts.consumeGroupName,
        totalMoneyYuan:
          readYuan(
            entry,
            ['totalMoneyYuan', 'total_money_yuan'],
            ['totalMoney', 'total_money', 'total_money_fen'],
          ) ?? (allKnown ? roundYuan((lines as number[]).reduce((a, b) => a + b, 0)) : null),
        products,
      },
    ];
  });
}

// The temp-save orders an exchange consumes; none means the order is no exchange.
export function exchangeConsumeGroups(
  payload: ConfirmPayload,
  stepConsumeSummary?: unknown,
): ConsumeGroup[] {
  const preview = previewOf(payload);
  const sources = [
    listOf(stepConsumeSummary),
    mappingStepSummary(payload),
    ...consumeListNames.map((name) => listOf(payload[name])),
    ...consumeListNames.map((name) => listOf(preview[name])),
  ];
  for (const source of sources) {
    const groups = consumeGroups(source);
    if (groups.length > 0) return groups;
  }
  return [];
}

export function settlementPrediction(preview: Fields): SettlementPrediction | null {
  const prediction = asFields(
    isFields(preview.tempChangeAuditPrediction)
      ? preview.tempChangeAuditPrediction
      : preview.temp_change_audit_prediction,
  );
  const settlementYuan = readYuan(
    prediction,
    ['settlement_yuan'],
    ['settlement_fen', 'settlementFen'],
  );
  if (settlementYuan === null) return null;
  return {
    settlementYuan,
    beforeMoneyYuan: readYuan(
      prediction,
      ['before_money_yuan'],
      ['before_money_fen', 'beforeMoneyFen'],
    ),
    afterMoneyYuan: readYuan(
      prediction,
      ['after_money_yuan'],
      ['after_money_fen', 'afterMoneyFen'],
    ),
  };
}

export interface ExchangeSettlement {
  consumedYuan: number;
  sentYuan: number;
  settlementYuan: number;
}

function consumedSum(groups: ConsumeGroup[]): number {
  return roundYuan(
    groups.reduce(
      (total, group) =>
        total +
        (group.totalMoneyYuan ??
          group.products.reduce((lines, product) => lines + (product.productMoneyYuan ?? 0), 0)),
      0,
    ),
  );
}

export function exchangeSettlement(
  consume: ConsumeGroup[],
  groups: ProductGroup[],
  prediction: SettlementPrediction | null,
): ExchangeSettlement {
  const consumedFromList = consumedSum(consume);
  const sentFromList = groupMoney(groups);
  return {
    consumedYuan: prediction?.beforeMoneyYuan ?? consumedFromList,
    sentYuan: prediction?.afterMoneyYuan ?? sentFromList,
    settlementYuan:
      prediction?.settlementYuan ?? Math.max(roundYuan(sentFromList - consumedFromList), 0),
  };
}
