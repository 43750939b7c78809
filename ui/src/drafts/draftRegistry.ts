// Per customer, the latest draft-generation request and its phase; the open requests persist in
// local storage so that a reload, or a restart of the shell, does not forget them.
import type { DraftPhase, DraftPhaseDetail, DraftPhaseEvent } from '../host/transport/draftPhase';
import { labelFor, idOf } from '../fields/readers';
import { isPathId } from '../host/fetch/pathSegment';

export const draftRequestsKey = 'dorl.toolbar.draftgen.requests';
export const draftRequestTtlMs = 3600000;

export interface DraftEntry {
  reqId: string;
  customerWxId: string;
  phase: DraftPhase;
  detail: Partial<DraftPhaseDetail>;
  startedAt: number;
}

export interface DraftGenRegistry {
  byCustomer: Record<string, DraftEntry>;
  byReq: Record<string, string>;
}

export interface PersistedRequest {
  customerWxId: string;
  at?: number;
  hostBootId?: string;
  interrupted?: true;
  // The service account of the sidebar that asked; only that sidebar hears the request's phases.
  serviceWxId?: string;
  // The page that asked, the same over its reloads: the window the phases go to.
  askerId?: string;
  // The asking sidebar went away: nobody else shows the request, and only the asker's reloaded
  // page, still of that service account, takes it up again.
  askerGone?: true;
}

export const emptyRegistry: DraftGenRegistry = { byCustomer: {}, byReq: {} };
const workingPhases: DraftPhase[] = ['precheck', 'reading', 'generating', 'fallback'];
const isTerminal = (phase: DraftPhase) => phase === 'ready' || phase === 'failed';

export function readPersisted(storage: Storage): Record<string, PersistedRequest> {
  let stored: unknown;
  try {
    stored = JSON.parse(storage.getItem(draftRequestsKey) ?? '{}');
  } catch {
    return {};
  }
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return {};
  return Object.fromEntries(
    Object.entries(stored).map(([reqId, value]) => {
      if (typeof value !== 'object' || value === null) {
        return [reqId, { customerWxId: idOf(value) }];
      }
      const record = value as Record<string, unknown>;
      return [
        reqId,
        {
          customerWxId: typeof record.customerWxId === 'string' ? record.customerWxId : '',
          ...(typeof record.at === 'number' ? { at: record.at } : {}),
          ...(typeof record.hostBootId === 'string' ? { hostBootId: record.hostBootId } : {}),
          ...(record.interrupted === true ? { interrupted: true as const } : {}),
          ...(typeof record.serviceWxId === 'string' ? { serviceWxId: record.serviceWxId } : {}),
          ...(typeof record.askerId === 'string' ? { askerId: record.askerId } : {}),
          ...(record.askerGone === true ? { askerGone: true as const } : {}),
        },
      ];
    }),
  );
}

export function writePersisted(storage: Storage, requests: Record<string, PersistedRequest>): void {
  try {
    storage.setItem(draftRequestsKey, JSON.stringify(requests));
  } catch {
    // The registry in memory still holds the request.
  }
}

export function updatePersisted(
  storage: Storage,
  change: (requests: Record<string, PersistedRequest>) => void,
): void {
  const requests = readPersisted(storage);
  change(requests);
  writePersisted(storage, requests);
}

function rebuiltEntry(reqId: string, request: PersistedRequest, now: number): DraftEntry {
  return {
    reqId,
    customerWxId: request.customerWxId,
    phase: request.interrupted ? 'failed' : 'precheck',
    detail: request.interrupted ? { errorCode: 'interrupted' } : {},
    startedAt: request.at ?? now,
  };
}

function withEntry(registry: DraftGenRegistry, entry: DraftEntry): DraftGenRegistry {
  return {
    byCustomer: { ...registry.byCustomer, [entry.customerWxId]: entry },
    byReq: { ...registry.byReq, [entry.reqId]: entry.customerWxId },
  };
}

export function restoreDraftRequests(storage: Storage, now: number): DraftGenRegistry {
  const requests = readPersisted(storage);
  let registry = emptyRegistry;
  let dropped = false;
  for (const [reqId, request] of Object.entries(requests)) {
    if (request.customerWxId === '' || (request.at !== undefined && now - request.at > draftRequestTtlMs)) {
      delete requests[reqId];
      dropped = true;
      continue;
    }
    if (!request.askerGone) registry = withEntry(registry, rebuiltEntry(reqId, request, now));
  }
  if (dropped) writePersisted(storage, requests);
  return registry;
}

