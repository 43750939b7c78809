import { isFields } from '../fields/readers';

export const workbenchEventSource = 'front_sdk';

const allowedPayloadMembers = [
  'tool_name',
  'step_id',
  'confirm_id',
  'intent_type',
  'card_type',
  'error_code',
  'retry_count',
  'page_path',
  'visible_seconds',
  'round_index',
  'draft_id',
  'platform',
  'order_type',
  'flow',
  'trigger',
  'sub_source',
] as const;

export interface WorkbenchEventFields {
  event_id?: string;
  actor_id?: string;
  action_type?: unknown;
  success?: unknown;
  customer_wxid?: string;
  session_id?: string;
  target?: string;
  duration_ms?: unknown;
  payload?: unknown;
}

export interface WorkbenchEvent {
  event_id: string;
  ts: string;
  actor_type: 'human';
  actor_id: string;
  action_type: string;
  success: 0 | 1;
  source: typeof workbenchEventSource;
  customer_wxid?: string;
  session_id?: string;
  target?: string;
  duration_ms?: number;
  payload?: Record<string, unknown>;
}

export interface EventContext {
  now: number;
  newId: () => string;
  storedUid: () => string;
}

function allowedPayload(payload: unknown): Record<string, unknown> | undefined {
  if (!isFields(payload)) return undefined;
  const kept = Object.fromEntries(
    allowedPayloadMembers
      .filter((name) => payload[name] !== null && payload[name] !== undefined)
      .map((name) => [name, payload[name]]),
  );
  return Object.keys(kept).length > 0 ? kept : undefined;
}

const nonEmpty = (value: unknown): value is string => typeof value === 'string' && value !== '';

export function buildWorkbenchEvent(
  fields: WorkbenchEventFields,
  context: EventContext,
): WorkbenchEvent {
  const event: WorkbenchEvent = {
    event_id: nonEmpty(fields.event_id) ? fields.event_id : context.newId(),
    ts: new Date(context.now).toISOString(),
    actor_type: 'human',
    actor_id: nonEmpty(fields.actor_id) ? fields.actor_id : context.storedUid(),
    action_type:
      fields.action_type === null || fields.action_type === undefined
        ? ''
        : String(fields.action_type),
    success: fields.success ? 1 : 0,
    source: workbenchEventSource,
  };
  if (nonEmpty(fields.customer_wxid)) event.customer_wxid = fields.customer_wxid;
  if (nonEmpty(fields.session_id)) event.session_id = fields.session_id;
  if (nonEmpty(fields.target)) event.target = fields.target;
  const duration = fields.duration_ms;
  if (typeof duration === 'number' && Number.isFinite(duration) && duration >= 0) {
    event.duration_ms = Math.round(duration);
  }
  const payload = allowedPayload(fields.payload);
  if (payload) event.payload = payload;
  return event;
}

// The platform's random UUID, else a version-4-style identifier from the given source.
export function randomEventId(rand: () => number = Math.random): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') {
    return crypto.randomUUID();
  }
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (c) => {
    const r = Math.floor(rand() * 16);
    return (c === 'x' ? r : (r & 0x3) | 0x8).toString(16);
  });
}
