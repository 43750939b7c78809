// The operator headers every purchase-backend call carries; none without a user id or a token.
import { readToken, readUserFields } from '../../host/auth/loginStorage';

export interface ServiceAccount {
  wxId?: string | null;
  wxUin?: string | number | null;
  wx_uin?: string | number | null;
}

const trimmed = (value: unknown) =>
  typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';

export function purchaseHeaders(service: ServiceAccount | null | undefined) {
  const user = readUserFields();
  const operatorId = trimmed(user.uid) || trimmed(user.user_uid);
  const token = readToken();
  if (operatorId === '' || token === '') return null;
  return {
    'X-Operator-Id': operatorId,
    'X-Operator-WxId': trimmed(service?.wxId),
    'X-Operator-WxUin': trimmed(service?.wxUin) || trimmed(service?.wx_uin),
    'X-User-Token': token,
  } as Record<string, string>;
}
