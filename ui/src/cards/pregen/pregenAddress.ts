// Where the pre-generation service lives. The development overrides let a developer's browser
// reach another backend; production builds ignore them.
import { wordedText } from '../../fields/readers';

export const defaultPregenBase = '/ai-api/v1/purchase/pregen';
export const manualPregenAddress = `${defaultPregenBase}/manual`;

export interface PageEnv {
  __AIA_BASE__?: unknown;
  location?: { search: string };
  localStorage?: Storage;
}

const trimSlashes = (base: string) => base.replace(/\/+$/, '');

// The development override of the purchase services' origin, when one is set.
export function devAiaBase(env: PageEnv | undefined): string | null {
  if (!import.meta.env.DEV || !env) return null;
  if (typeof env.__AIA_BASE__ === 'string' && env.__AIA_BASE__.trim() !== '') {
    return trimSlashes(env.__AIA_BASE__.trim());
  }
  const fromAddress = new URLSearchParams(env.location?.search ?? '').get('aia_base');
  return fromAddress ? trimSlashes(fromAddress) : null;
}

export function pregenApiBase(apiBase?: string, env: PageEnv | undefined = pageEnv()): string {
  if (apiBase) return trimSlashes(apiBase);
  const dev = devAiaBase(env);
  return dev === null ? defaultPregenBase : `${dev}/v1/purchase/pregen`;
}

export function pageEnv(): PageEnv | undefined {
  return typeof window === 'undefined' ? undefined : (window as unknown as PageEnv);
}

export interface OperatorUser {
  uid?: string | null;
  user_uid?: string | null;
  token?: string | null;
}

export interface ServiceInfo {
  wxId?: string | null;
  wxUin?: string | null;
  wx_uin?: string | null;
}

export type OperatorHeaders = Record<
  'X-Operator-Id' | 'X-Operator-WxId' | 'X-Operator-WxUin' | 'X-User-Token',
  string
>;

// The service account the drafts belong to: its wxId, else its number.
export function serviceAccountOf(service: ServiceInfo | null | undefined): string {
  return wordedText(service?.wxId) || wordedText(service?.wxUin) || wordedText(service?.wx_uin);
}

// None without a logged-in user and token.
export function pregenOperatorHeaders(
  user: OperatorUser | null | undefined,
  service: ServiceInfo | null | undefined,
): OperatorHeaders | null {
  const id = wordedText(user?.uid) || wordedText(user?.user_uid);
  const token = wordedText(user?.token);
  if (id === '' || token === '') return null;
  return {
    'X-Operator-Id': id,
    'X-Operator-WxId': wordedText(service?.wxId),
    'X-Operator-WxUin': wordedText(service?.wxUin) || wordedText(service?.wx_uin),
    'X-User-Token': token,
  };
}
