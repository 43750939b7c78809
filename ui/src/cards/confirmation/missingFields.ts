import { firstOf, idOf, listOf, type Fields } from '../../fields/readers';
import {
  isPrepayRecharge,
  pendingSubsteps,
  previewOf,
  rechargeRecordOf,
  type ConfirmPayload,
} from './confirmPayload';
import { consumeListNames } from './exchange';

const missingAddressNames = ['missing_address', 'missingAddress'];
const addressIdNames = ['address_id', 'addressId'];
const nonEmpty = (record: Fields, names: string[]) =>
  names.some((name) => listOf(record[name]).length > 0);

export function missingAddress(payload: ConfirmPayload): boolean {
  if (isPrepayRecharge(payload)) return false;
  const preview = previewOf(payload);
  const flags = [payload, preview].flatMap((record) => missingAddressNames.map((n) => record[n]));
  if (flags.includes(true)) return true;
  if (flags.includes(false)) return false;

  const hasAddress =
    firstOf(payload, addressIdNames, idOf) !== '' ||
    firstOf(preview, addressIdNames, idOf) !== '' ||
    firstOf(payload, ['address_display'], idOf) !== '' ||
    firstOf(
      preview,
      ['address_display', 'addressDisplay', 'receiverAddress', 'address'],
      idOf,
    ) !== '' ||
    nonEmpty(payload, consumeListNames) ||
    nonEmpty(preview, ['temp_change_consume_list']) ||
    pendingSubsteps(payload).some((step) => step.kind === 'temp_change_mapping');
  if (hasAddress) return false;

  const hasProducts =
    nonEmpty(payload, ['order_items', 'items_detail']) ||
    nonEmpty(preview, ['orderChildList', 'order_child_list']);
  return hasProducts || addressIdNames.some((name) => Object.hasOwn(payload, name));
}

export function missingPayTime(payload: ConfirmPayload): boolean {
  return [payload, rechargeRecordOf(payload), previewOf(payload)].some(
    (record) => record.missing_pay_time === true || record.missingPayTime === true,
  );
}
