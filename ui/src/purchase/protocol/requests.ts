// The purchase agent's one-shot requests. Each answers {ok, status, json}; a body that is not
// JSON reads as null. Thrown failures (network, abort, hand-off) reach the caller.
import type { HostRequestInit } from '../../host/fetch/hostFetch';
import { idSegment } from '../../host/fetch/pathSegment';
import { jsonOfText } from '../../fields/readers';

export const purchaseBase = '/ai-api/v1/purchase/v1';

export type FetchImpl = (address: string, init: HostRequestInit) => Promise<Response>;

export interface Answer {
  ok: boolean;
  status: number;
  json: unknown;
}

// A session id that is no path segment never leaves the page; the failure reaches the caller.
export function sessionPath(sessionId: string, rest = ''): string {
  const session = idSegment(sessionId);
  if (session === null) throw new Error(`no session id for a path: "${sessionId}"`);
  return `${purchaseBase}/sessions/${session}${rest}`;
}

async function readJson(response: Response): Promise<unknown> {
  return jsonOfText(await response.text().catch(() => '')) ?? null;
}

interface CallInit {
  method?: string;
  json?: unknown;
  form?: FormData;
  signal?: AbortSignal;
}

export async function purchaseCall(
  fetchImpl: FetchImpl,
  address: string,
  headers: Record<string, string>,
  init: CallInit = {},
): Promise<Answer> {
  const request: HostRequestInit = {
    method: init.method ?? (init.json !== undefined || init.form ? 'POST' : 'GET'),
    credentials: 'include',
    headers: { ...headers, Accept: 'application/json' },
    signal: init.signal,
  };
  if (init.json !== undefined) {
    request.headers = { ...request.headers, 'Content-Type': 'application/json' };
    request.body = JSON.stringify(init.json);
  } else if (init.form) {
    request.body = init.form;
  }
  const response = await fetchImpl(address, request);
  return { ok: response.ok, status: response.status, json: await readJson(response) };
}

export const pollPath = (sessionId: string, watermark: number) =>
  sessionPath(sessionId, `/messages?since_seq=${watermark > 0 ? watermark : 0}`);

export function createSessionBody(customerWxId: string, erpCustomerId: unknown) {
  const body: Record<string, unknown> = { customer_wx_id: customerWxId, force_new: true };
  const id = Number(erpCustomerId);
  if (erpCustomerId !== '' && erpCustomerId !== null && Number.isInteger(id) && id > 0) {
    body.customer_erp_id = id;
  }
  return body;
}

export function voiceForm(audio: Blob, recorderType: string): FormData {
  const form = new FormData();
  form.append('audio', audio, recorderType.includes('mp4') ? 'voice.m4a' : 'voice.webm');
  return form;
}

// A backend-given upload path is used only below "/v1/" and without dot segments, read as a
// browser reads an address: tabs and line breaks dropped, controls and spaces at either end
// trimmed, a backslash taken for a slash.
export function screenshotUploadAddress(sessionId: string, uploadPath: unknown): string {
  if (typeof uploadPath === 'string' && uploadPath.startsWith('/v1/')) {
    const segments = uploadPath
      .replace(/[\t\n\r]|^[\x00-\x20]+|[\x00-\x20]+$/g, '')
      .split(/[?#]/)[0]
      .split(/[/\\]/);
    const dotted = segments.some((segment) => /^(\.|%2e){1,2}$/i.test(segment));
    if (!dotted) return `/ai-api${uploadPath}`;
  }
  return sessionPath(sessionId, '/prepay-screenshots');
}

export function screenshotForm(files: readonly File[]): FormData {
  const form = new FormData();
  for (const file of files) form.append('images', file, file.name || 'screenshot.png');
  return form;
}

export function replenishBody(order: {
  orderNo?: unknown;
  orderId?: unknown;
  targetOrderType?: unknown;
}): Record<string, unknown> {
  const body: Record<string, unknown> = { target_order_type: Number(order.targetOrderType) };
  const id = Number(order.orderId);
  if (
    order.orderId !== undefined &&
    order.orderId !== null &&
    order.orderId !== '' &&
    Number.isFinite(id)
  ) {
    body.source_order_id = id;
  } else {
    body.source_order_no =
      typeof order.orderNo === 'string' ? order.orderNo : String(order.orderNo ?? '');
  }
  return body;
}
