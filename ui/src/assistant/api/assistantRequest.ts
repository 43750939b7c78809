// What every request of the assistant client shares: base path, headers, query text and the
// error of a failed answer.
import { isFields, wordedText, jsonOfText } from '../../fields/readers';
import { readToken } from '../../host/auth/loginStorage';
import type { HostRequestInit } from '../../host/fetch/hostFetch';
import { apiTexts } from '../texts';

export const assistantBase = '/ai-api/v1/assistant';

export type FetchImpl = (address: string, init: HostRequestInit) => Promise<Response>;

// The message is the text to show; `code` and `status` say what failed.
export class AssistantError extends Error {
  override readonly name = 'AssistantError';
  readonly code: string;
  readonly status: number;
  constructor(message: string, code: string, status: number) {
    super(message);
    this.code = code;
    this.status = status;
  }
}

export function assistantHeaders(extra: Record<string, string> = {}): Record<string, string> {
  const headers: Record<string, string> = { Accept: 'application/json', ...extra };
  const token = readToken().trim();
  if (token !== '') headers['X-User-Token'] = token;
  return headers;
}

// Blank members are left out; no "?" when nothing is left.
export function assistantQuery(members: readonly [string, unknown][]): string {
  const query = members
    .filter(([, value]) => value !== null && value !== undefined && String(value).trim() !== '')
    .map(([name, value]) => {
      return `${encodeURIComponent(name)}=${encodeURIComponent(String(value).trim())}`;
    })
    .join('&');
  return query === '' ? '' : `?${query}`;
}

export async function readAssistantError(response: Response): Promise<AssistantError> {
  const { status } = response;
  const fallbackCode = `http_${status}`;
  const body = jsonOfText(await response.text().catch(() => ''));
  if (isFields(body)) {
    const { detail } = body;
    // A blank detail says nothing: the message, else the failure with its status, speaks.
    const detailText = wordedText(detail);
    if (detailText !== '') return new AssistantError(detailText, fallbackCode, status);
    if (isFields(detail)) {
      return new AssistantError(
        wordedText(detail.message) || apiTexts.requestFailed(status),
        wordedText(detail.code) || fallbackCode,
        status,
      );
    }
    if (wordedText(body.message) !== '') {
      return new AssistantError(
        wordedText(body.message),
        wordedText(body.code) || fallbackCode,
        status,
      );
    }
  }
  return new AssistantError(apiTexts.requestFailed(status), fallbackCode, status);
}
