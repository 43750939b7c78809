import {
  labelFor,
  isFields,
  firstGiven,
  firstOf,
  idOf,
  amountOf,
  listOf,
  firstOfEach,
  type Fields,
} from '../../fields/readers';
import { formatYuan, formatYuanOrDash, yuanSign, yuanToFen } from '../../money/yuan';
import { amountFigures, type AmountFigures } from './amountFigures';
import { cardTexts as texts } from './cardTexts';
import {
  isPrepayRecharge,
  pendingSubsteps,
  previewOf,
  sentSubsteps,
  type ConfirmPayload,
} from './confirmPayload';
import { duplicateOrderGuard, type DuplicateOrderGuard } from './duplicateGuard';
import {
  exchangeConsumeGroups,
  exchangeSettlement,
  settlementPrediction,
  type ConsumeGroup,
  type ExchangeSettlement,
} from './exchange';
import { lockedTotalFen } from './lockedTotal';
import { missingAddress } from './missingFields';
import { confirmProductGroups, groupMoney, type ProductGroup } from './productGroups';

export type ConfirmViewKind = 'steps' | 'recharge' | 'purchase';

export function confirmViewKind(payload: ConfirmPayload): ConfirmViewKind {
  if (pendingSubsteps(payload).length > 0) return 'steps';
  return isPrepayRecharge(payload) ? 'recharge' : 'purchase';
}

export interface StepOption {
  label: string;
  value: unknown;
}

// Tells options apart whatever their value's kind (a record has no text of its own).
export const optionKey = (option: Pick<StepOption, 'value'>) =>
  JSON.stringify(option.value) ?? '';

export interface CurrentStep {
  step: Fields;
  index: number;
  steps: Fields[];
  kind: string;
}

// The step the backend asks now; none when the index points past the list or at an entry that is
// no step.
export function currentSubstep(payload: ConfirmPayload): CurrentStep | null {
  const sent = sentSubsteps(payload);
  const given = payload.current_substep_index;
  const position = typeof given === 'number' && Number.isFinite(given) ? given : 0;
  const step = sent[position];
  if (!isFields(step)) return null;
  const index = sent.slice(0, position).filter(isFields).length;
  return { step, index, steps: pendingSubsteps(payload), kind: idOf(step.kind) };
}

export function stepKindLabel(kind: string): string {
  return labelFor(texts.stepKinds, kind) ?? (kind || texts.unknownStepKind);
}

// A fen value as a plain yuan number (1250 → "¥12.5"); other values unchanged.
function sfAmountText(value: unknown): string {
  const fen = amountOf(value);
  return fen === null ? idOf(value) : `${yuanSign}${fen / 100}`;
}

export function stepCard(
  step: Fields,
): { title: string; prompt: string; options: StepOption[] } | null {
  const kind = idOf(step.kind);
  const own = listOf(step.options)
    .filter(isFields)
    .map((option): StepOption => ({ ...option, label: idOf(option.label), value: option.value }))
    .filter((option) => option.label !== '');
  const sfMoney = own.find((option) => option.label === 'sf_money');
  const buttons = own.filter((option) => option.label !== 'sf_money');
  const ownPrompt = firstOf(step, ['prompt'], idOf);
  // An own list holding only the amount keeps the default answers: the step stays answerable.
  const pick = (title: string, prompt: string, defaults: readonly StepOption[]) => ({
    title,
    prompt: ownPrompt || prompt,
    options: buttons.length > 0 ? buttons : [...defaults],
  });
  if (kind === 'sf_flag') {
    const amount = sfMoney ? sfAmountText(sfMoney.value) : '';
    const prompt = amount === '' ? texts.sfPrompt : texts.sfPromptAmount(amount);
    return pick(texts.sfTitle, prompt, texts.sfOptions);
  }
  if (kind === 'transshipment') {
    return pick(texts.transshipmentTitle, texts.transshipmentPrompt, texts.transshipmentOptions);
  }
  if (kind === 'temp_change_mapping') {
    return pick(texts.mappingTitle, texts.mappingPrompt, texts.mappingOptions);
  }
  return null;
}

export interface PurchaseTotals {
  figures: AmountFigures;
  groups: ProductGroup[];
  consume: ConsumeGroup[];
  exchange: ExchangeSettlement | null;
  lockedFen: number | null;
  missingAddress: boolean;
  guard: DuplicateOrderGuard | null;
  shownTotal: number | null;
  pieces: number;
}

