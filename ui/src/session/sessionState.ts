// The page's record of the chat on screen and of the customer bound to it.
import type { CustomerRecord } from './customerTypes';

export type SessionPhase = 'idle' | 'recognizing' | 'identified' | 'group' | 'failed';
export type BindingSource = 'auto' | 'manual';

export interface SessionState {
  phase: SessionPhase;
  displayName: string;
  customer: CustomerRecord | null;
  // Chosen by hand: follows no automatic result of the same chat.
  pinned: boolean;
  reason: string;
  // The highest recognition sequence number taken in.
  seq: number | null;
  // The highest sequence number of a terminal run handled.
  handledTerminalSeq: number | null;
  sessionTitle: string;
  bindingSource: BindingSource | null;
  matchType: string;
  candidateCount: number;
  boundAt: number | null;
  // The customer the runs of this chat name, by a wxid their lookup vouched for; empty while none
  // did. A pin of that customer is no other than the chat's.
  chatWxId: string;
}

export const initialSessionState: SessionState = {
  phase: 'idle',
  displayName: '',
  customer: null,
  pinned: false,
  reason: '',
  seq: null,
  handledTerminalSeq: null,
  sessionTitle: '',
  bindingSource: null,
  matchType: '',
  candidateCount: 0,
  boundAt: null,
  chatWxId: '',
};

// A record for another chat: no customer, no pin, no binding.
export function freshRecord(seq: number | null, sessionTitle: string): SessionState {
  return { ...initialSessionState, seq, sessionTitle };
}
