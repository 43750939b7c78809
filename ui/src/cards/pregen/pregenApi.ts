import { idSegment } from '../../host/fetch/pathSegment';
import {
  manualPregenAddress,
  pageEnv,
  pregenApiBase,
  type OperatorHeaders,
  type PageEnv,
} from './pregenAddress';
import {
  readManualResult,
  readPregenList,
  type ManualPregenResult,
  type PregenList,
} from './pregenDraft';
import { mockDraftList, mockIgnore, mockManual, pregenMockOn } from './pregenMock';
import { PregenRequestError, pregenRequest, type PregenFetch } from './pregenRequest';
import { pregenTexts } from './texts';

interface CallOptions {
  headers?: OperatorHeaders | Record<string, string> | null;
  fetchImpl?: PregenFetch;
  mockEnv?: PageEnv;
  now?: number;
}

export async function fetchPregenDrafts(
  options: CallOptions & { status?: string; includePending?: boolean; apiBase?: string } = {},
): Promise<PregenList> {
  const includePending = options.includePending === true;
  const env = options.mockEnv ?? pageEnv();
  if (pregenMockOn(env)) {
    return readPregenList(mockDraftList(env, options.now ?? Date.now()), includePending);
  }
  const status = encodeURIComponent(options.status || 'generated');
  const answer = await pregenRequest({
    address: `${pregenApiBase(options.apiBase, env)}/drafts?status=${status}`,
    method: 'GET',
    headers: options.headers,
    fetchImpl: options.fetchImpl,
    fallback: pregenTexts.listFailed,
  });
  return readPregenList(answer, includePending);
}

export async function ignorePregenDraft(
  options: CallOptions & { registryId: string; apiBase?: string },
): Promise<{ ok: true }> {
  const env = options.mockEnv ?? pageEnv();
  if (pregenMockOn(env)) return mockIgnore(options.registryId);
  const id = idSegment(options.registryId);
  if (id === null) throw new PregenRequestError(pregenTexts.missingId, 0);
  await pregenRequest({
    address: `${pregenApiBase(options.apiBase, env)}/drafts/${id}/ignore`,
    method: 'POST',
    headers: options.headers,
    fetchImpl: options.fetchImpl,
    byStatus: { 404: pregenTexts.ignoreGone },
    fallback: pregenTexts.ignoreFailed,
  });
  return { ok: true };
}

// Always the fixed address: the manual trigger ignores every base override.
export async function requestManualPregen(
  options: CallOptions & { customerWxId: string; force?: boolean },
): Promise<ManualPregenResult> {
  const customer = options.customerWxId.trim();
  const env = options.mockEnv ?? pageEnv();
  if (pregenMockOn(env)) {
    return readManualResult(
      mockManual(env, customer, options.force === true, options.now ?? Date.now()),
    );
  }
  if (customer === '') throw new PregenRequestError(pregenTexts.missingCustomer, 0);
  const answer = await pregenRequest({
    address: manualPregenAddress,
    method: 'POST',
    body: options.force ? { customer_wx_id: customer, force: true } : { customer_wx_id: customer },
    headers: options.headers,
    fetchImpl: options.fetchImpl,
    byStatus: pregenTexts.manualByStatus,
    fallback: pregenTexts.manualFailed,
  });
  return readManualResult(answer);
}
