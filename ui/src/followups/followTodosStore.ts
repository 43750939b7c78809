import { fetchFollowTodos, sendFollowMark, type MarkParams } from './followRequests';
import { followupMockList, followupMockOn } from './followMock';
import { groupFollowTodos, type FollowTodo } from './followTodo';
import { followupTexts } from './texts';
import { createListeners } from '../shared/listeners';

export const followRefreshGapMs = 30_000;
export const followPollMs = 300_000;

export interface FollowTodosState {
  items: FollowTodo[];
  count: number;
  loaded: boolean;
  loading: boolean;
  error: string | null;
}

export interface RefreshOptions {
  silent?: boolean;
  force?: boolean;
}

export interface FollowTodosDeps {
  fetchTodos?: (wxid: string) => Promise<{ items: FollowTodo[] }>;
  sendMark?: (wxid: string, params: MarkParams) => Promise<boolean>;
  now?: () => number;
  setInterval?: (task: () => void, ms: number) => unknown;
  clearInterval?: (handle: unknown) => void;
  visibility?: Pick<Document, 'visibilityState' | 'addEventListener' | 'removeEventListener'>;
}

function defaultFetch(now: () => number) {
  return async (wxid: string) =>
    followupMockOn(window.location.search) ? followupMockList(now()) : fetchFollowTodos({ wxid });
}

// The cross-customer follow-up list of one service account, kept fresh while active.
export function createFollowTodosStore(deps: FollowTodosDeps = {}) {
  const now = deps.now ?? Date.now;
  const fetchTodos = deps.fetchTodos ?? defaultFetch(now);
  const sendMark = deps.sendMark ?? ((wxid, params) => sendFollowMark({ wxid, params }));
  const startTimer = deps.setInterval ?? ((task, ms) => setInterval(task, ms));
  const stopTimer = deps.clearInterval ?? ((handle) => clearInterval(handle as number));
  const visibility = deps.visibility ?? document;

  let state: FollowTodosState = { items: [], count: 0, loaded: false, loading: false, error: null };
  const listeners = createListeners();
  let wxid = '';
  // The account whose refresh is running: a refresh for another account is not held up by it.
  let runningFor: string | null = null;
  let lastStartedAt: number | null = null;
  let stopActive: (() => void) | null = null;

  function set(change: Partial<FollowTodosState>) {
    state = { ...state, ...change };
    listeners.notify();
  }

  async function refresh({ silent = false, force = false }: RefreshOptions = {}): Promise<void> {
    if (!wxid || runningFor === wxid) return;
    if (!force && lastStartedAt !== null && now() - lastStartedAt < followRefreshGapMs) return;
    const account = wxid;
    lastStartedAt = now();
    runningFor = account;
    if (!silent) set({ loading: true });
    try {
      const { items } = await fetchTodos(account);
      if (account !== wxid) return;
      const grouped = groupFollowTodos(items);
      set({ items: grouped, count: grouped.length, loaded: true, error: null });
    } catch (error) {
      // A background failure stays quiet over a list on screen, but a list that never loaded
      // must not read as an empty one.
      if ((!silent || !state.loaded) && account === wxid) {
        set({ error: (error instanceof Error && error.message) || followupTexts.listFailed });
      }
    } finally {
      if (runningFor === account) runningFor = null;
      if (state.loading) set({ loading: false });
    }
  }

  async function mark(params: MarkParams): Promise<boolean> {
    if (!wxid) return false;
    const done = await sendMark(wxid, params);
    void refresh({ silent: true, force: true });
    return done;
  }

  // Active: logged in with a bound service account.
  function activate(account: string) {
    deactivate();
    if (account !== wxid) {
      state = { items: [], count: 0, loaded: false, loading: false, error: null };
      lastStartedAt = null;
    }
    wxid = account;
    if (!account) return;
    const background = () => void refresh({ silent: true });
    const onVisible = () => {
      if (visibility.visibilityState === 'visible') background();
    };
    const timer = startTimer(background, followPollMs);
    visibility.addEventListener('visibilitychange', onVisible);
    stopActive = () => {
      stopTimer(timer);
      visibility.removeEventListener('visibilitychange', onVisible);
    };
    background();
  }

  function deactivate() {
    stopActive?.();
    stopActive = null;
  }

  return {
    getSnapshot: () => state,
    subscribe: listeners.subscribe,
    refresh,
    mark,
    activate,
    deactivate,
  };
}

export type FollowTodosStore = ReturnType<typeof createFollowTodosStore>;
