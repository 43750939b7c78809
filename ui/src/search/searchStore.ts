// The customer search: keyword, results and the debounced runs while the search pane is open.
import type { CustomerRecord } from '../session/customerTypes';
import { normalizeSearchKeyword } from './normalizeSearchKeyword';
import { createListeners } from '../shared/listeners';
import { isFields } from '../fields/readers';

export const searchDelayMs = 320;

export interface SearchState {
  keyword: string;
  results: CustomerRecord[];
  searching: boolean;
  searched: boolean;
}

type Timers = Pick<typeof globalThis, 'setTimeout' | 'clearTimeout'>;

export interface SearchStoreOptions {
  // The service account number to search under; null while no service account record is known.
  serviceUin(): string | null;
  searchCustomers(uin: string, keyword: string): Promise<unknown[]>;
  onError(error: unknown): void;
  timers?: Timers;
}

export interface SearchStore {
  subscribe(listener: () => void): () => void;
  getSnapshot(): SearchState;
  setKeyword(keyword: string): void;
  setPaneOpen(open: boolean): void;
  runNow(): void;
  clear(): void;
  // A keyword typed while no service account was known runs now that one is.
  serviceAccountKnown(): void;
  // Cancels the wait and drops the answers in flight.
  stop(): void;
}

const initialState: SearchState = { keyword: '', results: [], searching: false, searched: false };

const isRecord = (row: unknown): row is CustomerRecord => isFields(row);

export function createSearchStore(options: SearchStoreOptions): SearchStore {
  const timers = options.timers ?? globalThis;
  const listeners = createListeners();
  let state = initialState;
  let paneOpen = false;
  let pending: ReturnType<typeof setTimeout> | null = null;
  // Only the newest query's answer applies.
  let latestRequest = 0;

  const update = (patch: Partial<SearchState>) => {
    state = { ...state, ...patch };
    listeners.notify();
  };
  const cancelPending = () => {
    if (pending !== null) timers.clearTimeout(pending);
    pending = null;
  };
  const schedule = () => {
    cancelPending();
    if (!paneOpen || state.keyword.trim() === '') return;
    pending = timers.setTimeout(() => {
      pending = null;
      run();
    }, searchDelayMs);
  };

  function run() {
    cancelPending();
    const uin = options.serviceUin();
    if (uin === null) return;
    const request = ++latestRequest;
    const keyword = normalizeSearchKeyword(state.keyword);
    if (keyword === '') {
      update({ results: [], searched: false, searching: false });
      return;
    }
    update({ searching: true, searched: true });
    options.searchCustomers(uin, keyword).then(
      (rows) => {
        if (request === latestRequest) update({ results: rows.filter(isRecord), searching: false });
      },
      (error: unknown) => {
        options.onError(error);
        if (request === latestRequest) update({ results: [], searching: false });
      },
    );
  }

  return {
    subscribe: listeners.subscribe,
    getSnapshot: () => state,
    setKeyword(keyword) {
      if (keyword === state.keyword) return;
      update({ keyword });
      schedule();
    },
    setPaneOpen(open) {
      if (open === paneOpen) return;
      paneOpen = open;
      if (open) schedule();
      else cancelPending();
    },
    runNow: run,
    clear() {
      cancelPending();
      latestRequest += 1;
      update(initialState);
    },
    serviceAccountKnown: schedule,
    stop() {
      cancelPending();
      latestRequest += 1;
    },
  };
}
