// The recent chat that this workstation collected for the open customer. Only its counts and
// times are kept: the messages themselves are never shown, stored or sent on.
import { isFields } from '../../fields/readers';
import { isInsideShell, loadFrameworkApi } from '../../host/transport/frameworkApi';

export type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

// The most messages the command hands out; a count at this limit is a lower bound.
export const localChatLimit = 200;
export const localChatDays = 7;

export interface LocalChatResult {
  ok: boolean;
  error?: string;
  count: number | null;
  fetched_at?: unknown;
  window_days?: unknown;
  // The limit the result was read with, so that a capped count can be told.
  limit: number;
  [counts: string]: unknown;
}

// Members of the answer that are counts or times, never message content.
const keptMembers = [
  'ok',
  'error',
  'count',
  'fetched_at',
  'window_days',
  'non_text',
  'system_notice_count',
  'duplicate_suspected',
  'duplicate_risk',
  'duplicate_suspected_count',
  'duplicate_count',
];

export interface LocalChatRequest {
  csWxId: string;
  customerWxId: string;
  windowDays?: number;
  limit?: number;
  invokeImpl?: Invoke;
}

export async function readLocalChatRecent(request: LocalChatRequest): Promise<LocalChatResult> {
  const days = request.windowDays ?? localChatDays;
  const limit = request.limit ?? localChatLimit;
  const failed = (error: string): LocalChatResult => ({
    ok: false,
    error,
    count: 0,
    window_days: days,
    limit,
  });
  const account = request.csWxId.trim();
  const peer = request.customerWxId.trim();
  if (account === '' || peer === '') return failed('missing_wxid');
  let invoke = request.invokeImpl;
  if (!invoke) {
    if (!isInsideShell(window)) return failed('outside_shell');
    invoke = async (command, args) => (await loadFrameworkApi(window))!.invoke(command, args);
  }
  let answer: unknown;
  try {
    answer = await invoke('local_chat_recent', { account, peer, days, limit });
  } catch {
    return failed('ipc_unavailable');
  }
  if (!isFields(answer)) return failed('empty_response');
  const result: LocalChatResult = { ok: answer.ok === true, count: null, limit };
  for (const name of keptMembers) if (answer[name] !== undefined) result[name] = answer[name];
  result.ok = answer.ok === true;
  const count = answer.count;
  result.count = typeof count === 'number' && Number.isFinite(count) ? count : null;
  return result;
}
