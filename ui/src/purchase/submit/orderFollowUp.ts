// What an order made from the card owes once made, done once by whichever chat learns of it first
// (its answer, or the session's state or history): its place in the follow-ups, a refresh of the
// todos, and a mark on the order its session was a replenishment of.
import { firstGiven, type Fields } from '../../fields/readers';
import { buildMarkRequest, type MarkParams } from '../../followups/followRequests';
import type { ChatCore } from '../session/chatCore';
import type { ChatContext } from '../session/chatState';
import type { FollowUpDue } from '../session/orderRecords';
import { customerDisplayName } from '../session/records';
import { orderRefOf, orderSuccessInputs, payMoneyYuanOf } from './submitResult';

// What an order's result shows, with the chat's customer and service account filling what it
// leaves out, and where the card it was sent from said it ships to.
export function chatOrderInputs(
  context: ChatContext,
  result: Fields,
  answer: unknown,
  shipText = '',
) {
  return orderSuccessInputs(result, answer, {
    customerName: customerDisplayName(context.customer),
    wxid: (context.service.wxId ?? '').trim(),
    shipText,
  });
}

// Where a card says its order ships to.
export const shipTextOf = (card: Fields | null) =>
  typeof card?.address_display === 'string' ? card.address_display : '';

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

// An order whose number is known joins the follow-ups, and the todos are read again.
function followOrder(core: ChatCore, due: FollowUpDue, result: Fields, answer: unknown) {
  const ref = orderRefOf(result, answer);
  const { store, refreshTodos } = core.inner.follow;
  if (!ref) return;
  const context = core.inner.context;
  const inputs = chatOrderInputs(context, result, answer, due.shipText);
  const needAudit = inputs.needAudit === true;
  store?.upsertFromSubmit({
    orderNo: ref,
    orderId: inputs.orderId,
    kind: 'order',
    customerWxId: context.customerWxId,
    customerName: inputs.customerName,
    amountYuan: payMoneyYuanOf(result),
    payType: inputs.payType,
    orderType: inputs.orderType,
    needAudit,
    auditStatus: needAudit ? 'pending' : 'none',
    shipText: due.shipText,
    qrCode: typeof inputs.xcxCode === 'string' ? inputs.xcxCode : '',
  });
  if (!refreshTodos) return;
  try {
    void Promise.resolve(refreshTodos({ silent: true, force: true })).catch(() => undefined);
  } catch {
    // A todo refresh never stops the order's follow-up.
  }
}

// The mark's failure is ignored, and the replenishment forgotten. The order's number is the
// result's, else the answer's (or the session's state, read in its place).
export function followUpOrder(
  core: ChatCore,
  sessionId: string,
  due: FollowUpDue,
  result: Fields | null,
  answer: unknown = {},
) {
  followOrder(core, due, result ?? {}, answer);
  const { mark } = core.inner.follow;
  const params = sourceMark(due, result);
  if (!params || !mark) return;
  void mark(params).catch(() => false);
  if (core.get().replenishSource?.sid === sessionId) core.set({ replenishSource: null });
}
