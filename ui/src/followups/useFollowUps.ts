import { useEffect, useState, useSyncExternalStore } from 'react';
import type { CustomerRecord } from '../session/customerTypes';
import { createFollowDesk, type FollowDesk } from './followDesk';
import { setFollowRuntime } from './followRuntime';
import { locateFollowUp } from './locateFollowUp';
import type { TodoListPaneProps } from './TodoListPane';

export interface FollowUpsInput {
  serviceWxId: string;
  loggedIn: boolean;
  boundWxId: string;
  closePane: () => void;
  pinCustomer: (record: CustomerRecord) => void;
  showPurchaseAssistant: () => void;
}

// The root's follow-up desk: running for the bound service account while logged in, with the
// list pane's props and the header's count.
export function useFollowUps(
  input: FollowUpsInput,
  createDesk: () => FollowDesk = createFollowDesk,
) {
  const [desk] = useState(createDesk);
  const { serviceWxId, loggedIn } = input;
  useEffect(() => {
    desk.setAccount(serviceWxId, loggedIn);
    return () => {
      desk.setAccount('', false);
      // A locate request does not outlive the login or account it was made under.
      setFollowRuntime({ locate: undefined });
    };
  }, [desk, serviceWxId, loggedIn]);
  const snapshot = useSyncExternalStore(desk.subscribe, desk.getSnapshot);
  const { todos } = snapshot;
  const pane: TodoListPaneProps = {
    items: todos.items,
    loaded: todos.loaded,
    loading: todos.loading,
    error: todos.error,
    onRefresh: () => void desk.refreshTodos(),
    onRetry: desk.retryTodos,
    onLocate: (item) =>
      locateFollowUp(item, {
        now: Date.now,
        closePane: input.closePane,
        boundWxId: () => input.boundWxId,
        pinCustomer: input.pinCustomer,
        showPurchaseAssistant: input.showPurchaseAssistant,
        publish: (locate) => setFollowRuntime({ locate }),
      }),
  };
  // The order success cards read the account's records, items and mark routine page-wide.
  useEffect(() => {
    setFollowRuntime({
      store: snapshot.store,
      todos: todos.items,
      todosLoaded: todos.loaded,
      mark: desk.mark,
      refreshTodos: desk.refreshTodos,
    });
  }, [desk, snapshot.store, todos.items, todos.loaded]);
  return { count: todos.count, pane };
}