export function purchaseTotals(payload: ConfirmPayload, customerName?: string): PurchaseTotals {
  const preview = previewOf(payload);
  const figures = amountFigures(preview);
  const groups = confirmProductGroups(payload);
  const consume = exchangeConsumeGroups(payload);
  const exchange =
    consume.length > 0 ? exchangeSettlement(consume, groups, settlementPrediction(preview)) : null;
  const lockedFen = lockedTotalFen(payload, groups);
  const groupTotal = groups.length > 0 ? groupMoney(groups) : null;
  const pieces =
    amountOf(preview.productCount) ??
    groups.reduce((total, group) => total + group.productCount, 0);
  return {
    figures,
    groups,
    consume,
    exchange,
    lockedFen,
    missingAddress: missingAddress(payload),
    guard: duplicateOrderGuard(payload, customerName),
    shownTotal:
      exchange?.settlementYuan ??
      figures.total ??
      (lockedFen === null ? null : lockedFen / 100) ??
      groupTotal,
    pieces: Number.isFinite(pieces) ? pieces : 0,
  };
}

export interface SubmitGate {
  submitting: boolean;
  locked: boolean;
  // The settlement the operator edited, in yuan (exchange mode).
  settlementYuan?: number | null;
}

// The amount a purchase submits, in fen, or none while anything blocks it.
export function purchaseSubmitFen(totals: PurchaseTotals, gate: SubmitGate): number | null {
  if (gate.submitting || gate.locked || totals.missingAddress) return null;
  if (totals.guard && !totals.guard.resolved) return null;
  if (totals.exchange) {
    const settlement = gate.settlementYuan ?? totals.exchange.settlementYuan;
    return yuanToFen(settlement ?? 0);
  }
  if (totals.figures.blocked) return null;
  return totals.lockedFen;
}

export function subLineParts(totals: PurchaseTotals, detailOpen: boolean): string[] {
  const parts = [texts.pieces(totals.pieces)];
  const { postage, discount } = totals.figures;
  if (postage !== null && postage > 0) parts.push(texts.postage(formatYuan(postage)));
  if (discount !== null && discount > 0 && !detailOpen)
    parts.push(texts.discount(formatYuan(discount)));
  if (totals.missingAddress) parts.push(texts.addressFirst);
  return parts;
}

export function detailRows(figures: AmountFigures): [string, string][] {
  const rows: [string, string][] = [
    [texts.goodsLabel, formatYuanOrDash(figures.goods)],
    [texts.discountLabel, formatYuanOrDash(figures.discount)],
  ];
  if (!(figures.postage !== null && figures.postage > 0)) {
    rows.push([texts.postageLabel, texts.freePostage(formatYuanOrDash(figures.postage))]);
  }
  return rows;
}

export interface NameMismatch {
  productId: string;
  draftName: string;
  erpName: string;
}

// An entry that leaves out the product or one of the two names marks nothing and says nothing.
// A mismatch the list repeats is one place to check, with one tooltip line.
export function nameMismatches(payload: ConfirmPayload): NameMismatch[] {
  const mismatches = listOf(payload.product_name_mismatches)
    .filter(isFields)
    .map((entry) => ({
      productId: idOf(entry.product_id),
      draftName: idOf(entry.draft_name),
      erpName: idOf(entry.erp_name),
    }))
    .filter((entry) => entry.productId !== '' && entry.draftName !== '' && entry.erpName !== '');
  return firstOfEach(mismatches, (entry) =>
    JSON.stringify([entry.productId, entry.draftName, entry.erpName]),
  );
}

export function mismatchBarText(mismatches: NameMismatch[]): string {
  if (mismatches.length === 0) return '';
  return mismatches.length === 1
    ? texts.mismatchOne(mismatches[0].erpName)
    : texts.mismatchMany(mismatches.length, mismatches[0].erpName);
}

// SF freight paid apart, when it differs from a known postage.
export function sfNoticeAmount(payload: ConfirmPayload, figures: AmountFigures): number | null {
  const preview = previewOf(payload);
  const flag = firstGiven(preview, ['needSf', 'needSF'], { blankCounts: true }) ?? payload.need_sf;
  if (flag !== true) return null;
  const fen = amountOf(payload.sf_money_fen);
  const amount = figures.sf ?? (fen === null ? null : fen / 100);
  if (amount === null || !Number.isFinite(amount) || amount <= 0) return null;
  return figures.postage !== null && amount === figures.postage ? null : amount;
}

export function shortfallText(payload: ConfirmPayload): string {
  const check = [previewOf(payload)._prepay_balance_check, payload.prepay_balance_check].find(
    isFields,
  );
  const shortfall = amountOf(check?.shortfall_fen);
  if (!check || shortfall === null || shortfall <= 0) return '';
  const balance = amountOf(check.balance_fen) ?? 0;
  return texts.shortfall(
    `${yuanSign}${formatYuan(balance / 100)}`,
    `${yuanSign}${formatYuan(shortfall / 100)}`,
  );
}

// Amounts of the exchange panel show 0.00 rather than a dash when missing.
export function exchangePanelYuan(yuan: number | null | undefined): string {
  return `${yuanSign}${formatYuan(yuan ?? 0)}`;
}
