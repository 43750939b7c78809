import {
  ownMember,
  isFields,
  asFields,
  wordedText,
  jsonOfText,
  type Fields,
} from '../../fields/readers';
import { hostFetch } from '../../host/fetch/hostFetch';
import { pregenTexts } from './texts';

export interface PregenInit {
  method: string;
  headers: Record<string, string>;
  body?: string;
  credentials: RequestCredentials;
}
export type PregenFetch = (address: string, init: PregenInit) => Promise<Response>;

export class PregenRequestError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = 'PregenRequestError';
    this.status = status;
  }
}

function entryText(value: unknown): string {
  if (isFields(value)) {
    return entryText(ownMember(value, 'msg')) || entryText(ownMember(value, 'error_code'));
  }
  return wordedText(value);
}

// The backend's own words for a failure: "detail", "message" or "tip", as a text, a list or an
// object; the first entry that says something.
export function failureText(body: Fields): string {
  for (const name of ['detail', 'message', 'tip']) {
    for (const entry of [ownMember(body, name)].flat()) {
      const text = entryText(entry);
      if (text !== '') return text;
    }
  }
  return '';
}

export interface PregenCall {
  address: string;
  method: string;
  body?: unknown;
  headers?: Record<string, string> | null;
  fetchImpl?: PregenFetch;
  byStatus?: Record<number, string>;
  fallback: string;
}

// Every pre-generation call goes through the page's fetch routine, which inside the shell is its
// proxy: the page's own origin serves only the embedded page.
export async function pregenRequest(call: PregenCall): Promise<Fields> {
  const fetchImpl = call.fetchImpl ?? hostFetch;
  if (typeof fetchImpl !== 'function') throw new PregenRequestError(pregenTexts.noFetch, 0);
  let response: Response;
  try {
    response = await fetchImpl(call.address, {
      method: call.method,
      headers: {
        ...(call.headers ?? {}),
        'Content-Type': 'application/json',
        Accept: 'application/json',
      },
      body: call.body === undefined ? undefined : JSON.stringify(call.body),
      credentials: 'include',
    });
  } catch {
    throw new PregenRequestError(pregenTexts.network, 0);
  }
  const body = asFields(jsonOfText(await response.text().catch(() => '')));
  const ok = response.status >= 200 && response.status <= 299;
  if (!ok || body.data === false) {
    const text =
      failureText(body) ||
      call.byStatus?.[response.status] ||
      pregenTexts.withStatus(call.fallback, response.status);
    throw new PregenRequestError(text, response.status);
  }
  return body;
}
