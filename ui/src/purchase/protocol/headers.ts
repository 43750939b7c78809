// The operator headers every purchase-backend call carries; none without a user id or a token.
import { readToken, readUserFields } from '../../host/auth/loginStorage';
import { idOf } from '../../fields/readers';

export interface ServiceAccount {
  wxId?: string | null;
  wxUin?: string | number | null;
  wx_uin?: string | number | null;
}

export function purchaseHeaders(service: ServiceAccount | null | undefined) {
  const user = readUserFields();
  const operatorId = idOf(user.uid) || idOf(user.user_uid);
  const token = readToken();
  if (operatorId === '' || token === '') return null;
  return {
    'X-Operator-Id': operatorId,
    'X-Operator-WxId': idOf(service?.wxId),
    'X-Operator-WxUin': idOf(service?.wxUin) || idOf(service?.wx_uin),
    'X-User-Token': token,
  } as Record<string, string>;
}
