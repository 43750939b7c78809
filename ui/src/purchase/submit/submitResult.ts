// Reading a submission's answer: which kind it was, the order it created, why it was refused,
// and the texts of a recharge and of a balance still to collect.
import {
  ownMember,
  asFields,
  firstGiven,
  firstOf,
  wordedText,
  idOf,
  amountOf,
  type Fields,
} from '../../fields/readers';
import { textMessage, type PurchaseMessage } from '../session/chatState';
import { submitTexts } from '../texts';

export type SubmitKind = 'purchase' | 'recharge';

export interface SubmitArgs {
  confirmedTotalMoneyFen?: number | null;
  confirmedMoneyFen?: number | null;
  confirmedRemarks?: string | null;
  sessionId?: string | null;
  targetTool?: string | null;
}

export function submitKindOf(args: SubmitArgs, card: Fields | null): SubmitKind {
  if (args.targetTool === 'submit_prepay_recharge') return 'recharge';
  const flow = card?.flow ?? asFields(card?.preview_result).flow;
  return flow === 'prepay_recharge' ? 'recharge' : 'purchase';
}

export const submitPlan = {
  purchase: { tool: 'submit_purchase_form', label: submitTexts.purchaseLabel, target: 'purchase' },
  recharge: {
    tool: 'submit_prepay_recharge',
    label: submitTexts.rechargeLabel,
    target: 'prepay_recharge',
  },
} as const;

export function submitAmount(args: SubmitArgs): number | null {
  const amount = args.confirmedMoneyFen ?? args.confirmedTotalMoneyFen;
  return typeof amount === 'number' && Number.isFinite(amount) ? amount : null;
}

export function submitBody(kind: SubmitKind, args: SubmitArgs, amount: number) {
  if (kind === 'recharge') return { confirmed_money_fen: amount };
  const body: Record<string, unknown> = { confirmed_total_money_fen: amount };
  if (args.confirmedRemarks !== undefined && args.confirmedRemarks !== null) {
    body.confirmed_remarks = args.confirmedRemarks;
  }
  return body;
}

const refNames = ['order_no', 'orderNo', 'order_id', 'orderId'];

export function orderRefOf(result: Fields, answer: unknown): string {
  for (const record of [result, asFields(answer)]) {
    for (const name of refNames) {
      const ref = idOf(record[name]);
      if (ref) return ref;
    }
  }
  return '';
}

const reasonNames = ['erp_msg', 'recovery_hint', 'message', 'error', 'error_code'];

// Every name is tried on the answer first, then on its result object.
export function refusalText(answer: unknown, result: Fields, fallback: string): string {
  for (const name of reasonNames) {
    for (const record of [asFields(answer), result]) {
      const text = idOf(record[name]);
      if (text) return text;
    }
  }
  return fallback;
}

// An answer's worded failure: the first text among the names, else the fallback; a blank text
// says nothing and counts as absent.
export function answerText(answer: unknown, names: readonly string[], fallback: string): string {
  const value = firstGiven(answer, names);
  return value === undefined ? fallback : wordedText(value);
}

const grouped = (yuan: number) =>
  yuan.toFixed(2).replace(/^(\d+)/, (digits) => digits.replace(/\B(?=(\d{3})+$)/g, ','));

// A blank member lets the next one speak; an amount is read as every amount in fen is.
export function prepaySuccessText(result: Fields): string {
  const tips = firstGiven(result, ['success_tips', 'successTips']);
  if (typeof tips === 'string') return tips;
  const fen = firstOf(result, ['total_money_fen', 'money_fen'], amountOf);
  return fen === null
    ? submitTexts.prepayPlain
    : submitTexts.prepayAmount(grouped(Math.round(fen) / 100));
}

export function manualPaymentText(result: Fields): string {
  const fen = firstOf(result, ['transfer_pay_fen', 'transferPayFen'], amountOf);
  return fen === null
    ? submitTexts.manualPlain
    : submitTexts.manualAmount(`¥${(fen / 100).toFixed(2)}`);
}

export const needsManualPayment = (result: Fields) =>
  firstGiven(
    result,
    ['next_action', 'nextAction'],
    { blankCounts: true },
  ) === 'manual_payment_required';

// The note of a balance the operator still has to collect, when the order leaves one.
export const manualPaymentNotes = (key: string, result: Fields): PurchaseMessage[] =>
  needsManualPayment(result) ? [textMessage(key, 'ai', manualPaymentText(result))] : [];

// The amount the order asks to pay, in yuan; null when the answer gives none.
export const payMoneyYuanOf = (result: Fields) => amountOf(ownMember(result, 'pay_money_yuan'));

export function orderSuccessInputs(
  result: Fields,
  answer: unknown,
  extra: { customerName: string; wxid: string; shipText: string },
): Fields {
  const pick =
    (snake: string, camel: string) => firstGiven(result, [snake, camel], { blankCounts: true });
  const text = (snake: string, camel: string) => firstOf(result, [snake, camel], idOf);
  // A flag says yes only as the boolean true: a text "0" or "false" is no yes.
  const flag = (snake: string, camel: string) => pick(snake, camel) === true;
  return {
    orderNo: orderRefOf(result, answer),
    payMoneyYuan: payMoneyYuanOf(result),
    customerName: text('customer_name', 'customerName') || extra.customerName,
    createTimeStr: text('create_time_str', 'createTimeStr'),
    xcxCode: text('xcx_code', 'xcxCode'),
    tintmoorCode: text('tintmoor_code', 'tintmoorCode'),
    payType: pick('pay_type', 'payType'),
    needPay: flag('need_pay', 'needPay'),
    needAudit: flag('need_audit', 'needAudit'),
    orderType: pick('order_type', 'orderType'),
    nextAction: text('next_action', 'nextAction'),
    orderId: text('order_id', 'orderId'),
    payMoney: text('pay_money', 'payMoney'),
    successTips: text('success_tips', 'successTips'),
    wxid: extra.wxid,
    shipText: extra.shipText,
    toolbarMode: true,
  };
}
