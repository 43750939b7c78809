import { textOf, type Fields } from '../../fields/readers';
import type { ChatContext } from './chatState';

// Whether a session's state names a customer other than the chat's, by chat id or by ERP record.
// A name the state leaves out, or one the chat does not know of its own, decides nothing.
export function namesAnotherCustomer(
  record: Fields,
  { customerWxId, erpCustomerId }: Pick<ChatContext, 'customerWxId' | 'erpCustomerId'>,
): boolean {
  const differs = (named: string, own: string) => named !== '' && own !== '' && named !== own;
  return (
    differs(textOf(record.customer_wx_id), customerWxId) ||
    differs(textOf(record.customer_erp_id), erpCustomerId)
  );
}
