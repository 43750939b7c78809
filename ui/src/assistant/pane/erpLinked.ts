// Whether the customer has an ERP record. Unknown counts as linked: while the customer data
// loads, or after its detail failed, nothing is hidden on a guess.
import { member, isFields, idOf } from '../../fields/readers';

export interface ErpLinkInput {
  brief: unknown;
  customerData: unknown;
  customerLoading: boolean;
  detailFailed: boolean;
}

const hasCustomerId = (detail: unknown) => {
  return idOf(member(detail, 'customerId')) !== '';
};

export function isErpLinked(input: ErpLinkInput): boolean {
  const told = member(input.brief, 'identity', 'erp_linked');
  if (typeof told === 'boolean') return told;
  const detail = member(input.customerData, 'detail');
  if (hasCustomerId(detail)) return true;
  const settled = !input.customerLoading && !input.detailFailed && isFields(input.customerData);
  return !settled;
}
