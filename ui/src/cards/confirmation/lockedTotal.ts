import { firstGiven, amountOf } from '../../fields/readers';
import { yuanToFen } from '../../money/yuan';
import { previewOf, type ConfirmPayload } from './confirmPayload';
import type { ProductGroup } from './productGroups';

const payloadFenNames = ['total_money_fen', 'totalMoneyFen', 'locked_total_fen', 'lockedTotalFen'];
const payloadYuanNames = [
  'locked_total_yuan',
  'lockedTotalYuan',
  'total_money_yuan',
  'totalMoneyYuan',
];
const previewFenNames = ['totalMoney', 'shouldPay', 'total_money_fen'];

function firstFen(record: Record<string, unknown>, names: string[]): number | null {
  for (const name of names) {
    const fen = amountOf(record[name]);
    if (fen !== null) return Math.round(fen);
  }
  return null;
}

// The amount the order is submitted with, in fen.
export function lockedTotalFen(payload: ConfirmPayload, groups: ProductGroup[]): number | null {
  const fen = firstFen(payload, payloadFenNames);
  if (fen !== null) return fen;
  const yuan = amountOf(firstGiven(payload, payloadYuanNames, { blankCounts: true }));
  if (yuan !== null) return yuanToFen(yuan);
  const previewFen = firstFen(previewOf(payload), previewFenNames);
  if (previewFen !== null) return previewFen;
  const known = groups.filter((group) => group.totalBeforeKnown);
  if (known.length === 0) return null;
  return yuanToFen(known.reduce((total, group) => total + group.totalBeforeMoneyYuan, 0));
}
