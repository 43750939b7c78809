// The page's purchase chats, one per customer of the operator's service account. A chat lives as
// long as its customer's work, not its view: while it is shown, while any of its work is out or
// changed what its view did not show yet, while its screen holds what its stored session cannot
// bring back (a card or uploader only the stream brought, a draft's opening line, text or pictures
// not yet sent), and while it is the one shown last (the sidebar collapsed and expanded shows it as
// it was). Switching chats must never lose a result. Any other is dropped, as a restore of its
// stored session makes it anew when its customer is shown next; a hidden chat polls nothing, so the
// kept ones cost only memory. Another service account, or the login ending, drops them all.
export interface KeptChat {
  // Nothing of it out, nothing changed out of the operator's view, and nothing on its screen that
  // its stored session cannot bring back.
  idle(): boolean;
  onIdle(listener: () => void): void;
  dispose(): void;
}

export function createChatSet<Chat extends KeptChat>() {
  let account: string | null = null;
  let last: string | null = null;
  const chats = new Map<string, { chat: Chat; views: number }>();

  function dropIfUnused(customer: string) {
    const entry = chats.get(customer);
    if (!entry || entry.views > 0 || customer === last || !entry.chat.idle()) return;
    chats.delete(customer);
    entry.chat.dispose();
  }

  function clear() {
    const dropped = [...chats.values()];
    chats.clear();
    last = null;
    dropped.forEach((entry) => entry.chat.dispose());
  }

  return {
    // A view of the customer's chat begins; the chat is made when there is none.
    attach(owner: { account: string; customer: string }, make: () => Chat): Chat {
      if (owner.account !== account) {
        clear();
        account = owner.account;
      }
      const { customer } = owner;
      let entry = chats.get(customer);
      if (!entry) {
        const made = { chat: make(), views: 0 };
        made.chat.onIdle(() => {
          if (chats.get(customer) === made) dropIfUnused(customer);
        });
        chats.set(customer, made);
        entry = made;
      }
      entry.views += 1;
      const before = last;
      last = customer;
      if (before !== null && before !== customer) dropIfUnused(before);
      return entry.chat;
    },
    // The view of the chat ended.
    detach(customer: string, chat: Chat) {
      const entry = chats.get(customer);
      if (entry?.chat !== chat) return;
      entry.views -= 1;
      dropIfUnused(customer);
    },
    clear,
  };
}

export type ChatSet<Chat extends KeptChat> = ReturnType<typeof createChatSet<Chat>>;
