// What the page reads of a customer search row.
import { isFields, pickText, pickValue, textOf } from '../fields/readers';
import type { CustomerRecord } from './customerTypes';

// The record's wx_id as text, empty when absent.
export function customerWxId(customer: CustomerRecord | null | undefined): string {
  return textOf(customer?.wx_id);
}

export function customerUnionId(customer: CustomerRecord | null | undefined): string {
  return textOf(customer?.union_id);
}

// "<wx_id>|<union_id>": the identity of the customer whose data is shown.
export function customerKey(customer: CustomerRecord): string {
  return `${customerWxId(customer)}|${customerUnionId(customer)}`;
}

export function customerDisplayName(customer: CustomerRecord | null | undefined): string {
  if (!customer) return '';
  return pickText(customer, ['remark_name', 'nickname', 'wx_alias', 'wx_id']);
}

export function customerLevelText(customer: CustomerRecord | null | undefined): string {
  if (!customer) return '';
  const level = pickValue(customer, ['current_level', 'level']);
  return isFields(level) ? pickText(level, ['level', 'value', 'current_level']) : textOf(level);
}
