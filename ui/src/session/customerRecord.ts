// What the page reads of a customer search row.
import { isFields, firstGiven, firstOf, idOf } from '../fields/readers';
import type { CustomerRecord } from './customerTypes';

// The record's wx_id as text, empty when absent.
export function customerWxId(customer: CustomerRecord | null | undefined): string {
  return idOf(customer?.wx_id);
}

export function customerUnionId(customer: CustomerRecord | null | undefined): string {
  return idOf(customer?.union_id);
}

// "<wx_id>|<union_id>": the identity of the customer whose data is shown.
export function customerKey(customer: CustomerRecord): string {
  return `${customerWxId(customer)}|${customerUnionId(customer)}`;
}

export function customerDisplayName(customer: CustomerRecord | null | undefined): string {
  if (!customer) return '';
  return firstOf(customer, ['remark_name', 'nickname', 'wx_alias', 'wx_id'], idOf);
}

export function customerLevelText(customer: CustomerRecord | null | undefined): string {
  if (!customer) return '';
  const level = firstGiven(customer, ['current_level', 'level'], { blankCounts: true });
  return isFields(level) ? firstOf(level, ['level', 'value', 'current_level'], idOf) : idOf(level);
}
