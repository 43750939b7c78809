import { useCallback, useSyncExternalStore } from 'react';
import { getFollowRuntime, subscribeFollowRuntime, type FollowRuntime } from './followRuntime';

// The follow-up runtime for a view that hands it to the order success cards: re-renders on every
// runtime update and on every change of its follow store.
export function useFollowRuntime(): FollowRuntime {
  const runtime = useSyncExternalStore(subscribeFollowRuntime, getFollowRuntime);
  const store = runtime.store;
  const subscribeStore = useCallback(
    (listener: () => void) => (store ? store.subscribe(() => listener()) : () => {}),
    [store],
  );
  useSyncExternalStore(subscribeStore, () => store?.getList() ?? null);
  return runtime;
}
