// The operator's service accounts (the chat accounts a sidebar can be bound to).
import { backendRequest } from '../host/fetch/backendRequest';
import { apiPaths } from './paths';

export type SellerAccount = Record<string, unknown>;

const present = (value: unknown) => value !== null && value !== undefined;
const text = (value: unknown) => (present(value) ? String(value) : '');

export async function listSellerAccounts(): Promise<SellerAccount[]> {
  const answer = await backendRequest<{ wx_numbers?: { wx_number_info?: unknown } }>(
    apiPaths.getSellerWxNumbers,
  );
  const list = answer?.wx_numbers?.wx_number_info;
  return Array.isArray(list) ? list : [];
}

export async function findSellerAccount(wxId: string): Promise<SellerAccount | null> {
  if (wxId.trim() === '') return null;
  const accounts = await listSellerAccounts();
  return (
    accounts.find((account) => text(account.wxId) === wxId || text(account.wx_id) === wxId) ?? null
  );
}

export function sellerDisplayName(account: SellerAccount | null | undefined): string {
  if (!account) return '';
  const name = [account.wxName, account.wx_name, account.nickname, account.wxId].find(
    (value) => present(value) && value !== '',
  );
  return text(name);
}

export function sellerWxUin(account: SellerAccount | null | undefined): string {
  if (!account) return '';
  return text(present(account.wxUin) ? account.wxUin : account.wx_uin);
}

// What a recognition event waits for: a bound account and its loaded service record.
export function recognitionGate(
  boundWxId: string,
  service: SellerAccount | null | undefined,
): 'skip' | 'defer' | 'consume' {
  if (boundWxId.trim() === '') return 'skip';
  if (!service || !present(service.wxId) || service.wxId === '') return 'defer';
  return 'consume';
}
