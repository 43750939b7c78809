import type { PregenDraft, PregenList } from './pregenDraft';
import { createListeners } from '../../shared/listeners';

// Shared by every poller of the page for the page's life: the last answer per account and pending
// choice, and the drafts dismissed on this page.
export const listThrottleMs = 60_000;

const fetchedAt = new Map<string, number>();
const results = new Map<string, PregenList>();
const dismissals = new Map<string, Set<string>>();
// Told of every dismissal, so that each poller's list hides the draft at once.
const dismissalListeners = createListeners();
export const followDismissals = dismissalListeners.subscribe;

export function pregenCacheKey(account: string, includePending: boolean): string | null {
  const trimmed = account.trim();
  if (trimmed === '') return null;
  return includePending ? `${trimmed}|pending` : trimmed;
}

export function isFetchDue(key: string, now: number): boolean {
  const at = fetchedAt.get(key);
  return at === undefined || now - at > listThrottleMs;
}

export function cachedList(key: string): PregenList | null {
  return results.get(key) ?? null;
}

export function withoutDismissed<Draft extends Pick<PregenDraft, 'registryId' | 'sessionId'>>(
  account: string,
  drafts: Draft[],
): Draft[] {
  const dismissed = dismissals.get(account.trim());
  if (!dismissed || dismissed.size === 0) return drafts;
  return drafts.filter(
    (draft) =>
      !dismissed.has(`registry:${draft.registryId}`) &&
      !(draft.sessionId !== '' && dismissed.has(`session:${draft.sessionId}`)),
  );
}

export function storeList(account: string, includePending: boolean, list: PregenList, now: number) {
  const key = pregenCacheKey(account, includePending);
  if (!key) return;
  const drafts = withoutDismissed(account, list.drafts);
  fetchedAt.set(key, now);
  results.set(key, { drafts, count: drafts.length, enabled: list.enabled });
}

// Hides a draft on this page from now on; nothing is sent to the backend.
export function dismissPregenDraft(
  account: string,
  draft: Pick<PregenDraft, 'registryId' | 'sessionId'>,
) {
  const trimmed = account.trim();
  if (trimmed === '' || (!draft.registryId && !draft.sessionId)) return;
  const dismissed = dismissals.get(trimmed) ?? new Set<string>();
  if (draft.registryId) dismissed.add(`registry:${draft.registryId}`);
  if (draft.sessionId) dismissed.add(`session:${draft.sessionId}`);
  dismissals.set(trimmed, dismissed);
  for (const pending of [false, true]) {
    const key = pregenCacheKey(trimmed, pending)!;
    const list = results.get(key);
    if (!list) continue;
    const drafts = withoutDismissed(trimmed, list.drafts);
    results.set(key, { ...list, drafts, count: drafts.length });
  }
  dismissalListeners.notify();
}

export function resetPregenCacheForTests(): void {
  fetchedAt.clear();
  results.clear();
  dismissals.clear();
}