export function reconcileDraftRequests(
  registry: DraftGenRegistry,
  storage: Storage,
  bootId: string,
  now: number,
): DraftGenRegistry {
  const requests = readPersisted(storage);
  if (Object.keys(requests).length === 0) return registry;
  const kept: Record<string, PersistedRequest> = {};
  let next = registry;
  for (const [reqId, request] of Object.entries(requests)) {
    if (request.customerWxId === '') continue;
    const interrupted = request.interrupted === true || (request.hostBootId ?? '') !== bootId;
    kept[reqId] = {
      ...request,
      at: request.at ?? now,
      hostBootId: bootId,
      ...(interrupted ? { interrupted: true as const } : {}),
    };
    if (!request.askerGone) next = withEntry(next, rebuiltEntry(reqId, kept[reqId], now));
  }
  writePersisted(storage, kept);
  return next;
}

// Another sidebar changed the shared requests: its phases reach only that sidebar, so this one
// takes its picture from storage. A request that left storage ended there (or was forgotten), or
// whose asker went away, and its working entry goes; one that came in is shown as at page start. A
// request this sidebar made itself (`own`) hears its own phases and is left to them.
export function followDraftRequests(
  registry: DraftGenRegistry,
  storage: Storage,
  own: ReadonlySet<string>,
  now: number,
): DraftGenRegistry {
  const requests = Object.fromEntries(
    Object.entries(readPersisted(storage)).filter(([, request]) => !request.askerGone),
  );
  const byCustomer = { ...registry.byCustomer };
  const byReq = { ...registry.byReq };
  let changed = false;
  for (const entry of Object.values(registry.byCustomer)) {
    const settled = !workingPhases.includes(entry.phase) || Object.hasOwn(requests, entry.reqId);
    if (own.has(entry.reqId) || settled) continue;
    delete byCustomer[entry.customerWxId];
    delete byReq[entry.reqId];
    changed = true;
  }
  let next: DraftGenRegistry = changed ? { byCustomer, byReq } : registry;
  for (const [reqId, request] of Object.entries(requests)) {
    if (request.customerWxId === '' || Object.hasOwn(next.byReq, reqId)) continue;
    const current = labelFor(next.byCustomer, request.customerWxId);
    if (current !== undefined && own.has(current.reqId) && workingPhases.includes(current.phase)) {
      continue;
    }
    next = withEntry(next, rebuiltEntry(reqId, request, now));
  }
  return next;
}

// The requests a sidebar left behind when it went away, rebuilt for its reloaded page, which hears
// their phases now: those `taken` picks of its own window's (the same asker).
export function adoptDraftRequests(
  registry: DraftGenRegistry,
  storage: Storage,
  askerId: string,
  taken: (reqId: string, request: PersistedRequest) => boolean,
  now: number,
): { registry: DraftGenRegistry; adopted: [string, PersistedRequest][] } {
  const requests = readPersisted(storage);
  const adopted = Object.entries(requests).filter(
    ([reqId, request]) =>
      request.askerGone &&
      request.askerId === askerId &&
      request.customerWxId !== '' &&
      taken(reqId, request),
  );
  if (adopted.length === 0) return { registry, adopted };
  let next = registry;
  for (const [reqId, request] of adopted) {
    delete request.askerGone;
    next = withEntry(next, rebuiltEntry(reqId, request, now));
  }
  writePersisted(storage, requests);
  return { registry: next, adopted };
}

// Requests that can no longer be finished here: their working entries end and their phases are
// no longer followed.
export function withoutRequests(
  registry: DraftGenRegistry,
  reqIds: ReadonlySet<string>,
): DraftGenRegistry {
  if (reqIds.size === 0) return registry;
  const byCustomer = { ...registry.byCustomer };
  const byReq = { ...registry.byReq };
  for (const entry of Object.values(registry.byCustomer)) {
    if (reqIds.has(entry.reqId) && workingPhases.includes(entry.phase)) {
      delete byCustomer[entry.customerWxId];
    }
  }
  reqIds.forEach((reqId) => delete byReq[reqId]);
  return { byCustomer, byReq };
}

// Working requests that heard no end within their time to live end as timed out.
export function endOverdueRequests(
  registry: DraftGenRegistry,
  storage: Storage,
  now: number,
): DraftGenRegistry {
  const overdue = Object.values(registry.byCustomer).filter(
    (entry) => workingPhases.includes(entry.phase) && now - entry.startedAt >= draftRequestTtlMs,
  );
  if (overdue.length === 0) return registry;
  updatePersisted(storage, (requests) => overdue.forEach((entry) => delete requests[entry.reqId]));
  return overdue.reduce(
    (
      next,
      entry,
    ) => withEntry(next, { ...entry, phase: 'failed', detail: { errorCode: 'timeout' } }),
    registry,
  );
}

// When the next working request runs out of time, if any does.
export function nextRequestDeadline(registry: DraftGenRegistry): number | null {
  const starts = Object.values(registry.byCustomer)
    .filter((entry) => workingPhases.includes(entry.phase))
    .map((entry) => entry.startedAt);
  return starts.length === 0 ? null : Math.min(...starts) + draftRequestTtlMs;
}

