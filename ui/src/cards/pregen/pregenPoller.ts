import { readUserFields } from '../../host/auth/loginStorage';
import { fetchPregenDrafts } from './pregenApi';
import {
  pregenOperatorHeaders,
  serviceAccountOf,
  type OperatorHeaders,
  type ServiceInfo,
} from './pregenAddress';
import {
  cachedList,
  dismissPregenDraft,
  followDismissals,
  isFetchDue,
  pregenCacheKey,
  storeList,
  withoutDismissed,
} from './pregenCache';
import type { PregenDraft, PregenList } from './pregenDraft';
import { pregenTexts } from './texts';
import { createListeners } from '../../shared/listeners';

type DraftIds = Pick<PregenDraft, 'registryId' | 'sessionId'>;

export const defaultPollMs = 300_000;
export const generatingPollMs = 2_000;

export interface PollerState {
  drafts: PregenDraft[];
  count: number;
  enabled: boolean;
  loading: boolean;
  error: string | null;
}

export interface PollerInputs {
  serviceInfo: ServiceInfo | null;
  active: boolean;
  pollIntervalMs?: number;
}

export interface PollerDeps {
  includePending?: boolean;
  now?: () => number;
  readUser?: () => { uid?: string | null; user_uid?: string | null; token?: string | null };
  fetchDrafts?: (headers: OperatorHeaders, includePending: boolean) => Promise<PregenList>;
  setInterval?: (task: () => void, ms: number) => unknown;
  clearInterval?: (handle: unknown) => void;
  visibility?: Pick<Document, 'visibilityState' | 'addEventListener' | 'removeEventListener'>;
}

const emptyState: PollerState = {
  drafts: [],
  count: 0,
  enabled: false,
  loading: false,
  error: null,
};

// Keeps the draft list of one service account fresh while the purchase chat is active.
export function createPregenDraftPoller(deps: PollerDeps = {}) {
  const includePending = deps.includePending === true;
  const now = deps.now ?? Date.now;
  const readUser = deps.readUser ?? readUserFields;
  const fetchDrafts =
    deps.fetchDrafts ??
    ((headers, pending) => fetchPregenDrafts({ headers, includePending: pending }));
  const startTimer = deps.setInterval ?? ((task, ms) => setInterval(task, ms));
  const stopTimer = deps.clearInterval ?? ((handle) => clearInterval(handle as number));
  const visibility = deps.visibility ?? document;

  let state = emptyState;
  let inputs: PollerInputs = { serviceInfo: null, active: false };
  let inFlight = false;
  let ended = false;
  let schedule = '';
  let stopSchedule: (() => void) | null = null;
  const listeners = createListeners();

  function set(change: Partial<PollerState>) {
    state = { ...state, ...change };
    listeners.notify();
    reschedule();
  }

  function headers(): OperatorHeaders | null {
    return pregenOperatorHeaders(readUser(), inputs.serviceInfo);
  }
  // Dismissals are the service account's, also while nobody is logged in: an ignore may be
  // answered after the logout.
  const ownAccount = () => serviceAccountOf(inputs.serviceInfo);

  // A draft dismissed by any chat of the page goes from this list too.
  const stopFollowingDismissals = followDismissals(() => {
    const drafts = withoutDismissed(ownAccount(), state.drafts);
    if (drafts.length !== state.drafts.length) set({ drafts, count: drafts.length });
  });

  function show(list: PregenList, account: string) {
    const drafts = withoutDismissed(account, list.drafts);
    set({ drafts, count: drafts.length, enabled: list.enabled, error: null });
  }

  async function refresh({ silent = false, throttled = false } = {}): Promise<void> {
    if (inFlight || ended) return;
    const h = headers();
    if (!h) {
      if (!silent) set({ error: pregenTexts.noLogin });
      return;
    }
    const account = ownAccount();
    const key = pregenCacheKey(account, includePending);
    if (throttled && key && !isFetchDue(key, now())) {
      const cached = cachedList(key);
      if (cached) show(cached, account);
      return;
    }
    inFlight = true;
    if (!silent) set({ loading: true });
    try {
      const list = await fetchDrafts(h, includePending);
      if (ended) return;
      storeList(account, includePending, list, now());
      show(list, account);
    } catch (error) {
      if (!ended && !silent) {
        set({ error: (error instanceof Error && error.message) || pregenTexts.listFailed });
      }
    } finally {
      inFlight = false;
      if (!ended && state.loading) set({ loading: false });
    }
  }

  function reschedule() {
    if (ended) return;
    const generating = state.drafts.some((draft) => draft.status === 'selection_generating');
    const period = inputs.pollIntervalMs ?? defaultPollMs;
    const next = JSON.stringify([inputs.active, state.enabled, period, generating]);
    if (next === schedule) return;
    schedule = next;
    stopSchedule?.();
    stopSchedule = null;
    if (!inputs.active) {
      if (state.drafts.length > 0) set({ drafts: [], count: 0 });
      return;
    }
    if (state.enabled) startSchedule(generating ? generatingPollMs : period);
    // Last: a list read a moment ago shows at once, and may change the schedule in turn.
    void refresh({ silent: true, throttled: true });
  }

  function startSchedule(ms: number) {
    const timer = startTimer(() => void refresh({ silent: true }), ms);
    const onVisible = () => {
      if (visibility.visibilityState === 'visible') void refresh({ silent: true, throttled: true });
    };
    visibility.addEventListener('visibilitychange', onVisible);
    stopSchedule = () => {
      stopTimer(timer);
      visibility.removeEventListener('visibilitychange', onVisible);
    };
  }

  return {
    getSnapshot: () => state,
    subscribe: listeners.subscribe,
    update(next: PollerInputs) {
      inputs = next;
      reschedule();
    },
    refresh,
    // Dismissed on this page under the given service account.
    isDismissed(draft: DraftIds, serviceInfo: ServiceInfo) {
      const account = serviceAccountOf(serviceInfo);
      return account !== '' && withoutDismissed(account, [draft]).length === 0;
    },
    dismissDraft(draft: DraftIds) {
      dismissPregenDraft(ownAccount(), draft);
    },
    end() {
      ended = true;
      stopFollowingDismissals();
      stopSchedule?.();
      stopSchedule = null;
      listeners.clear();
    },
  };
}

export type PregenDraftPoller = ReturnType<typeof createPregenDraftPoller>;
