import { listOf } from '../../fields/readers';
import { currentSubstep } from './confirmCardModel';
import { confirmCardPayload, isPrepayRecharge, pendingSubsteps, previewOf } from './confirmPayload';
import { duplicateOrderGuard } from './duplicateGuard';
import { missingPayTime } from './missingFields';

// Whether a payload is worth an order confirmation card at all.
export function isConfirmCardShowable(value: unknown): boolean {
  const payload = confirmCardPayload(value);
  if (!payload) return false;
  // Steps make the card a step flow, which shows nothing when the index names no step.
  if (pendingSubsteps(payload).length > 0) return currentSubstep(payload) !== null;
  if (
    duplicateOrderGuard(payload) !== null ||
    payload.missing_address === true ||
    payload.missingAddress === true ||
    missingPayTime(payload) ||
    isPrepayRecharge(payload)
  ) {
    return true;
  }
  if (payload.preview_dirty) return false;
  return (
    Object.keys(previewOf(payload)).length > 0 ||
    listOf(payload.order_items).length > 0 ||
    listOf(payload.items_detail).length > 0
  );
}
