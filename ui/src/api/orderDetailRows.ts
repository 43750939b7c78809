// The detail view of one order: labelled rows, at most five per list block.
import { isFields, idOf, amountOf, timeOf, listOf, type Fields } from '../fields/readers';
import { formatCents, isOrderCategory, type OrderCategory } from './orderRows';

export interface DetailRow {
  key: string;
  text: string;
  copy?: string;
}

type Item = Fields;
const blockLimit = 5;

const text = idOf;
const items = (value: unknown): Item[] => listOf(value).filter(isFields);
const joinPresent = (...parts: unknown[]) =>
  parts
    .map(text)
    .filter((part) => part !== '')
    .join(' ');
const quantityOf = (value: unknown) => amountOf(value) ?? 1;

function listBlock(
  label: string,
  entries: DetailRow[],
  options: { emptyText?: string; unit?: string; total?: number } = {},
): DetailRow[] {
  if (entries.length === 0)
    return options.emptyText ? [{ key: label, text: options.emptyText }] : [];
  const rows = entries
    .slice(0, blockLimit)
    .map((entry, index) => ({ ...entry, key: index === 0 ? label : '' }));
  if (entries.length > blockLimit) {
    rows.push({
      key: '',
      text: `…等共 ${options.total ?? entries.length} ${options.unit ?? '件'}`,
    });
  }
  return rows;
}

export function summarizeDescription(description: unknown): string {
  const summary = text(description)
    .replace(/https?:\/\/\S+/g, '')
    .replace(/\\n|\r?\n/g, ' ')
    .replace(/[[\]<>{}]/g, '')
    .replace(/\s+/g, ' ')
    .trim();
  return summary.length > 40 ? `${summary.slice(0, 40)}…` : summary;
}

// The line of one progress entry: its part and time, else a summary of its description.
function progressLine(item: Item): string {
  const part = text(item.partName);
  const time = text(item.createTime);
  if (part === '') return summarizeDescription(item.description);
  return time === '' ? part : `${part} · ${time}`;
}

// An entry that says nothing is left out before the latest is chosen.
function latestProgress(list: unknown): DetailRow[] {
  const progress = items(list)
    .map((item) => ({ line: progressLine(item), time: timeOf(item.createTime) }))
    .filter((entry) => entry.line !== '');
  if (progress.length === 0) return [];
  const timed = progress.filter((entry) => entry.time !== null);
  const latest =
    timed.length > 0
      ? timed.reduce((a, b) => ((b.time ?? 0) > (a.time ?? 0) ? b : a))
      : progress[0];
  return [{ key: '最新进度', text: latest.line }];
}

const optionalRow = (key: string, value: unknown): DetailRow[] =>
  text(value) === '' ? [] : [{ key, text: text(value) }];

const yuan = (value: unknown) => formatCents(value);
const withNote = (main: string, note: unknown) =>
  text(note) === '' ? main : `${main}（${text(note)}）`;

// A parcel row: its carrier and number; a parcel with neither is left out.
const parcelRows = (list: unknown, carrier: string): DetailRow[] =>
  items(list)
    .map((parcel) => ({
      key: '',
      text: joinPresent(parcel[carrier], parcel.expressNo),
      copy: text(parcel.expressNo),
    }))
    .filter((row) => row.text !== '');

function productRows(detail: Item): DetailRow[] {
  const goods = items(detail.childOrderInfoList).flatMap((child) => items(child.productInfoVoList));
  const goodsRows: DetailRow[] = [];
  let total = 0;
  for (const item of goods) {
    const name = text(item.productName);
    const count = text(item.count);
    if (name === '' && count === '') continue;
    total += quantityOf(item.count);
    const base = count === '' ? name : name === '' ? `×${count}` : `${name} ×${count}`;
    const gift = amountOf(item.discountCount) ?? 0;
    goodsRows.push({ key: '', text: gift > 0 ? `${base}（赠${gift}）` : base });
  }
  const logistics = parcelRows(detail.packageInfoList, 'expressCompany');
  return [
    ...listBlock('商品', goodsRows, { total }),
    ...listBlock('物流', logistics, { emptyText: '暂无物流信息', unit: '项' }),
    ...optionalRow('备注', detail.remark),
  ];
}

function afterSaleRows(detail: Item): DetailRow[] {
  const amount = yuan(detail.totalAfterSaleMoney);
  const express = text(detail.expressNums);
  return [
    { key: '退款金额', text: amount === '' ? '-' : withNote(`￥${amount}`, detail.whenRefundText) },
    express === ''
      ? { key: '退回快递单号', text: '未填写' }
      : { key: '退回快递单号', text: express, copy: express },
    ...latestProgress(detail.progressList),
    ...optionalRow('补充描述', detail.remark),
  ];
}

function refurbishRows(detail: Item): DetailRow[] {
  const products = items(detail.itemList)
    .filter((item) => text(item.productName) !== '')
    .map((item) => ({ key: '', text: withNote(text(item.productName), item.problemType) }));
  const express = joinPresent(detail.expressName, detail.expressNo);
  return [
    ...listBlock('翻新产品', products),
    express === ''
      ? { key: '寄出快递', text: '未填写' }
      : { key: '寄出快递', text: express, copy: text(detail.expressNo) },
    ...latestProgress(detail.progressList),
    ...optionalRow('备注', detail.remarks),
  ];
}

function repairRows(detail: Item): DetailRow[] {
  const type = text(detail.typeName);
  const category = text(detail.categoryName);
  const typeText =
    type !== '' && category !== '' ? `${type}（${category}）` : type || category || '-';
  let total = 0;
  const goods = items(detail.itemDtos)
    .filter((item) => text(item.productName) !== '')
    .map((item) => {
      total += quantityOf(item.repairCount);
      const count = text(item.repairCount);
      return {
        key: '',
        text: count === '' ? text(item.productName) : `${text(item.productName)} ×${count}`,
      };
    });
  const expresses = parcelRows(detail.expressDtos, 'expressName');
  const postage = yuan(detail.postageMoney);
  return [
    { key: '维修类型', text: typeText },
    ...listBlock('维修商品', goods, { total }),
    ...listBlock('寄出快递', expresses, { emptyText: '未填写', unit: '项' }),
    ...(postage === '' ? [] : [{ key: '邮费', text: `￥${postage}` }]),
    ...optionalRow('备注', detail.remark),
  ];
}

const builders: Record<OrderCategory, (detail: Item) => DetailRow[]> = {
  product: productRows,
  afterSale: afterSaleRows,
  refurbish: refurbishRows,
  repair: repairRows,
};

export function orderDetailRows(category: unknown, detail: unknown): { rows: DetailRow[] } | null {
  if (!isFields(detail) || !isOrderCategory(category)) return null;
  return { rows: builders[category](detail) };
}
