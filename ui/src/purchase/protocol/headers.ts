// The operator headers every purchase-backend call carries; none without a user id or a token.
import { readToken, readUserFields } from '../../host/auth/loginStorage';
import { textOf } from '../../fields/readers';

export interface ServiceAccount {
  wxId?: string | null;
  wxUin?: string | number | null;
  wx_uin?: string | number | null;
}

export function purchaseHeaders(service: ServiceAccount | null | undefined) {
  const user = readUserFields();
  const operatorId = textOf(user.uid) || textOf(user.user_uid);
  const token = readToken();
  if (operatorId === '' || token === '') return null;
  return {
    'X-Operator-Id': operatorId,
    'X-Operator-WxId': textOf(service?.wxId),
    'X-Operator-WxUin': textOf(service?.wxUin) || textOf(service?.wx_uin),
    'X-User-Token': token,
  } as Record<string, string>;
}
