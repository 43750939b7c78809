// How the session record moves: recognition runs ordered by sequence number, identification,
// and the operator's pin.
import { wordedText } from '../fields/readers';
import type { CustomerRecord } from './customerTypes';
import { decideLookup, isSameCustomer } from './recognitionRules';
import { freshRecord, type SessionState } from './sessionState';
import { sameTitle } from './titles';

export type SessionEvent =
  | { type: 'recognition.started'; seq?: unknown; title?: unknown }
  | {
      type: 'recognition.succeeded';
      seq?: unknown;
      title?: unknown;
      isGroup?: unknown;
      wxid?: unknown;
      lookup?: unknown;
    }
  | {
      type: 'recognition.failed';
      seq?: unknown;
      errorCode?: unknown;
      title?: unknown;
      reason?: unknown;
    }
  | { type: 'session.begin' }
  | { type: 'session.failed'; reason?: unknown }
  | {
      type: 'session.identified';
      seq?: unknown;
      customer?: CustomerRecord | null;
      name?: unknown;
      matchType?: unknown;
      candidateCount?: unknown;
    }
  | { type: 'customer.pin'; seq?: unknown; customer: CustomerRecord; name?: unknown };

const isSeq = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value);
const filledText = (value: unknown, previous: string) =>
  typeof value === 'string' && value !== '' ? value : previous;

// A started run may not repeat a number already seen; the terminal result of the newest run is
// taken in once; an identification is dropped only when a newer run has begun.
export function isStaleSessionEvent(state: SessionState, type: string, seq: unknown): boolean {
  if (!isSeq(seq)) return false;
  const { seq: last, handledTerminalSeq: handled } = state;
  switch (type) {
    case 'recognition.started':
      return last !== null && seq <= last;
    case 'session.identified':
      return last !== null && seq < last;
    case 'recognition.succeeded':
    case 'recognition.failed':
      return (last !== null && seq < last) || (handled !== null && seq <= handled);
    default:
      return false;
  }
}

function advance(current: number | null, seq: unknown): number | null {
  return isSeq(seq) && (current === null || seq > current) ? seq : current;
}

export function sessionReducer(
  state: SessionState,
  event: SessionEvent,
  now: number,
): SessionState {
  if (
    (event.type === 'recognition.started' ||
      event.type === 'recognition.succeeded' ||
      event.type === 'recognition.failed' ||
      event.type === 'session.identified') &&
    isStaleSessionEvent(state, event.type, event.seq)
  ) {
    return state;
  }
  const seq = 'seq' in event ? advance(state.seq, event.seq) : state.seq;
  const handled =
    'seq' in event ? advance(state.handledTerminalSeq, event.seq) : state.handledTerminalSeq;
  const title = 'title' in event ? wordedText(event.title) : '';
  const otherChat = title !== '' && !sameTitle(title, state.sessionTitle);
  // A record made afresh for the same chat still knows whom the chat names.
  const chatWxId = otherChat ? '' : state.chatWxId;

  switch (event.type) {
    case 'recognition.started':
      if (state.pinned ? otherChat : state.customer === null) {
        return {
          ...freshRecord(seq, title || state.sessionTitle),
          phase: 'recognizing',
          chatWxId,
        };
      }
      return { ...state, seq };

    case 'recognition.succeeded': {
      const lookup = decideLookup(event.wxid, event.lookup);
      const named = lookup.action === 'search' ? lookup.keyword : '';
      const kept = {
        ...state,
        seq,
        handledTerminalSeq: handled,
        chatWxId: named || state.chatWxId,
      };
      if (state.pinned && sameTitle(title, state.sessionTitle)) return kept;
      if (event.isGroup === true) {
        return { ...freshRecord(seq, title), phase: 'group', handledTerminalSeq: handled };
      }
      if (state.customer !== null && isSameCustomer(state, { ...event, title })) return kept;
      if (title !== '') {
        return {
          ...freshRecord(seq, title),
          phase: 'recognizing',
          displayName: title,
          handledTerminalSeq: handled,
          chatWxId: named,
        };
      }
      if (wordedText(event.wxid) !== '') {
        return {
          ...freshRecord(seq, ''),
          phase: 'recognizing',
          handledTerminalSeq: handled,
          chatWxId: named,
        };
      }
      return {
        ...freshRecord(seq, ''),
        phase: 'failed',
        reason: 'EMPTY_TITLE',
        handledTerminalSeq: handled,
      };
    }

    case 'recognition.failed': {
      if (state.pinned && !otherChat) return { ...state, seq, handledTerminalSeq: handled };
      const reason = filledText(event.reason, filledText(event.errorCode, ''));
      return {
        ...freshRecord(seq, state.pinned ? title : state.sessionTitle),
        phase: 'failed',
        reason,
        handledTerminalSeq: handled,
        chatWxId,
      };
    }

    case 'session.begin':
      return {
        ...freshRecord(state.seq, state.sessionTitle),
        phase: 'recognizing',
        chatWxId: state.chatWxId,
      };

    case 'session.failed':
      return {
        ...freshRecord(state.seq, state.sessionTitle),
        phase: 'failed',
        reason: typeof event.reason === 'string' ? event.reason : '',
        handledTerminalSeq: state.handledTerminalSeq,
        chatWxId: state.chatWxId,
      };

    case 'session.identified':
      if (state.pinned) return state;
      return {
        ...state,
        seq,
        phase: 'identified',
        displayName: filledText(event.name, state.displayName),
        customer: event.customer ?? null,
        pinned: false,
        reason: '',
        bindingSource: 'auto',
        matchType: typeof event.matchType === 'string' ? event.matchType : '',
        candidateCount: isSeq(event.candidateCount) ? event.candidateCount : 0,
        boundAt: now,
      };

    case 'customer.pin':
      return {
        ...state,
        seq,
        phase: 'identified',
        displayName: filledText(event.name, state.displayName),
        customer: event.customer,
        pinned: true,
        reason: '',
        bindingSource: 'manual',
        boundAt: now,
      };

    default:
      return state;
  }
}
