// The page's purchase chats, one per customer of the operator's service account. A chat lives as
// long as its customer's work, not its view. The chats of the last few customers shown are kept
// whatever they hold, so that a look at another customer and back (or the sidebar collapsed and
// expanded) finds the chat as it was, by construction rather than by what a chat reckons it holds.
// Beyond them a chat is kept while it is shown, while any of its work is out or changed what its
// view did not show yet, and while its screen holds what its stored session cannot bring back;
// any other is dropped, as a restore of its stored session makes it anew when its customer is
// shown next. A hidden chat polls nothing, so the kept ones cost only memory. Another service
// account, or the login ending, drops them all.
export interface KeptChat {
  // Nothing of it out, nothing changed out of the operator's view, and nothing on its screen that
  // its stored session cannot bring back.
  idle(): boolean;
  onIdle(listener: () => void): void;
  dispose(): void;
}

// How many of the customers shown last keep their chats whatever they hold.
export const keptShownCustomers = 3;

export function createChatSet<Chat extends KeptChat>() {
  let account: string | null = null;
  // The customers shown last, the latest first.
  let recent: string[] = [];
  const chats = new Map<string, { chat: Chat; views: number }>();

  function dropIfUnused(customer: string) {
    const entry = chats.get(customer);
    if (!entry || entry.views > 0 || recent.includes(customer) || !entry.chat.idle()) return;
    chats.delete(customer);
    entry.chat.dispose();
  }

  function clear() {
    const dropped = [...chats.values()];
    chats.clear();
    recent = [];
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
      recent = [customer, ...recent.filter((each) => each !== customer)];
      recent.splice(keptShownCustomers).forEach(dropIfUnused);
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
