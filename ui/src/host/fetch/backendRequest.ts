// The "/api/" routine every backend client uses: the login token in the query, 401 answers told
// apart, failures turned into the page's error kinds.
import { HttpStatusError, ToolbarAuthError, ToolbarNetworkError } from './errors';
import { generationHeader, hostFetch, requestTimeoutMs } from './hostFetch';
import { readToken } from '../auth/loginStorage';
import { member, wordedText, jsonOfText } from '../../fields/readers';

export const loginInvalidMessage = '用户未登录';

export interface BackendRequestOptions {
  method?: string;
  params?: Record<string, unknown>;
  body?: Record<string, unknown>;
  form?: boolean;
  timeout?: number;
  withToken?: boolean;
}

function queryText(query: Record<string, unknown>): string {
  return Object.entries(query)
    .filter(([, value]) => value !== null && value !== undefined)
    .map(([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(String(value))}`)
    .join('&');
}

function requestBody(options: BackendRequestOptions) {
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (options.body === undefined) return { headers, body: undefined };
  if (options.form) {
    const form = new FormData();
    for (const [name, value] of Object.entries(options.body)) {
      if (value !== null && value !== undefined) form.append(name, String(value));
    }
    return { headers, body: form };
  }
  headers['Content-Type'] = 'application/json';
  return { headers, body: JSON.stringify(options.body) };
}

async function jsonOf(response: Response): Promise<unknown> {
  return jsonOfText(await response.text().catch(() => '')) ?? null;
}

function generationOf(response: Response): number | null {
  const text = response.headers.get(generationHeader)?.trim() ?? '';
  const value = text === '' ? NaN : Number(text);
  return Number.isFinite(value) ? value : null;
}

export async function backendRequest<T = unknown>(
  path: string,
  options: BackendRequestOptions = {},
): Promise<T | null> {
  const query: Record<string, unknown> = { ...options.params };
  const token = options.withToken === false ? '' : readToken();
  if (token !== '') query.user_token = token;
  const search = queryText(query);
  const address = search === '' ? path : `${path}${path.includes('?') ? '&' : '?'}${search}`;

  const { headers, body } = requestBody(options);
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), options.timeout ?? requestTimeoutMs);
  let response: Response;
  try {
    response = await hostFetch(address, {
      method: options.method ?? 'GET',
      headers,
      body,
      signal: controller.signal,
    });
  } catch (error) {
    throw new ToolbarNetworkError((error instanceof Error && error.message) || 'network');
  } finally {
    clearTimeout(timer);
  }

  if (response.status === 401 && token !== '') {
    if (wordedText(member(await jsonOf(response), 'message')) === loginInvalidMessage) {
      throw new ToolbarAuthError(generationOf(response));
    }
    throw new HttpStatusError(401);
  }
  if (response.status < 200 || response.status > 299) throw new HttpStatusError(response.status);
  return (await jsonOf(response)) as T | null;
}
