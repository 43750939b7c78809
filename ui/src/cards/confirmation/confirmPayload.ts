import {
  labelFor,
  isFields,
  asFields,
  firstOf,
  idOf,
  listOf,
  type Fields,
} from '../../fields/readers';

// The backend's confirmation payload after normalisation: the inner card laid over the outer one.
export type ConfirmPayload = Fields;

export function confirmCardPayload(value: unknown): ConfirmPayload | null {
  if (!isFields(value)) return null;
  const inner = isFields(value.order_confirm_card)
    ? value.order_confirm_card
    : isFields(value.duplicate_order_confirm_card)
      ? value.duplicate_order_confirm_card
      : null;
  // The nested cards go once laid over: kept, a later overlay of newer fields would lose to them.
  const { order_confirm_card: _card, duplicate_order_confirm_card: _duplicate, ...outer } = value;
  const payload: ConfirmPayload = inner ? { ...outer, ...inner } : outer;
  const outerGuard = value.duplicate_order_guard;
  const guard = payload.duplicate_order_guard;
  if (outerGuard !== null && outerGuard !== undefined && (guard === null || guard === undefined)) {
    payload.duplicate_order_guard = outerGuard;
  }
  return payload;
}

export function previewOf(payload: ConfirmPayload): Fields {
  return asFields(payload.preview_result);
}

// The steps as the backend lists them, entries that are no step included: its index counts them.
export function sentSubsteps(payload: ConfirmPayload): unknown[] {
  return firstOf(payload, ['pending_substeps'], listOf);
}

export function pendingSubsteps(payload: ConfirmPayload): Fields[] {
  return sentSubsteps(payload).filter(isFields);
}

// The recharge record of a prepay recharge, or an empty record.
export function rechargeRecordOf(payload: ConfirmPayload): Fields {
  const preview = previewOf(payload);
  return [payload.prepay_recharge, payload.recharge, preview.prepay_recharge].find(isFields) ?? {};
}

export function isPrepayRecharge(payload: ConfirmPayload): boolean {
  const preview = previewOf(payload);
  const flows = [payload.flow, payload.flow_type, preview.flow, preview.flow_type];
  return (
    flows.includes('prepay_recharge') ||
    payload.card_type === 'prepay_recharge_preview' ||
    preview.card_type === 'prepay_recharge_preview' ||
    [payload.prepay_recharge, payload.recharge, preview.prepay_recharge].some(isFields)
  );
}

export function codeLabel(code: unknown, labels: Record<string, string>): string {
  const text = idOf(code);
  return text === '' ? '' : (labelFor(labels, text) ?? text);
}

export const remarkNames = ['remarks', 'remark'] as const;
export const remarkNamesWithOrder = ['remarks', 'remark', 'order_remark'] as const;

// The order remark, from the payload, then the preview.
export function confirmRemark(payload: ConfirmPayload, names: readonly string[] = remarkNames) {
  return firstOf(payload, names, idOf) || firstOf(previewOf(payload), names, idOf);
}

export function customerNameOf(payload: ConfirmPayload): string {
  return (
    firstOf(payload, ['target_erp_customer'], idOf) ||
    firstOf(previewOf(payload), ['customerName', 'buyerName'], idOf)
  );
}

export function addressLineOf(payload: ConfirmPayload): string {
  return (
    firstOf(payload, ['address_display'], idOf) ||
    firstOf(previewOf(payload), [
      'address_display',
      'addressDisplay',
      'receiverAddress',
      'address',
    ], idOf)
  );
}
