// The result cards of orders submitted in the purchase chat, kept page-wide per customer: a chat
// is made anew each time its customer is shown (the sidebar collapsed and expanded), and a
// submitted order's card stays until the operator moves on to another customer. A submission
// answered after its chat is gone lands here too, and shows when its customer's chat is next made.
import type { PurchaseMessage } from './chatState';
import type { ChatOwner } from './records';

const keyOf = (owner: ChatOwner) => `${owner.serviceWxId}\n${owner.customerWxId}`;

export function createResultKeeper() {
  const kept = new Map<string, PurchaseMessage[]>();
  return {
    add(owner: ChatOwner, messages: PurchaseMessage[]) {
      kept.set(keyOf(owner), [...(kept.get(keyOf(owner)) ?? []), ...messages]);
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
