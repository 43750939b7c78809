import type { OrderCard } from '../api/orderRows';
import { idOf } from '../fields/readers';
import { OrdersPane } from '../orders/OrdersPane';
import { AssistantHome, type AssistantHomeProps } from '../assistant/views/AssistantHome';
import type { ProfileWorkbenchTarget } from '../profile/WorkbenchLinks';
import {
  PurchaseAgentPanel,
  type PurchaseAgentPanelProps,
} from '../purchase/chat/PurchaseAgentPanel';
import type { CustomerRecord } from '../session/customerTypes';
import type { BodyView } from './bodyRouting';
import { ComingView } from './ComingView';
import { LoadingView } from './LoadingView';
import { StateView } from './StateView';
import type { ToolKey } from './tools';

export interface WorkingBodyProps {
  tool: ToolKey;
  view: BodyView;
  customer: CustomerRecord | null;
  // The customer assistant, in its gate form or with the open customer's brief.
  assistant: AssistantHomeProps;
  erpCustomerId: string;
  syncing: boolean;
  onSearch(): void;
  onRetryRecognition(): void;
  onReloadCustomerData(): void;
  onSync(): void;
  onOpenWorkbench(target: ProfileWorkbenchTarget): void;
  onOpenOrder(card: OrderCard): void;
  onAuthError(error: unknown): void;
  // What the purchase assistant takes from the root besides the customer.
  purchase: Omit<PurchaseAgentPanelProps, 'customer' | 'erpCustomerId'>;
}

// The body of the current tool.
export function WorkingBody(props: WorkingBodyProps) {
  const { view, customer } = props;
  const retry =
    view.retry === 'customerData' ? props.onReloadCustomerData : props.onRetryRecognition;
  switch (view.kind) {
    case 'loading':
      return <LoadingView />;
    case 'gate':
      return <AssistantHome {...props.assistant} />;
    case 'tool':
      if (props.tool === 'ai') {
        // The chat needs the customer's ERP id; without one the tool has nothing to show yet.
        if (!props.erpCustomerId) return <ComingView />;
        return (
          <PurchaseAgentPanel
            {...props.purchase}
            customer={customer}
            erpCustomerId={props.erpCustomerId}
          />
        );
      }
      if (props.tool === 'order') {
        return (
          <OrdersPane
            context={{
              erpCustomerId: props.erpCustomerId,
              wxid: idOf(customer?.wx_id),
              unionId: idOf(customer?.union_id),
            }}
            onAuthError={props.onAuthError}
            onOpenWorkbench={props.onOpenWorkbench}
            onOpenDetail={props.onOpenOrder}
          />
        );
      }
      return <AssistantHome {...props.assistant} />;
    case 'notSynced':
      return <StateView kind="notSynced" onAction={props.onSync} syncing={props.syncing} />;
    case 'group':
      return <StateView kind="group" />;
    case 'notRecognised':
      return <StateView kind="notRecognised" onAction={props.onSearch} onRetry={retry} />;
    case 'noCustomer':
      return <StateView kind="noCustomer" onAction={props.onSearch} />;
    case 'detailFailed':
    case 'offline':
      return <StateView kind={view.kind} onAction={retry} />;
  }
}
