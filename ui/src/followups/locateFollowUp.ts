import type { CustomerRecord } from '../session/customerTypes';
import type { FollowLocate } from './followRuntime';
import type { FollowTodo } from './followTodo';

export interface LocateDeps {
  now: () => number;
  closePane: () => void;
  boundWxId: () => string;
  pinCustomer: (record: CustomerRecord) => void;
  showPurchaseAssistant: () => void;
  // Hands the request to whoever shows the order (the purchase chat follows the runtime record).
  publish: (locate: FollowLocate) => void;
}

// From a follow-up item to its order: the item's customer on screen, the purchase assistant
// open, and a locate request naming the order.
export function locateFollowUp(item: FollowTodo, deps: LocateDeps): FollowLocate {
  deps.closePane();
  const switched = item.customerWxId !== '' && item.customerWxId !== deps.boundWxId();
  if (switched) {
    deps.pinCustomer({
      wx_id: item.customerWxId,
      remark_name: item.customerName,
      nickname: item.customerName,
    });
  }
  deps.showPurchaseAssistant();
  const locate = {
    orderNo: item.orderNo || item.bizKey,
    customerName: item.customerName,
    customerWxId: switched ? item.customerWxId : deps.boundWxId(),
    switched,
    ts: deps.now(),
  };
  deps.publish(locate);
  return locate;
}