export function newDraftRequest(
  registry: DraftGenRegistry,
  reqId: string,
  customerWxId: string,
  now: number,
): DraftGenRegistry {
  return withEntry(registry, { reqId, customerWxId, phase: 'precheck', detail: {}, startedAt: now });
}

// A phase of an older request of the customer replaces the current entry like its own would: its
// ready draft must show even after a newer request was refused as busy.
export function applyDraftPhase(
  registry: DraftGenRegistry,
  storage: Storage,
  event: DraftPhaseEvent,
  now: number,
): DraftGenRegistry {
  if (event.phase === 'media_ready') return registry;
  if (isTerminal(event.phase)) updatePersisted(storage, (requests) => delete requests[event.reqId]);
  const customerWxId = labelFor(registry.byReq, event.reqId);
  if (customerWxId === undefined) return registry;
  const current = labelFor(registry.byCustomer, customerWxId);
  if (current !== undefined && isTerminal(current.phase) && !isTerminal(event.phase)) return registry;
  return withEntry(registry, {
    reqId: event.reqId,
    customerWxId,
    phase: event.phase,
    detail: event.detail,
    startedAt: current?.startedAt ?? now,
  });
}

export function forgetDraft(
  registry: DraftGenRegistry,
  storage: Storage,
  customerWxId: string,
  draft?: { sessionId?: unknown; registryId?: unknown } | null,
): DraftGenRegistry {
  const entry = labelFor(registry.byCustomer, customerWxId);
  if (entry === undefined) return registry;
  if (draft && draft.sessionId) {
    if (idOf(draft.sessionId) !== entry.detail.sessionId) return registry;
  } else if (draft && draft.registryId) {
    if (idOf(draft.registryId) !== entry.detail.registryId) return registry;
  }
  const byCustomer = { ...registry.byCustomer };
  const byReq = { ...registry.byReq };
  delete byCustomer[customerWxId];
  delete byReq[entry.reqId];
  updatePersisted(storage, (requests) => delete requests[entry.reqId]);
  return { byCustomer, byReq };
}

export const draftFailureMessages: Record<string, string> = {
  cooldown: '24 小时内已生成过草稿',
  daily_limit: '今日生成次数已达上限，请明天再试',
  validation: '取数参数无效，请稍后重试',
  timeout: '生成超时，请稍后在草稿列表查看',
  task_error: '生成失败，请重试',
  expired: '生成已过期，请重新生成',
  operator_binding_failed: '当前设备未绑定该客服号，无法生成',
  client_gen_disabled: '预生成功能暂未开放，请联系管理员开通',
  no_keys: '本机缺少该客服号的解密密钥，已转服务端生成',
  collector_restart: '采集中断，请重试',
  interrupted: '生成已中断，请重试',
  superseded: '已切到另一位客户继续生成。这一单还在后台做，切回去就能看到草稿。',
  unregistered_window: '当前聊天窗口未登记，无法生成',
  no_binding: '当前客户未绑定 ERP 账号，无法生成',
  busy: '当前客户草稿正在生成中',
};
const defaultFailureMessage = '生成失败，请重试';

export interface DraftNotice {
  type: 'cooldown' | 'superseded' | 'error';
  errorCode: string;
  text: string;
  retryable: boolean;
}

export interface DraftView {
  entry: DraftEntry | null;
  working: boolean;
  readyDraft: Record<string, unknown> | null;
  notice: DraftNotice | null;
}

function noticeOf(entry: DraftEntry): DraftNotice {
  const errorCode = entry.detail.errorCode ?? '';
  const type = errorCode === 'cooldown' || errorCode === 'superseded' ? errorCode : 'error';
  const override = (entry.detail.text ?? '').trim();
  return {
    type,
    errorCode,
    text: override || (labelFor(draftFailureMessages, errorCode) ?? defaultFailureMessage),
    retryable: type === 'error' && errorCode !== 'busy',
  };
}

export function draftView(registry: DraftGenRegistry, customerWxId: string): DraftView {
  const entry = labelFor(registry.byCustomer, customerWxId) ?? null;
  if (entry === null) return { entry, working: false, readyDraft: null, notice: null };
  const sessionId = entry.detail.sessionId ?? '';
  return {
    entry,
    working: workingPhases.includes(entry.phase),
    readyDraft:
      entry.phase === 'ready' && isPathId(sessionId)
        ? {
            registryId: entry.detail.registryId ?? '',
            sessionId,
            customerWxId: entry.customerWxId,
            erpCustomerId: '',
            signalRule: '',
            signalSummary: '',
            status: 'generated',
            trigger: 'client_manual',
            sessionTitle: '',
            createdAt: Number.isFinite(entry.startedAt) ? new Date(entry.startedAt) : null,
            expiresAt: null,
          }
        : null,
    notice: entry.phase === 'failed' ? noticeOf(entry) : null,
  };
}
