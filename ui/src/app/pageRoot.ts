// The page's stores joined into one root: the page session (shell, login, host view, upgrade),
// the customer session, the search, the root's own state and the operator's page-wide actions.
// Plain TypeScript; the view root reads the stores and calls the actions.
import { searchCustomers, syncCustomer } from '../api/customerApi';
import { sellerWxUin } from '../api/sellerAccounts';
import { readMockSwitches, startMockHost } from '../mock';
import { createSearchStore, type SearchStore } from '../search/searchStore';
import { searchTexts } from '../search/texts';
import { purchaseChats, resetPurchaseChats } from '../purchase/chat/pageChats';
import type { CustomerSession } from '../session/customerSession';
import { customerWxId } from '../session/customerRecord';
import type { CustomerRecord } from '../session/customerTypes';
import type { PageSession } from '../session/pageSession';
import { startWorkbench } from '../session/workbench';
import type { PaneNavigation } from '../panes/paneNavigation';
import type { ToolKey } from './tools';
import { createRootStore, type RootStore } from './rootStore';
import { requestCollapsed } from './setCollapsed';
import { syncBoundCustomer } from './syncCustomer';
import { createUpgradeRequests, type Notice, type UpgradeRequests } from './upgradeRequests';
import { openWorkbench, type WorkbenchTarget } from './workbenchAddress';
import {
  getFollowRuntime,
  setFollowRuntime,
  subscribeFollowRuntime,
} from '../followups/followRuntime';
import { erpCustomerIdOf } from './bodyRouting';

// What the root does to the pane and the body's place.
export type PaneControl = Pick<
  PaneNavigation<ToolKey>,
  'closePaneNow' | 'returnFromPane' | 'resetForCustomer'
>;

export interface PageRootOptions {
  window: Window;
  panes: PaneControl;
  notify(notice: Notice): void;
}

export interface PageRoot {
  readonly page: PageSession;
  readonly customer: CustomerSession;
  readonly search: SearchStore;
  readonly root: RootStore;
  readonly upgrades: UpgradeRequests;
  handleAuthError(error: unknown): void;
  openWorkbench(target: WorkbenchTarget): void;
  syncCustomer(): void;
  setCollapsed(collapsed: boolean): void;
  // The keyword is the search's, when the customer was picked from its results.
  pinCustomer(customer: CustomerRecord, keyword?: string): void;
  stop(): void;
}

export function createPageRoot(options: PageRootOptions): PageRoot {
  const { window, panes } = options;
  const root = createRootStore(window.innerHeight);
  const search: SearchStore = createSearchStore({
    serviceUin: () => {
      const account = workbench.customer.getSnapshot().serviceAccount;
      return account === null ? null : sellerWxUin(account);
    },
    searchCustomers,
    onError: (error) => workbench.page.handleAuthError(error),
  });
  const mockSwitches = readMockSwitches(window.location);
  const workbench = startWorkbench(window, {
    measureRecognition: !mockSwitches.enabled,
    closePaneNow: () => panes.closePaneNow(),
    returnFromPane: () => panes.returnFromPane(),
    // The session's reset leaves the pane, the search, the account sheet and the page's purchase
    // chats to the root.
    onPageReset() {
      panes.closePaneNow();
      search.clear();
      root.setSheetOpen(false);
      resetPurchaseChats();
      setFollowRuntime({ locate: undefined });
    },
  });
  const { page, customer } = workbench;
  const handleAuthError = (error: unknown) => {
    page.handleAuthError(error);
  };
  const upgrades = createUpgradeRequests({
    bridge: () => page.bridge,
    notify: options.notify,
    initial: page.upgrade,
  });
  const unfollowUpgrade = page.subscribe(() => upgrades.observe(page.upgrade));
  // A locate request whose customer has no ERP record has no chat to take it; it ends rather than
  // showing when a sync much later brings the chat.
  const endLocateWithoutChat = () => {
    const locate = getFollowRuntime().locate;
    const { session, customerData } = customer.getSnapshot();
    if (
      locate !== undefined &&
      locate.customerWxId === customerWxId(session.customer) &&
      customerData?.detail !== undefined &&
      erpCustomerIdOf(customerData) === ''
    )
      setFollowRuntime({ locate: undefined });
  };
  const unfollowLocate = subscribeFollowRuntime(endLocateWithoutChat);
  let searchAccount = customer.getSnapshot().serviceWxId;
  // The purchase chats' work (a turn, a submission, a text queued for the agent) is the account's:
  // another account bound ends it, even while no chat is shown. A passing unbound state does not.
  let chatsAccount = searchAccount;
  let searchAccountKnown = customer.getSnapshot().serviceAccount !== null;
  // A customer chosen by hand (a pin) keeps the body's place; any other change starts at the top.
  const unfollowCustomer = customer.subscribe(() => {
    const { session, serviceWxId, serviceAccount } = customer.getSnapshot();
    // What was searched under one account, or is still being searched, is never offered under
    // another.
    if (serviceWxId !== searchAccount) {
      searchAccount = serviceWxId;
      search.clear();
    }
    if (serviceWxId && serviceWxId !== chatsAccount) {
      if (chatsAccount) purchaseChats.clear();
      chatsAccount = serviceWxId;
    }
    if (serviceAccount !== null && !searchAccountKnown) search.serviceAccountKnown();
    searchAccountKnown = serviceAccount !== null;
    const wxId = customerWxId(session.customer);
    root.noteBoundCustomer(wxId, () => {
      panes.resetForCustomer({ keepPlace: session.pinned });
      // A locate request not taken by its customer's chat ends here, never to show much later.
      if (getFollowRuntime().locate?.customerWxId !== wxId) setFollowRuntime({ locate: undefined });
    });
    endLocateWithoutChat();
  });
  const mock = startMockHost(window, mockSwitches);

  const boundIds = () => {
    const snapshot = customer.getSnapshot();
    return {
      wxId: customerWxId(snapshot.session.customer),
      wxUin: snapshot.serviceAccount === null ? '' : sellerWxUin(snapshot.serviceAccount),
    };
  };

  return {
    page,
    customer,
    search,
    root,
    upgrades,
    handleAuthError,
    openWorkbench(target) {
      openWorkbench(
        (url, to) => page.openExternal(url, to),
        page.hostView.backendOrigin,
        boundIds(),
        target,
      );
    },
    syncCustomer() {
      const snapshot = customer.getSnapshot();
      void syncBoundCustomer({
        serviceWxUin:
          snapshot.serviceAccount === null ? null : sellerWxUin(snapshot.serviceAccount),
        customer: snapshot.session.customer,
        syncing: root.getState().syncing,
        setSyncing: root.setSyncing,
        sync: syncCustomer,
        // The operator may have moved on to another chat and its customer while the sync ran.
        identifyAgain: (wxid) => {
          const { session, lastRecognition } = customer.getSnapshot();
          if (customerWxId(session.customer) === wxid) {
            customer.identifyByWxid(wxid, lastRecognition.seq);
          }
        },
        handleAuthError,
        notify: options.notify,
      });
    },
    setCollapsed(collapsed) {
      requestCollapsed(page.bridge, page.hostView.capabilities, collapsed);
    },
    pinCustomer(record, keyword) {
      if (!customer.pinCustomer(record, { keyword })) {
        options.notify({ kind: 'info', text: searchTexts.pinNeedsAccount });
      }
    },
    stop() {
      mock?.stop();
      unfollowUpgrade();
      unfollowCustomer();
      unfollowLocate();
      search.stop();
      workbench.stop();
    },
  };
}
