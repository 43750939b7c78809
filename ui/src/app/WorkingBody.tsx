import type { OrderCard } from '../api/orderRows';
import { textOf } from '../fields/readers';
import { OrdersPane } from '../orders/OrdersPane';
import { ProfileSummary } from '../profile/ProfileSummary';
import type { ProfileSectionKey } from '../profile/texts';
import type { ProfileWorkbenchTarget } from '../profile/WorkbenchLinks';
import type { CustomerData, CustomerRecord, CustomerStatus } from '../session/customerTypes';
import type { BodyView, SessionPhase } from './bodyRouting';
import { ComingView } from './ComingView';
import { LoadingView } from './LoadingView';
import { StateView } from './StateView';
import type { ToolKey } from './tools';

export interface WorkingBodyProps {
  tool: ToolKey;
  view: BodyView;
  phase: SessionPhase;
  customer: CustomerRecord | null;
  customerData: CustomerData | null;
  customerStatus: CustomerStatus;
  levelText: string;
  erpCustomerId: string;
  syncing: boolean;
  onSearch(): void;
  onRetryRecognition(): void;
  onReloadCustomerData(): void;
  onSync(): void;
  onOpenWorkbench(target: ProfileWorkbenchTarget): void;
  onOpenSection(key: ProfileSectionKey): void;
  onOpenOrder(card: OrderCard): void;
  onAuthError(error: unknown): void;
}

// The body of the current tool. Until the assistants come, the customer tool shows the bound
// customer's profile cards and the purchase tool a placeholder.
export function WorkingBody(props: WorkingBodyProps) {
  const { view, customer } = props;
  const retry =
    view.retry === 'customerData' ? props.onReloadCustomerData : props.onRetryRecognition;
  switch (view.kind) {
    case 'loading':
      return <LoadingView />;
    case 'gate':
      // The customer assistant's identity gate: a group chat, a run under way, or several matches.
      if (props.phase === 'group') return <StateView kind="group" />;
      if (props.phase === 'recognizing') return <LoadingView />;
      return (
        <StateView
          kind="notRecognised"
          onAction={props.onSearch}
          onRetry={props.onRetryRecognition}
        />
      );
    case 'tool':
      if (props.tool === 'ai') return <ComingView />;
      if (props.tool === 'order') {
        return (
          <OrdersPane
            context={{
              erpCustomerId: props.erpCustomerId,
              wxid: textOf(customer?.wx_id),
              unionId: textOf(customer?.union_id),
            }}
            onAuthError={props.onAuthError}
            onOpenWorkbench={props.onOpenWorkbench}
            onOpenDetail={props.onOpenOrder}
          />
        );
      }
      if (customer === null) return <StateView kind="noCustomer" onAction={props.onSearch} />;
      return (
        <ProfileSummary
          customer={customer}
          data={props.customerData ?? {}}
          status={props.customerStatus}
          levelText={props.levelText}
          onRetry={props.onReloadCustomerData}
          onOpenWorkbench={props.onOpenWorkbench}
          onOpenSection={props.onOpenSection}
        />
      );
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
