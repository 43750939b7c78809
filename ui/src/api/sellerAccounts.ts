// The operator's service accounts (the chat accounts a sidebar can be bound to).
import { backendRequest } from '../host/fetch/backendRequest';
import { apiPaths } from './paths';
import {
  ownMember,
  isFields,
  asFields,
  firstOf,
  idOf,
  listOf,
  type Fields,
} from '../fields/readers';

export type SellerAccount = Fields;

// The record names the lookup matches and the recognition gate reads: both spellings.
const wxIdNames = ['wxId', 'wx_id'] as const;

export async function listSellerAccounts(): Promise<SellerAccount[]> {
  const answer = await backendRequest<unknown>(apiPaths.getSellerWxNumbers);
  const list = ownMember(asFields(ownMember(asFields(answer), 'wx_numbers')), 'wx_number_info');
  return listOf(list).filter(isFields);
}

export async function findSellerAccount(wxId: string): Promise<SellerAccount | null> {
  if (wxId.trim() === '') return null;
  const accounts = await listSellerAccounts();
  // Matched by the id the page reads from the record, so a record naming another id first is
  // not taken for this one.
  return accounts.find((account) => sellerWxId(account) === wxId) ?? null;
}

export function sellerWxId(account: SellerAccount | null | undefined): string {
  return account ? firstOf(account, wxIdNames, idOf) : '';
}

export function sellerDisplayName(account: SellerAccount | null | undefined): string {
  if (!account) return '';
  return firstOf(account, ['wxName', 'wx_name', 'nickname'], idOf) || sellerWxId(account);
}

export function sellerWxUin(account: SellerAccount | null | undefined): string {
  if (!account) return '';
  return firstOf(account, ['wxUin', 'wx_uin'], idOf);
}

// What a recognition event waits for: a bound account and its loaded service record.
export function recognitionGate(
  boundWxId: string,
  service: SellerAccount | null | undefined,
): 'skip' | 'defer' | 'consume' {
  if (boundWxId.trim() === '') return 'skip';
  if (sellerWxId(service) === '') return 'defer';
  return 'consume';
}
