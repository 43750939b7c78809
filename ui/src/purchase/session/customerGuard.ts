// The customer a piece of asynchronous work started for. Work takes a ticket when it starts and
// checks it after every await: a customer change since then leaves the chat on screen alone, and
// the work may only touch the stored records of the customer it started for.
import type { ChatContext } from './chatState';
import type { ChatOwner } from './records';

export interface CustomerTicket {
  readonly epoch: number;
  readonly context: ChatContext;
  readonly owner: ChatOwner;
}

export const ownerOf = (context: ChatContext): ChatOwner => ({
  serviceWxId: (context.service.wxId ?? '').trim(),
  customerWxId: context.customerWxId,
});

export function createCustomerGuard() {
  let epoch = 0;
  return {
    // Another customer is shown (or the chat is gone): every ticket taken before is stale.
    change() {
      epoch += 1;
    },
    ticket(context: ChatContext): CustomerTicket {
      return { epoch, context, owner: ownerOf(context) };
    },
    holds(ticket: CustomerTicket): boolean {
      return ticket.epoch === epoch;
    },
  };
}

export type CustomerGuard = ReturnType<typeof createCustomerGuard>;
