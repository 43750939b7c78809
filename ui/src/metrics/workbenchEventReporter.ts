import { member, wordedText, jsonOfText, listOf } from '../fields/readers';
import { hostFetch } from '../host/fetch/hostFetch';
import { readItem } from '../host/auth/loginStorage';
import { outboxLimit, readOutbox, removeFromOutbox, writeOutbox } from './outbox';
import {
  buildWorkbenchEvent,
  randomEventId,
  workbenchEventSource,
  type WorkbenchEventFields,
} from './workbenchEvent';

export const workbenchEventsEndpoint = '/ai-api/v1/metric/workbench-events';
export const firstReplyMarkerPrefix = 'dorl.workbench_events.first_reply.v1';

export function firstReplyMarker(sessionId: string): string {
  return `${firstReplyMarkerPrefix}.${sessionId}`;
}

interface PostInit {
  method: string;
  credentials: RequestCredentials;
  headers: Record<string, string>;
  body: string;
}
type FetchRoutine = (address: string, init: PostInit) => Promise<Response>;

export interface ReporterOptions {
  fetchImpl?: FetchRoutine;
  getHeaders?: () => Record<string, string> | null | undefined;
  storage?: Storage;
  endpoint?: string;
  now?: () => number;
  rand?: () => number;
  // Runs the flush after the report returns; the next turn of the event loop by default.
  defer?: (task: () => void) => void;
}

export interface WorkbenchEventReporter {
  report: (fields: WorkbenchEventFields) => void;
  flush: () => Promise<void>;
}

function sessionStorageOrNone(): Storage | undefined {
  try {
    return window.sessionStorage;
  } catch {
    return undefined;
  }
}

// The outboxes with an upload running. Every reporter of the page shares its outbox (a panel makes
// a new reporter on each mount), so the guard belongs to the outbox, not to one reporter.
const uploadingOutboxes = new WeakSet<Storage>();

type Outcome = 'clear' | 'clearAcknowledged' | 'drop' | 'keep';

function outcomeOf(status: number): Outcome {
  if (status === 200) return 'clear';
  if (status === 207) return 'clearAcknowledged';
  if (status === 401 || status === 413 || status === 422) return 'drop';
  return 'keep';
}

function refusedIds(body: unknown): Set<string> {
  const errors = listOf(member(body, 'errors'));
  return new Set(errors.map((error) => wordedText(member(error, 'event_id'))).filter(Boolean));
}

async function post(
  fetchImpl: FetchRoutine,
  endpoint: string,
  headers: Record<string, string>,
  body: string,
): Promise<{ status: number; json: unknown }> {
  try {
    const response = await fetchImpl(endpoint, {
      method: 'POST',
      credentials: 'include',
      headers: { ...headers, 'Content-Type': 'application/json', Accept: 'application/json' },
      body,
    });
    const json = jsonOfText(await response.text().catch(() => '')) ?? null;
    return { status: response.status, json };
  } catch {
    return { status: 0, json: null };
  }
}

export function createWorkbenchEventReporter(
  options: ReporterOptions = {},
): WorkbenchEventReporter {
  const storage = 'storage' in options ? options.storage : sessionStorageOrNone();
  const fetchImpl: FetchRoutine = options.fetchImpl ?? hostFetch;
  const endpoint = options.endpoint ?? workbenchEventsEndpoint;
  const now = options.now ?? Date.now;
  const defer = options.defer ?? ((task) => setTimeout(task, 0));

  async function flush(): Promise<void> {
    if (!storage || uploadingOutboxes.has(storage)) return;
    const batch = readOutbox(storage).slice(0, outboxLimit);
    if (batch.length === 0) return;
    uploadingOutboxes.add(storage);
    try {
      const sent = new Set(batch.map((event) => wordedText(event.event_id)));
      const body = JSON.stringify({
        events: batch,
        client_ts: new Date(now()).toISOString(),
        source: workbenchEventSource,
      });
      let headers: Record<string, string> = {};
      try {
        headers = options.getHeaders?.() ?? {};
      } catch {
        headers = {};
      }
      const answer = await post(fetchImpl, endpoint, headers, body);
      const outcome = outcomeOf(answer.status);
      if (outcome === 'keep') return;
      if (outcome === 'clearAcknowledged') {
        for (const id of refusedIds(answer.json)) sent.delete(id);
      }
      removeFromOutbox(storage, sent);
    } finally {
      uploadingOutboxes.delete(storage);
    }
  }

  function report(fields: WorkbenchEventFields): void {
    if (!storage) return;
    try {
      const event = buildWorkbenchEvent(fields, {
        now: now(),
        newId: () => randomEventId(options.rand),
        storedUid: () => readItem('uid') ?? '',
      });
      writeOutbox(storage, [...readOutbox(storage), event as unknown as Record<string, unknown>]);
      defer(() => void flush().catch(() => {}));
    } catch {
      // A report never fails its caller.
    }
  }

  return { report, flush };
}
