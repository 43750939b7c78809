// The assistant's views as the root shows them: every prop of the home view, the ask bar, the
// discover bar and the four side panes, derived from the store's state and the root's data.
import { firstOf, idOf } from '../../fields/readers';
import type { InputRef } from 'antd';
import type { RefObject } from 'react';
import type { FollowTodo } from '../../followups/followTodo';
import type { ProfileWorkbenchTarget } from '../../profile/WorkbenchLinks';
import { customerWxId as wxIdOf } from '../../session/customerRecord';
import type {
  CustomerData,
  CustomerError,
  CustomerRecord,
  CustomerStatus,
} from '../../session/customerTypes';
import { askBarShown, assistantViews, memoryButtonLabel } from '../pane/assistantViews';
import { isErpLinked } from '../pane/erpLinked';
import { identityGate } from '../pane/identityGate';
import { customerFollowups } from '../pane/progressItems';
import type { AssistantStore } from '../pane/assistantStore';
import type { AssistantState } from '../pane/assistantState';
import { paneTexts } from '../texts';
import type { AlertPaneProps } from '../views/AlertPane';
import type { AskBarProps } from '../views/AskBar';
import type { AssetsPaneProps } from '../views/AssetsPane';
import type { AssistantHomeProps } from '../views/AssistantHome';
import type { DiscoverBarProps } from '../views/DiscoverBar';
import type { MemoryPaneProps } from '../views/MemoryPane';
import type { ProgressPaneProps } from '../views/ProgressPane';

export type AssistantTool = 'customer' | 'order' | 'ai';

// What the root does for the assistant's buttons.
export interface AssistantRootActions {
  openPane(key: string): void;
  closePane(): void;
  switchTool(tool: AssistantTool): void;
  searchCustomer(): void;
  retryRecognition(): void;
  syncCustomer(): void;
  reloadCustomerData(): void;
  openWorkbench(target: ProfileWorkbenchTarget): void;
  // Opens a web address of an answer or an alert in the desktop's browser.
  openLink(url: string): void;
}

export interface AssistantRootInput {
  state: AssistantState;
  store: AssistantStore;
  authed: boolean;
  tool: AssistantTool;
  paneOpen: boolean;
  session: {
    phase: string;
    customer: CustomerRecord | null;
    reason: string;
    candidateCount: number;
  };
  recognizing: boolean;
  customerData: CustomerData | null;
  customerStatus: CustomerStatus;
  customerLoading: boolean;
  customerError: CustomerError;
  csWxId: string;
  csName: string;
  erpCustomerId: string;
  levelText: string;
  syncing: boolean;
  followups: readonly FollowTodo[];
  draftPhase: string | null;
  editingTurnId: string;
  setEditingTurnId(id: string): void;
  askInputRef: RefObject<InputRef | null>;
  actions: AssistantRootActions;
}

export interface AssistantRootProps {
  briefLoaded: boolean;
  home: AssistantHomeProps;
  askBar: AskBarProps | null;
  discoverBar: DiscoverBarProps | null;
  alertPane: AlertPaneProps;
  memoryPane: MemoryPaneProps;
  progressPane: ProgressPaneProps;
  assetsPane: AssetsPaneProps;
}

function customerName(customer: CustomerRecord | null): string {
  return customer === null ? '' : firstOf(customer, ['remark_name', 'nickname', 'wx_id'], idOf);
}

export function assistantRootProps(input: AssistantRootInput): AssistantRootProps {
  const { state, store, actions, session } = input;
  const customer = session.customer;
  const customerWxId = wxIdOf(customer);
  const linked = isErpLinked({
    brief: state.brief,
    customerData: input.customerData,
    customerLoading: input.customerLoading,
    detailFailed: input.customerStatus.failed.includes('detail'),
  });
  const gate = identityGate({
    phase: session.phase,
    customer,
    recognizing: input.recognizing,
    reason: session.reason,
    candidateCount: session.candidateCount,
  });
  const views = assistantViews(state, linked, input.csWxId);
  const panes = paneTexts.panes;
  const toTool = (tool: AssistantTool) => () => {
    actions.closePane();
    actions.switchTool(tool);
  };
  const name = customerName(customer);

  const askShown = askBarShown({
    authed: input.authed,
    customerTabShown: input.tool === 'customer',
    customerOpen: customerWxId !== '',
    paneOpen: input.paneOpen,
    gateBlocked: gate.blocked,
    customerNetworkFailed: input.customerError === 'network',
    briefLoaded: state.brief !== null,
  });
  const discoverShown =
    input.tool !== 'customer' && customerWxId !== '' && !input.paneOpen && views.shownAlert;

  return {
    briefLoaded: state.brief !== null,
    home: {
      gate,
      customerWxId,
      linked,
      identity: {
        name,
        memoryLabel: memoryButtonLabel(state.notesState),
        workAccountName: input.csName,
        erpCustomerId: input.erpCustomerId,
        tier: views.tier,
        syncing: input.syncing,
        onOpenAssets: () => actions.openPane(panes.assets),
        onOpenMemory: () => actions.openPane(panes.memory),
        onOpenProgress: () => actions.openPane(panes.progress),
        onSync: actions.syncCustomer,
      },
      briefLoading: state.briefLoading,
      briefError: state.briefError,
      alerts: views.alerts,
      trend: views.trend,
      coverage: views.coverage,
      consult: {
        turns: state.turns,
        streaming: state.streaming,
        editingTurnId: input.editingTurnId,
        onEditTurn: input.setEditingTurnId,
        onAsk: store.sendAsk,
        onNoteAction: (action, id, text) => store.mutateNote(action, id, { text }),
        onOpenLink: actions.openLink,
      },
      onRetryBrief: store.retryBrief,
      onOpenAlert: store.openAlert,
      onSearchCustomer: actions.searchCustomer,
      onRetryRecognition: actions.retryRecognition,
    },
    askBar: askShown
      ? {
          scopeText: views.coverage.scopeText,
          onOpenScope: () => actions.openPane(panes.assets),
          composer: {
            value: state.askInput,
            streaming: state.streaming,
            inputRef: input.askInputRef,
            onChange: store.setAskInput,
            onSend: store.sendAsk,
            onStop: store.stopAsk,
          },
        }
      : null,
    discoverBar:
      discoverShown && views.shownAlert
        ? { alert: views.shownAlert, customerName: name, onOpen: store.openAlert }
        : null,
    alertPane: {
      alert: views.shownAlert,
      trend: views.trend,
      tier: views.tier,
      onContinueAsk: store.continueAsk,
      onOpenOrders: toTool('order'),
      onOpenLink: actions.openLink,
    },
    memoryPane: {
      notes: state.notesState,
      onAction: (action, id, text) => store.mutateNote(action, id, { text }),
      onRestore: store.restoreNote,
      onCreate: store.createManualNote,
      onContinueAsk: () => store.continueAsk(),
    },
    progressPane: {
      linked,
      draftPhase: input.draftPhase,
      followups: customerFollowups(input.followups, customerWxId),
      conversations: state.conversations,
      onOpenPurchase: toTool('ai'),
      onOpenOrders: toTool('order'),
      onContinueAsk: store.continueAsk,
    },
    assetsPane: {
      linked,
      coverage: views.coverage,
      customer,
      customerData: input.customerData,
      customerStatus: input.customerStatus,
      levelText: input.levelText,
      onRetry: actions.reloadCustomerData,
      onOpenWorkbench: actions.openWorkbench,
      onContinueAsk: () => store.continueAsk(),
    },
  };
}
