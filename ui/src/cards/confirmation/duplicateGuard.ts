import {
  ownMember,
  isFields,
  firstOf,
  wordedText,
  idOf,
  amountOf,
  flagOf,
  type Fields,
} from '../../fields/readers';
import { yuanSign } from '../../money/yuan';
import {
  confirmRemark,
  customerNameOf,
  previewOf,
  remarkNamesWithOrder,
  type ConfirmPayload,
} from './confirmPayload';
import { confirmationTexts as texts } from './texts';

export type GuardActionKey = 'modify_existing' | 'create_new';

export interface DuplicateOrderGuard {
  title: string;
  body: string;
  customerName: string;
  existingOrderNo: string;
  existingOrderId: string;
  existingStatusLabel: string;
  existingAmountDisplay: string;
  resolved: boolean;
  decision: string;
  modifyPrompt: string;
  createNewPrompt: string;
  actions: { key: GuardActionKey; label: string }[];
}

function guardSource(payload: ConfirmPayload): Fields | null {
  const preview = previewOf(payload);
  const given = [
    payload.duplicate_order_guard,
    payload.duplicateOrderGuard,
    preview.duplicate_order_guard,
    preview.duplicateOrderGuard,
  ].find(isFields);
  if (given) return given;
  return firstOf(payload, ['existing_order_no', 'existingOrderNo'], idOf) !== '' ? payload : null;
}

function statusLabel(guard: Fields): string {
  const status = firstOf(guard, [
    'existing_status_label',
    'existingStatusLabel',
    'status_label',
    'statusLabel',
    'existing_status',
    'status',
  ], idOf);
  if (status === texts.guardPaid || status === texts.guardPending) return status;
  const lower = status.toLowerCase();
  if (
    lower === 'paid' ||
    lower === 'payed' ||
    status.includes('已付') ||
    status.includes('已支付')
  ) {
    return texts.guardPaid;
  }
  return texts.guardPending;
}

// 12.50 → "12.5", 88 → "88".
function plainYuan(yuan: number): string {
  return Number.isInteger(yuan) ? String(yuan) : yuan.toFixed(2).replace(/\.?0+$/, '');
}

// A yuan value as shown; empty when it names no amount (a blank, a bare sign, a record).
function yuanDisplay(value: unknown): string {
  const text = wordedText(value);
  if (text.startsWith('¥') || text.startsWith('￥')) {
    const rest = text.slice(1).trim();
    return rest === '' ? '' : `${yuanSign}${rest}`;
  }
  const number = amountOf(value);
  return number === null ? text : `${yuanSign}${plainYuan(number)}`;
}

function amountDisplay(guard: Fields): string {
  const yuan = ['existing_amount_yuan', 'existingAmountYuan', 'amount_yuan', 'amountYuan']
    .map((name) => yuanDisplay(ownMember(guard, name)))
    .find((shown) => shown !== '');
  if (yuan !== undefined) return yuan;
  const fen = firstOf(guard, [
    'existing_amount_fen',
    'existingAmountFen',
    'amount_fen',
    'amountFen',
  ], amountOf);
  return `${yuanSign}${fen === null ? '0' : plainYuan(Math.round(fen) / 100)}`;
}

export function duplicateOrderGuard(
  payload: ConfirmPayload,
  customerName?: string,
): DuplicateOrderGuard | null {
  const guard = guardSource(payload);
  if (!guard) return null;
  const existingOrderNo = firstOf(guard, [
    'existing_order_no',
    'existingOrderNo',
    'order_no',
    'orderNo',
  ], idOf);
  const existingOrderId = firstOf(guard, [
    'existing_order_id',
    'existingOrderId',
    'order_id',
    'orderId',
  ], idOf);
  if (existingOrderNo === '' && existingOrderId === '') return null;
  const customer =
    firstOf(guard, ['customer_name', 'customerName'], idOf) ||
    (customerName ?? '').trim() ||
    customerNameOf(payload) ||
    texts.guardCustomer;
  const status = statusLabel(guard);
  const amount = amountDisplay(guard);
  return {
    title: texts.guardTitle,
    body: texts.guardBody(customer, status, existingOrderNo || existingOrderId, amount),
    customerName: customer,
    existingOrderNo,
    existingOrderId,
    existingStatusLabel: status,
    existingAmountDisplay: amount,
    resolved: guard.resolved === true,
    decision: firstOf(guard, ['decision'], idOf),
    modifyPrompt: firstOf(guard, ['modify_action_prompt', 'modifyPrompt'], idOf),
    createNewPrompt: firstOf(guard, ['create_new_prompt', 'createNewPrompt'], idOf),
    actions: [
      { key: 'modify_existing', label: texts.guardModifyLabel },
      { key: 'create_new', label: texts.guardCreateLabel },
    ],
  };
}

// The chat message that carries the operator's decision on a duplicate order.
export function duplicateGuardPrompt(
  action: string,
  given: DuplicateOrderGuard | null,
  payload: ConfirmPayload,
): string {
  const guard = given?.existingOrderNo ? given : (duplicateOrderGuard(payload) ?? given);
  if (!guard) return '';
  const order = guard.existingOrderNo || guard.existingOrderId;
  if (action === 'modify_existing') {
    if (guard.modifyPrompt) return guard.modifyPrompt;
    const remark = confirmRemark(payload, remarkNamesWithOrder);
    const tempSaved = flagOf(payload.temp_save_flag) || flagOf(previewOf(payload).tempSaveFlag);
    const parts = [
      ...(remark ? [texts.modifyRemark(remark)] : []),
      ...(tempSaved ? [texts.modifyTempSave] : []),
    ];
    const what = parts.length > 0 ? parts.join(texts.modifyJoin) : texts.modifyFallback;
    const idPart = guard.existingOrderId ? texts.modifyIdPart(guard.existingOrderId) : '';
    return texts.modifyPrompt(order, idPart, what).trim();
  }
  if (action === 'create_new') {
    return guard.createNewPrompt || texts.createNewPrompt(guard.existingStatusLabel, order).trim();
  }
  return '';
}
