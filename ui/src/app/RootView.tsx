import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import type { InputRef } from 'antd';
import { AccountSheet } from '../account/AccountSheet';
import { LoginScreen } from '../account/LoginScreen';
import { UpgradeBar } from '../account/UpgradeBar';
import type { OrderCard } from '../api/orderRows';
import { sellerDisplayName, sellerWxId, sellerWxUin } from '../api/sellerAccounts';
import { useAssistant } from '../assistant/root/useAssistant';
import { useFollowUps } from '../followups/useFollowUps';
import { AskBar } from '../assistant/views/AskBar';
import { DiscoverBar } from '../assistant/views/DiscoverBar';
import { draftView } from '../drafts/draftRegistry';
import { readUserFields } from '../host/auth/loginStorage';
import { Header } from '../header/Header';
import { ToolSwitch } from '../header/ToolSwitch';
import { ContextMenu, type OpenMenu } from '../menu/ContextMenu';
import { Toast } from '../menu/Toast';
import { createToastStore, toastRaise } from '../menu/toastStore';
import { PaneFrame } from '../panes/PaneFrame';
import {
  browserPaneEnvironment,
  createPaneNavigation,
  type PaneEntry,
} from '../panes/paneNavigation';
import { customerLevelText, customerWxId } from '../session/customerRecord';
import type { CustomerRecord } from '../session/customerTypes';
import { useCustomerSnapshot, useHeaderStatus, usePageSnapshot } from '../session/useSession';
import { copyText, setCopyAnnouncer } from '../shared/copyText';
import { joinClasses } from '../shared/joinClasses';
import { bodyView, erpCustomerIdOf, isAmbiguousIdentity, isBodyCentred } from './bodyRouting';
import { CollapsedScreen } from './CollapsedScreen';
import styles from './index.module.css';
import { IncompatiblePanel } from './IncompatiblePanel';
import { followTopBlock } from './messageOffset';
import { createPageRoot } from './pageRoot';
import { PaneContent } from './PaneContent';
import { PurchaseFab } from './PurchaseFab';
import { chooseScreen } from './screen';
import { showNotice } from './showNotice';
import { disabledTools, paneTitles, tools, type PaneKey, type ToolKey } from './tools';
import { upgradeBarShown } from './upgradeBarRule';
import { usePageInput } from './usePageInput';
import { WorkingBody } from './WorkingBody';

const fullbleedClass = 'db-toolbar-fullbleed';

function useRootStores() {
  const bodyRef = useRef<HTMLDivElement>(null);
  const [stores] = useState(() => {
    const panes = createPaneNavigation<ToolKey>(
      'customer',
      browserPaneEnvironment(() => bodyRef.current),
    );
    const toasts = createToastStore({
      now: Date.now,
      setTimeout: (run, ms) => window.setTimeout(run, ms),
      clearTimeout: (handle) => window.clearTimeout(handle as number),
    });
    const pageRoot = createPageRoot({ window, panes, notify: showNotice });
    return { panes, toasts, pageRoot };
  });
  return { bodyRef, ...stores };
}

