// Reading of the shell's "toolbar.draftGen.phase" payload.
export const draftPhases = [
  'precheck',
  'reading',
  'generating',
  'ready',
  'failed',
  'fallback',
  'media_ready',
] as const;
export type DraftPhase = (typeof draftPhases)[number];
export const terminalDraftPhases: readonly DraftPhase[] = ['ready', 'failed'];

export const mediaStates = [
  'pending',
  'ready',
  'low_quality',
  'not_rendered',
  'mismatch',
  'disabled',
  'failed',
] as const;

export interface DraftPhaseDetail {
  readMs: number | null;
  errorCode: string;
  registryId: string;
  sessionId: string;
  fallbackUsed: boolean;
  text: string;
  state: string;
  reason: string;
  generation: number | null;
  total: number | null;
  deferred: boolean;
  processing: string;
  reportError: string;
  results: Record<string, unknown> | null;
}

export interface DraftPhaseEvent {
  reqId: string;
  phase: DraftPhase;
  detail: DraftPhaseDetail;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const finite = (value: unknown) =>
  typeof value === 'number' && Number.isFinite(value) ? value : null;
const text = (value: unknown) => (typeof value === 'string' ? value : '');
const asText = (value: unknown) => (value === undefined || value === null ? '' : String(value));

export function normalizeDraftPhase(payload: unknown): DraftPhaseEvent | undefined {
  if (!isObject(payload)) return undefined;
  const { reqId, phase } = payload;
  if (reqId === undefined || reqId === null || String(reqId) === '') return undefined;
  if (!draftPhases.includes(phase as DraftPhase)) return undefined;
  const detail = isObject(payload.detail) ? payload.detail : {};
  const total = finite(detail.total);
  return {
    reqId: String(reqId),
    phase: phase as DraftPhase,
    detail: {
      readMs: finite(detail.readMs),
      errorCode: text(detail.errorCode),
      registryId: asText(detail.registryId),
      sessionId: asText(detail.sessionId),
      fallbackUsed: detail.fallbackUsed === true,
      text: text(detail.text),
      state: mediaStates.includes(detail.state as (typeof mediaStates)[number])
        ? (detail.state as string)
        : '',
      reason: text(detail.reason),
      generation: finite(detail.generation),
      total: total === null ? null : Math.trunc(total),
      deferred: detail.deferred === true,
      processing: text(detail.processing),
      reportError: text(detail.reportError).slice(0, 80),
      results: isObject(detail.results) ? detail.results : null,
    },
  };
}
