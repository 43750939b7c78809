// A follow-up that points at an order of the customer on screen: the notice for a moment, then
// the order's card outlined where it is, or rebuilt from the local follow record.
import { idOf, type Fields } from '../../fields/readers';
import type { FollowRecord } from '../../follow/followRecord';
import type { FollowLocate } from '../../followups/followRuntime';
import { locateTexts } from '../texts';
import type { ChatCore } from './chatCore';
import { textMessage } from './chatState';

export const locateNoticeMs = 6000;
export const locateDelayMs = 400;

export function createLocateFlow(core: ChatCore) {
  const { deps, inner } = core;
  let shown = 0;

  // An order card rebuilt from the local follow record, for a follow-up that points at it.
  function restoreOrderCard(record: FollowRecord) {
    const stamp = core.stamp();
    const inputs: Fields = {
      orderNo: record.orderNo,
      payMoneyYuan: record.amountYuan,
      customerName: record.customerName,
      xcxCode: record.qrCode,
      payType: record.payType,
      needPay: false,
      needAudit: record.needAudit,
      orderType: record.orderType,
      orderId: record.orderId,
      wxid: (inner.context.service.wxId ?? '').trim(),
      shipText: record.shipText,
      toolbarMode: true,
    };
    core.updateMessages((messages) => [
      ...messages,
      textMessage(`follow-restore-note-${stamp}`, 'ai', locateTexts.restored(record.orderNo)),
      { key: `follow-restore-${stamp}`, role: 'tool', content: { kind: 'orderSuccess', inputs } },
    ]);
  }

  // `findCard` outlines the order's card when the view shows it. Nothing of the request reaches
  // another customer's chat, and a record of another customer is never shown here.
  function showLocate(locate: FollowLocate, findCard: (orderNo: string) => boolean) {
    const mine = ++shown;
    core.set({ locateNotice: locateTexts.notice(locate.customerName) });
    deps.timers.setTimeout(() => {
      if (mine === shown) core.set({ locateNotice: null });
    }, locateNoticeMs);
    // The wait is the chat's work: another customer shown meanwhile keeps the chat to finish it.
    void core.track(
      new Promise<void>((done) =>
        deps.timers.setTimeout(() => {
          try {
            locateCard(locate, findCard);
          } finally {
            done();
          }
        }, locateDelayMs),
      ),
    );
  }

  // A card the chat holds is not rebuilt, though it is not on the page while the chat is hidden.
  function locateCard(locate: FollowLocate, findCard: (orderNo: string) => boolean) {
    if (findCard(locate.orderNo) || holdsCard(locate.orderNo)) return;
    const record = inner.follow.store?.getByOrderNo(locate.orderNo);
    const customerWxId = inner.context.customerWxId;
    if (record && (record.customerWxId === '' || record.customerWxId === customerWxId))
      restoreOrderCard(record);
    else deps.notify('info', locateTexts.notFound);
  }

  const holdsCard = (orderNo: string) =>
    core
      .get()
      .messages.some(
        (message) =>
          message.content.kind === 'orderSuccess' &&
          idOf(message.content.inputs.orderNo) === orderNo,
      );

  return { restoreOrderCard, showLocate };
}
