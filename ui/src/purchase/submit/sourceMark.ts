// The mark an order made from the card leaves on the order its session was a replenishment of: a
// rejected order made again (type 700) is handled; any other source no longer waits for its
// supplementary order.
import { firstGiven, type Fields } from '../../fields/readers';
import { buildMarkRequest, type MarkParams } from '../../followups/followRequests';
import type { ChatCore } from '../session/chatCore';
import type { FollowUpDue } from '../session/orderRecords';

// The source is the one the order's result names; with no result at hand (the order read as made
// from the session's state), the one the session copied.
function sourceMark(due: FollowUpDue, result: Fields | null): MarkParams | null {
  const named = result
    ? firstGiven(result, ['replenish_source_order_no', 'replenishSourceOrderNo'], {
        blankCounts: true,
      })
    : due.copied?.orderNo;
  const orderNo = typeof named === 'string' ? named.trim() : '';
  if (!orderNo) return null;
  const copied = due.copied;
  return copied?.orderNo === orderNo && copied.targetOrderType === 700
    ? buildMarkRequest({ action: 'add', orderNo, bizType: 1, markType: 5 })
    : buildMarkRequest({ action: 'remove', orderNo, markType: 2 });
}

// Sent with the chat's mark function (its failure ignored), and the replenishment forgotten.
export function sendSourceMark(
  core: ChatCore,
  sessionId: string,
  due: FollowUpDue,
  result: Fields | null,
) {
  const { mark } = core.inner.follow;
  const params = sourceMark(due, result);
  if (!params || !mark) return;
  void mark(params).catch(() => false);
  if (core.get().replenishSource?.sid === sessionId) core.set({ replenishSource: null });
}
