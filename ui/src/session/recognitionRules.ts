// The decisions a recognition result goes through before the session changes.
import { isFields, wordedText, idOf } from '../fields/readers';
import type { CustomerRecord } from './customerTypes';
import { customerWxId } from './customerRecord';
import type { SessionState } from './sessionState';
import { sameTitle } from './titles';

export const pollGraceMs = 60000;
const lookupFailures = ['no_hit', 'ambiguous', 'no_index'];

export interface RunIdentity {
  title?: unknown;
  wxid?: unknown;
  lookup?: unknown;
}

// Whether a run's result still names the bound customer.
export function isSameCustomer(state: SessionState, run: RunIdentity): boolean {
  const title = wordedText(run.title);
  const wxid = wordedText(run.wxid);
  if (state.sessionTitle === '') return false;
  if (title === '' && wxid === '') return false;
  const bound = customerWxId(state.customer);
  if (wxid !== '' && bound !== '') return wxid === bound;
  if (wordedText(run.lookup) === 'ambiguous') return false;
  return title !== '' && sameTitle(title, state.sessionTitle);
}

// A periodic run that fails shortly after a success leaves the bound customer alone.
export function keepsCustomerOnPollFailure(
  state: SessionState,
  reason: unknown,
  ageMs: unknown,
): boolean {
  return (
    state.customer !== null &&
    wordedText(reason) === 'poll' &&
    typeof ageMs === 'number' &&
    Number.isFinite(ageMs) &&
    ageMs <= pollGraceMs
  );
}

export type LookupDecision =
  | { action: 'search'; keyword: string; reason: '' }
  | { action: 'fail'; keyword: ''; reason: string };

export function decideLookup(wxid: unknown, lookup: unknown): LookupDecision {
  const id = wordedText(wxid);
  const outcome = wordedText(lookup);
  if (id !== '' && (outcome === '' || outcome === 'ok')) {
    return { action: 'search', keyword: id, reason: '' };
  }
  return {
    action: 'fail',
    keyword: '',
    reason: lookupFailures.includes(outcome) ? outcome : 'NO_WXID',
  };
}

// Only an exact chat-account id identifies a customer, never a name.
export function findExactWxid(rows: unknown, wxid: unknown): CustomerRecord | null {
  const id = wordedText(wxid);
  if (id === '' || !Array.isArray(rows)) return null;
  return rows.filter(isFields).find((row) => idOf(row.wx_id) === id) ?? null;
}

export interface PinDecision {
  keepsPinned: boolean;
  shouldResolve: boolean;
}

export function pinDecision(state: SessionState, run: RunIdentity): PinDecision {
  const title = wordedText(run.title);
  const wxid = wordedText(run.wxid);
  const keepsPinned = state.pinned && title !== '' && sameTitle(title, state.sessionTitle);
  return { keepsPinned, shouldResolve: (title !== '' || wxid !== '') && !keepsPinned };
}
