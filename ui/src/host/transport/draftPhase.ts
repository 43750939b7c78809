// Reading of the shell's "toolbar.draftGen.phase" payload.
import { asFields, finiteOf, isFields, stringOf, textOf } from '../../fields/readers';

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

export function normalizeDraftPhase(payload: unknown): DraftPhaseEvent | undefined {
  if (!isFields(payload)) return undefined;
  const reqId = textOf(payload.reqId);
  const phase = payload.phase;
  if (reqId === '') return undefined;
  if (!draftPhases.includes(phase as DraftPhase)) return undefined;
  const detail = asFields(payload.detail);
  const total = finiteOf(detail.total);
  return {
    reqId,
    phase: phase as DraftPhase,
    detail: {
      readMs: finiteOf(detail.readMs),
      errorCode: stringOf(detail.errorCode),
      registryId: textOf(detail.registryId),
      sessionId: textOf(detail.sessionId),
      fallbackUsed: detail.fallbackUsed === true,
      text: stringOf(detail.text),
      state: mediaStates.includes(detail.state as (typeof mediaStates)[number])
        ? (detail.state as string)
        : '',
      reason: stringOf(detail.reason),
      generation: finiteOf(detail.generation),
      total: total === null ? null : Math.trunc(total),
      deferred: detail.deferred === true,
      processing: stringOf(detail.processing),
      reportError: stringOf(detail.reportError).slice(0, 80),
      results: isFields(detail.results) ? detail.results : null,
    },
  };
}
