import { candidateTexts as texts } from './texts';

export type CandidateStatus = 'pending' | 'selected' | 'expired';
export type SelectPhase = 'generating' | 'ready' | 'failed';

export interface CandidateCardState {
  status: CandidateStatus;
  phase: SelectPhase | null;
  chosenId: string | null;
  error: string | null;
}

export type CandidateAction =
  | { type: 'choose'; candidateId: string }
  | { type: 'retry' }
  | { type: 'ready' }
  | { type: 'failed'; text?: string | null }
  | { type: 'expire' };

export function initialCandidateState(expiresAt: number | null, now: number): CandidateCardState {
  const expired = expiresAt !== null && expiresAt <= now;
  return { status: expired ? 'expired' : 'pending', phase: null, chosenId: null, error: null };
}

// The card's own state when no host drives it. Expiry is final.
export function candidateReducer(
  state: CandidateCardState,
  action: CandidateAction,
): CandidateCardState {
  switch (action.type) {
    case 'choose':
      if (state.status !== 'pending') return state;
      return { status: 'selected', phase: 'generating', chosenId: action.candidateId, error: null };
    case 'retry':
      if (state.status !== 'selected' || state.chosenId === null) return state;
      return { ...state, phase: 'generating', error: null };
    case 'ready':
      if (state.status !== 'selected') return state;
      return { ...state, phase: 'ready' };
    case 'failed':
      if (state.status !== 'selected') return state;
      return { ...state, phase: 'failed', error: action.text || texts.failedNote };
    case 'expire':
      return state.status === 'expired' ? state : { ...state, status: 'expired' };
  }
}

export interface CandidateFooter {
  note: string;
  tone: 'normal' | 'error' | 'expired';
  spinner: boolean;
  action: 'review' | 'retry' | null;
}

export function candidateFooter(
  status: CandidateStatus,
  phase: SelectPhase | null,
  error: string | null,
): CandidateFooter | null {
  if (status === 'pending') {
    return { note: texts.pendingNote, tone: 'normal', spinner: false, action: null };
  }
  if (status === 'expired') {
    return { note: texts.expiredNote, tone: 'expired', spinner: false, action: null };
  }
  if (phase === 'generating') {
    return { note: texts.generatingNote, tone: 'normal', spinner: true, action: null };
  }
  if (phase === 'ready') {
    return { note: texts.readyNote, tone: 'normal', spinner: false, action: 'review' };
  }
  if (phase === 'failed') {
    return { note: error || texts.failedNote, tone: 'error', spinner: false, action: 'retry' };
  }
  return null;
}
