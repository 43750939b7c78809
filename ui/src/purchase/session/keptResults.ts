// The result cards of orders submitted in the purchase chat, kept page-wide per customer: a chat
// is made anew each time its customer is shown (the sidebar collapsed and expanded), and a
// submitted order's card stays until the operator moves on to another customer. A submission
// answered after its chat is gone lands here too, and shows when its customer's chat is next made.
import type { PurchaseMessage } from './chatState';
import type { ChatOwner } from './records';

const keyOf = (owner: ChatOwner) => `${owner.serviceWxId}\n${owner.customerWxId}`;

// Results that came for a customer, with the session they closed, if any.
export type ResultWatcher = (messages: PurchaseMessage[], closedSession: string | null) => void;

export function createResultKeeper() {
  const kept = new Map<string, PurchaseMessage[]>();
  const watchers = new Map<string, Set<ResultWatcher>>();
  return {
    add(owner: ChatOwner, messages: PurchaseMessage[], closedSession: string | null = null) {
      kept.set(keyOf(owner), [...(kept.get(keyOf(owner)) ?? []), ...messages]);
      watchers.get(keyOf(owner))?.forEach((watcher) => watcher(messages, closedSession));
    },
    // The chat shown for a customer hears of results an earlier chat of theirs got after it was
    // made (a submission sent before the sidebar collapsed, answered after it expanded).
    watch(owner: ChatOwner, watcher: ResultWatcher): () => void {
      const key = keyOf(owner);
      const set = watchers.get(key) ?? new Set<ResultWatcher>();
      watchers.set(key, set);
      set.add(watcher);
      return () => {
        set.delete(watcher);
        if (set.size === 0 && watchers.get(key) === set) watchers.delete(key);
      };
    },
    resultsOf(owner: ChatOwner): PurchaseMessage[] {
      return kept.get(keyOf(owner)) ?? [];
    },
    forget(owner: ChatOwner) {
      kept.delete(keyOf(owner));
    },
    clear() {
      kept.clear();
    },
    // The operator moved on to this customer: the others' results are done with.
    keepOnly(owner: ChatOwner) {
      for (const key of [...kept.keys()]) if (key !== keyOf(owner)) kept.delete(key);
    },
  };
}

export type ResultKeeper = ReturnType<typeof createResultKeeper>;

// The page's keeper, which outlives every chat mounted on it.
export const pageResults = createResultKeeper();
