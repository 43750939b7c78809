// Reading of the shell's "toolbar.draftGen.phase" payload.
import { isFields, asFields, wordedText, idOf, amountOf } from '../../fields/readers';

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
  const reqId = idOf(payload.reqId);
  const phase = payload.phase;
  if (reqId === '') return undefined;
  if (!draftPhases.includes(phase as DraftPhase)) return undefined;
  const detail = asFields(payload.detail);
  const total = amountOf(detail.total, { numbersOnly: true });
  return {
    reqId,
    phase: phase as DraftPhase,
    detail: {
      readMs: amountOf(detail.readMs, { numbersOnly: true }),
      errorCode: wordedText(detail.errorCode),
      registryId: idOf(detail.registryId),
      sessionId: idOf(detail.sessionId),
      fallbackUsed: detail.fallbackUsed === true,
      text: wordedText(detail.text),
      state: mediaStates.includes(detail.state as (typeof mediaStates)[number])
        ? (detail.state as string)
        : '',
      reason: wordedText(detail.reason),
      generation: amountOf(detail.generation, { numbersOnly: true }),
      total: total === null ? null : Math.trunc(total),
      deferred: detail.deferred === true,
      processing: wordedText(detail.processing),
      reportError: wordedText(detail.reportError).slice(0, 80),
      results: isFields(detail.results) ? detail.results : null,
    },
  };
}
