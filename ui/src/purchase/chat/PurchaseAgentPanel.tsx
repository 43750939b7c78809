import { idOf } from '../../fields/readers';
import { CustomerPurchaseChat, type CustomerPurchaseChatProps } from './CustomerPurchaseChat';

export type PurchaseAgentPanelProps = CustomerPurchaseChatProps;

// The "ai" tool: a view per customer. A customer change (the service account, the customer's chat
// id or ERP id) ends the view of one customer's chat and begins the other's, so that nothing of
// one customer ever reaches another's screen, while each chat's work runs on in its own chat.
export function PurchaseAgentPanel(props: PurchaseAgentPanelProps) {
  const { service } = props;
  const key = [
    service.wxId ?? '',
    service.wxUin ?? service.wx_uin ?? '',
    idOf(props.customer?.wx_id),
    props.erpCustomerId,
  ].join('\n');
  return <CustomerPurchaseChat key={key} {...props} />;
}
