// One-shot backend requests: inside the shell through its proxy command `http_request`, outside
// it the browser's fetch.
import { requireCredentialHandoff } from '../auth/credential';
import { isInsideShell, loadFrameworkApi } from '../transport/frameworkApi';
import { proxyBody, proxyHeaders, splitAddress } from './proxyRequest';
import { member, amountOf } from '../../fields/readers';

export const requestTimeoutMs = 20000;
export const generationHeader = 'x-cred-generation';

export interface HostRequestInit {
  method?: string;
  headers?: Record<string, string>;
  body?: unknown;
  credentials?: RequestCredentials;
  signal?: AbortSignal;
  timeoutMs?: number;
  inactivityTimeoutMs?: number;
  requestId?: string;
}

const nullBodyStatuses = new Set([101, 103, 204, 205, 304]);

// A status a Response cannot carry stands for a bad gateway answer.
function responseStatus(status: unknown): number {
  if (typeof status !== 'number' || !Number.isInteger(status)) return 502;
  return status >= 200 && status <= 599 ? status : 502;
}

export function responseFromAnswer(answer: unknown): Response {
  const status = responseStatus(member(answer, 'status'));
  const headers: Record<string, string> = { 'content-type': 'application/json; charset=utf-8' };
  const generation = amountOf(member(answer, 'generation'), { numbersOnly: true });
  if (generation !== null) headers[generationHeader] = String(generation);
  const json = member(answer, 'json');
  const body = nullBodyStatuses.has(status)
    ? null
    : json === null || json === undefined
      ? ''
      : JSON.stringify(json);
  return new Response(body, { status, headers });
}

export async function hostFetch(address: string, init: HostRequestInit = {}): Promise<Response> {
  if (!isInsideShell(window)) {
    return fetch(address, init as RequestInit);
  }
  const { path, query } = splitAddress(address);
  const body = await proxyBody(init.body);
  const args = {
    method: (init.method ?? 'GET').toUpperCase(),
    path,
    query,
    headers: proxyHeaders(init.headers),
    timeoutMs: Math.max(0, Math.round(init.timeoutMs ?? requestTimeoutMs)),
    ...body,
  };
  if (init.credentials === 'include') requireCredentialHandoff(path);
  const api = await loadFrameworkApi(window);
  return responseFromAnswer(await api!.invoke('http_request', args));
}
