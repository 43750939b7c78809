import { textOf } from '../../fields/readers';
import { CustomerPurchaseChat, type CustomerPurchaseChatProps } from './CustomerPurchaseChat';

export type PurchaseAgentPanelProps = CustomerPurchaseChatProps;

// The "ai" tool: one purchase chat per customer. A customer change (the service account, the
// customer's chat id or ERP id) disposes the chat with all its work and makes a new one, so that
// nothing of one customer ever reaches another's chat.
export function PurchaseAgentPanel(props: PurchaseAgentPanelProps) {
  const { service } = props;
  const key = [
    service.wxId ?? '',
    service.wxUin ?? service.wx_uin ?? '',
    textOf(props.customer?.wx_id),
    props.erpCustomerId,
  ].join('\n');
  return <CustomerPurchaseChat key={key} {...props} />;
}
