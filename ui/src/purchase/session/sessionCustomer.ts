import { idOf, type Fields } from '../../fields/readers';
import type { ChatContext } from './chatState';

// Whether a session's state names a customer other than the chat's. The ERP record is the
// customer, whichever of their chat accounts the session came from, so the chat id decides only
// where the state or the chat lacks the record. A name the state leaves out, or one the chat does
// not know of its own, decides nothing.
export function namesAnotherCustomer(
  record: Fields,
  { customerWxId, erpCustomerId }: Pick<ChatContext, 'customerWxId' | 'erpCustomerId'>,
): boolean {
  const same = (named: string, own: string) => (named === '' || own === '' ? null : named === own);
  const decided =
    same(idOf(record.customer_erp_id), erpCustomerId) ??
    same(idOf(record.customer_wx_id), customerWxId);
  return decided === false;
}