// The page's one top-level view: it reads every store and hands leaf views their props.
export function RootView() {
  const { bodyRef, panes, toasts, pageRoot } = useRootStores();
  const { page: pageSession, customer: customerSession, search: searchStore, root: rootStore } =
    pageRoot;
  const page = usePageSnapshot(pageSession);
  const customer = useCustomerSnapshot(customerSession);
  const search = useSyncExternalStore(searchStore.subscribe, searchStore.getSnapshot);
  const root = useSyncExternalStore(rootStore.subscribe, rootStore.getState);
  const pane = useSyncExternalStore(panes.subscribe, panes.getState);
  const toast = useSyncExternalStore(toasts.subscribe, toasts.getState);
  const status = useHeaderStatus(page, customer);
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const loginFieldRef = useRef<InputRef>(null);
  const topBlockRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    document.body.classList.add(fullbleedClass);
    const onResize = () => rootStore.setWindowHeight(window.innerHeight);
    window.addEventListener('resize', onResize);
    const unregister = setCopyAnnouncer((text) => toasts.show(text, toastRaise(document)));
    return () => {
      unregister();
      window.removeEventListener('resize', onResize);
      document.body.classList.remove(fullbleedClass);
      pageRoot.stop();
      panes.dispose();
      toasts.dispose();
    };
  }, [pageRoot, panes, toasts, rootStore]);

  const entry = pane.entry;
  const searchOpen = entry?.key === 'search';
  useEffect(() => searchStore.setPaneOpen(searchOpen), [searchStore, searchOpen]);

  const { session } = customer;
  const bound = session.customer;
  const boundWxId = customerWxId(bound);
  const followUps = useFollowUps({
    serviceWxId: customer.serviceWxId,
    loggedIn: page.authed,
    boundWxId,
    closePane: () => panes.closePane(),
    pinCustomer: (record) => pageRoot.pinCustomer(record),
    showPurchaseAssistant: () => panes.switchTool('ai'),
  });
  const { hostView } = page;
  const screen = chooseScreen({
    capabilities: hostView.capabilities,
    collapsed: hostView.collapsed,
    protocolBlocked: hostView.incompatible,
    authed: page.authed,
  });
  // The top block is gone while collapsed; it is followed again once it is back.
  const collapsedScreen = screen === 'collapsed';
  useEffect(() => {
    const block = topBlockRef.current;
    return block === null ? undefined : followTopBlock(block, document.documentElement);
  }, [collapsedScreen]);

  const openPane = (next: PaneEntry) => panes.openPane(next);
  const openSearch = () => openPane({ key: 'search', title: paneTitles.search });
  const searchFor = (keyword: string) => {
    searchStore.setKeyword(keyword);
    openSearch();
  };
  usePageInput({
    state: () => ({
      menuOpen: menu !== null,
      sheetOpen: root.sheetOpen,
      paneOpen: entry !== null,
      loggedIn: page.authed,
      customerBound: bound !== null,
      workingScreen: screen === 'working',
    }),
    menuActions: {
      copy: (value, label) => void copyText(value, label),
      search: searchFor,
      openWorkbench: pageRoot.openWorkbench,
    },
    openMenu: setMenu,
    closeMenu: () => setMenu(null),
    closeSheet: () => rootStore.setSheetOpen(false),
    closePane: () => panes.closePane(),
    selectTool: (tool) => panes.switchTool(tool),
    openSearch,
  });

  const erpCustomerId = erpCustomerIdOf(customer.customerData);
  const { drafts: draftStore } = pageSession;
  const drafts = useSyncExternalStore(draftStore.subscribe, () => draftStore.registry);
  const { serviceAccount } = customer;
  // Web addresses in answers and alerts of both assistants open in the desktop's browser.
  const openLink = (url: string) => void pageSession.openExternal(url);
  const assistant = useAssistant({
    context: {
      authed: page.authed,
      customerWxId: boundWxId,
      csWxUin: sellerWxUin(serviceAccount),
      csWxId: sellerWxId(serviceAccount) || customer.serviceWxId,
      csName: sellerDisplayName(serviceAccount),
    },
    notify: (text) => toasts.show(text, toastRaise(document)),
    tool: pane.tool,
    paneOpen: entry !== null,
    session,
    recognizing: customer.recognizing,
    customerData: customer.customerData,
    customerStatus: customer.customerStatus,
    customerLoading: customer.customerLoading,
    customerError: customer.customerError,
    erpCustomerId,
    levelText: customerLevelText(bound),
    syncing: root.syncing,
    followups: followUps.pane.items,
    draftPhase: draftView(drafts, boundWxId).entry?.phase ?? null,
    actions: {
      openPane: (key) => openPane({ key, title: paneTitles[key as PaneKey] ?? '' }),
      closePane: () => panes.closePane(),
      switchTool: (tool) => panes.switchTool(tool),
      searchCustomer: openSearch,
      retryRecognition: customerSession.retryRecognition,
      syncCustomer: pageRoot.syncCustomer,
      reloadCustomerData: customerSession.reloadCustomerData,
      openWorkbench: pageRoot.openWorkbench,
      openLink,
    },
  });
  const view = useMemo(
    () =>
      bodyView(pane.tool, {
        phase: session.phase,
        customerBound: bound !== null,
        customerError: customer.customerError,
        ambiguousIdentity: isAmbiguousIdentity({
          reason: session.reason,
          candidateCount: session.candidateCount,
          customerBound: bound !== null,
        }),
        assistantBriefLoaded: assistant.briefLoaded,
        erpCustomerId,
        customerLoading: customer.customerLoading,
        customerStatus: customer.customerStatus,
        customerData: customer.customerData,
      }),
    [pane.tool, session, bound, customer, erpCustomerId, assistant.briefLoaded],
  );

  if (screen === 'collapsed') {
    return (
      <CollapsedScreen
        side={hostView.side ?? 'right'}
        onExpand={() => pageRoot.setCollapsed(false)}
      />
    );
  }

  const working = screen === 'working';
  const sheetOpen = root.sheetOpen;
  const paneTitle = entry?.title ?? '';
  const { purchaseBadge } = root;
  const badgeOn = purchaseBadge.on && purchaseBadge.wxId === boundWxId && boundWxId !== '';
  const toolTabs = tools.map((tool) => ({ ...tool, badge: tool.key === 'ai' && badgeOn }));
  const openOrder = (card: OrderCard) =>
    openPane({ key: 'order-detail', title: paneTitles['order-detail'], item: card });
  const chooseCustomer = (record: CustomerRecord) => pageRoot.pinCustomer(record, search.keyword);
  const user = readUserFields();
  const logOut = () => void pageSession.logOut();

  return (
    <div className={`db-toolbar ${styles.root}`}>
      <div className={styles.shell}>
        <div
          ref={topBlockRef}
          className={joinClasses(styles.topblk, styles.topblkEdge)}
          inert={sheetOpen}
        >
          <Header
            status={status}
            standalone={!page.authed}
            pane={working && entry !== null ? { key: entry.key, title: paneTitle } : null}
            search={{
              keyword: search.keyword,
              onKeywordChange: searchStore.setKeyword,
              onSearch: searchStore.runNow,
            }}
            collapseSupported={hostView.capabilities.includes('collapse')}
            side={hostView.side ?? 'right'}
            onOpenSearch={openSearch}
            onOpenFollowUps={
              working
                ? () => openPane({ key: 'todo-list', title: paneTitles['todo-list'] })
                : undefined
            }
            followUpCount={followUps.count}
            onMore={() => rootStore.setSheetOpen(true)}
            onLogin={() => loginFieldRef.current?.focus()}
            onCollapse={() => pageRoot.setCollapsed(true)}
            onBack={() => panes.closePane()}
          />
          {working && entry === null && (
            <ToolSwitch
              tools={toolTabs}
              selected={pane.tool}
              disabled={disabledTools(bound !== null)}
              onChange={(tool) => panes.switchTool(tool)}
            />
          )}
          {working && entry === null && assistant.discoverBar && (
            <DiscoverBar {...assistant.discoverBar} />
          )}
        </div>
        {screen === 'incompatible' && <IncompatiblePanel />}
        {working && (
          <div className={styles.bodyWrap} inert={sheetOpen}>
            <div
              ref={bodyRef}
              className={joinClasses(
                styles.body,
                isBodyCentred(pane.tool, session.phase, bound !== null) && styles.bodyCenter,
              )}
              inert={entry !== null || customer.recognizing}
              onWheel={() => panes.cancelScrollRestore()}
              onTouchStart={() => panes.cancelScrollRestore()}
            >
              <WorkingBody
                tool={pane.tool}
                view={view}
                customer={bound}
                assistant={assistant.home}
                erpCustomerId={erpCustomerId}
                syncing={root.syncing}
                onSearch={openSearch}
                onRetryRecognition={customerSession.retryRecognition}
                onReloadCustomerData={customerSession.reloadCustomerData}
                onSync={pageRoot.syncCustomer}
                onOpenWorkbench={pageRoot.openWorkbench}
                onOpenOrder={openOrder}
                onAuthError={pageRoot.handleAuthError}
                purchase={{
                  service: {
                    wxId: sellerWxId(serviceAccount) || customer.serviceWxId,
                    wxUin: sellerWxUin(serviceAccount),
                  },
                  onOpenLink: openLink,
                  draftGenEnabled: hostView.capabilities.includes('draftgen.local'),
                  draftGenView: draftView(drafts, boundWxId),
                  onDraftGenRequest: (wxId, options) => draftStore.requestDraft(wxId, options),
                  onDraftGenForget: (wxId, draft) => draftStore.forgetDraft(wxId, draft),
                  onAiBadgeChange: rootStore.setPurchaseBadge,
                  reviewVisited: root.reviewedDrafts,
                  onReviewVisited: rootStore.noteReviewedDraft,
                  onPayOutbound: () => pageRoot.openWorkbench('pay'),
                  covered: entry !== null,
                }}
              />
            </div>
            {entry !== null && (
              <PaneFrame title={paneTitle} closing={pane.closing} ready={pane.ready}>
                <PaneContent
                  entry={entry}
                  search={search}
                  customer={bound}
                  assistant={assistant}
                  followUps={followUps.pane}
                  onChooseCustomer={chooseCustomer}
                  onAuthError={pageRoot.handleAuthError}
                />
              </PaneFrame>
            )}
          </div>
        )}
        {working && assistant.askBar && (
          <div inert={sheetOpen}>
            <AskBar {...assistant.askBar} />
          </div>
        )}
        {screen === 'loggedOut' && (
          <div inert={sheetOpen}>
            <LoginScreen
              onSubmit={(fields) => void pageSession.login(fields)}
              loggingIn={page.loggingIn}
              message={page.loginMessage}
              accountFieldRef={loginFieldRef}
            />
          </div>
        )}
        {upgradeBarShown(hostView.capabilities, page.upgrade, root.windowHeight) && (
          <div inert={sheetOpen}>
            <UpgradeBar
              upgrade={page.upgrade}
              supported
              onInstall={() => pageRoot.upgrades.request('install')}
              onRetry={pageRoot.upgrades.retry}
            />
          </div>
        )}
        {working && bound !== null && entry === null && pane.tool !== 'ai' && (
          <div inert={sheetOpen}>
            <PurchaseFab onOpen={() => panes.switchToolKeepingPlace('ai')} />
          </div>
        )}
        <AccountSheet
          open={sheetOpen}
          accountName={user.nickname || user.username || ''}
          hostVersion={hostView.hostVersion}
          upgrade={page.upgrade}
          upgradeSupported={hostView.capabilities.includes('selfUpgrade')}
          onClose={() => rootStore.setSheetOpen(false)}
          onSwitchAccount={logOut}
          onLogout={logOut}
          onCheck={() => pageRoot.upgrades.request('check')}
        />
      </div>
      <ContextMenu menu={menu} onClose={() => setMenu(null)} />
      <Toast toast={toast} />
    </div>
  );
}
