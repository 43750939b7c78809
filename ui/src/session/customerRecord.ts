// What the page reads of a customer search row.
import type { CustomerRecord } from './customerTypes';

const present = (value: unknown) => value !== undefined && value !== null;
const filled = (value: unknown) => (present(value) ? String(value).trim() : '');

// The record's wx_id as text, empty when absent.
export function customerWxId(customer: CustomerRecord | null | undefined): string {
  return filled(customer?.wx_id);
}

export function customerUnionId(customer: CustomerRecord | null | undefined): string {
  return filled(customer?.union_id);
}

// "<wx_id>|<union_id>": the identity of the customer whose data is shown.
export function customerKey(customer: CustomerRecord): string {
  return `${present(customer.wx_id) ? String(customer.wx_id) : ''}|${
    present(customer.union_id) ? String(customer.union_id) : ''
  }`;
}

export function customerDisplayName(customer: CustomerRecord | null | undefined): string {
  if (!customer) return '';
  for (const name of ['remark_name', 'nickname', 'wx_alias', 'wx_id']) {
    const value = filled(customer[name]);
    if (value !== '') return value;
  }
  return '';
}

export function customerLevelText(customer: CustomerRecord | null | undefined): string {
  if (!customer) return '';
  const level = present(customer.current_level) ? customer.current_level : customer.level;
  if (!present(level) || level === '') return '';
  if (typeof level === 'object') {
    const inner = level as Record<string, unknown>;
    const found = ['level', 'value', 'current_level']
      .map((name) => inner[name])
      .find((value) => present(value) && typeof value !== 'object');
    return found === undefined ? '' : String(found);
  }
  return String(level);
}
