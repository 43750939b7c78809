// The result cards of orders submitted in the purchase chat, kept page-wide: the chat is made anew
// when the sidebar is collapsed and expanded, and a submitted order's card stays until the operator
// moves on. One customer at a time; nothing kept shows under another customer.
import type { PurchaseMessage } from './chatState';
import type { ChatOwner } from './records';

const sameOwner = (a: ChatOwner, b: ChatOwner) =>
  a.serviceWxId === b.serviceWxId && a.customerWxId === b.customerWxId;

export function createResultKeeper() {
  let kept: { owner: ChatOwner; messages: PurchaseMessage[] } | null = null;
  return {
    add(owner: ChatOwner, messages: PurchaseMessage[]) {
      const before = kept && sameOwner(kept.owner, owner) ? kept.messages : [];
      kept = { owner, messages: [...before, ...messages] };
    },
    resultsOf(owner: ChatOwner): PurchaseMessage[] {
      return kept && sameOwner(kept.owner, owner) ? kept.messages : [];
    },
    forget() {
      kept = null;
    },
  };
}

export type ResultKeeper = ReturnType<typeof createResultKeeper>;

// The page's keeper, which outlives every chat mounted on it.
export const pageResults = createResultKeeper();
