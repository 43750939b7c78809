// The page's two sessions wired to the shell, the backend and each other: what the root view
// starts once when it mounts and stops when it unmounts.
import {
  fetchAddresses,
  fetchBalance,
  fetchBelong,
  fetchContacts,
  fetchCouponNum,
  fetchDetail,
  fetchIntimacy,
  fetchMoney,
  fetchPoints,
  fetchQuillNookStore,
  fetchTintmoorStore,
  searchCustomers,
} from '../api/customerApi';
import { loadCustomerProfile } from '../api/profileLoader';
import { findSellerAccount } from '../api/sellerAccounts';
import { addWorkTrajectory } from '../api/workTrajectory';
import { HostEventType } from '../host/transport/protocol';
import { createCustomerSession, type CustomerSession } from './customerSession';
import { startPageSession, type PageSession } from './pageSession';

export interface WorkbenchOptions {
  // Closes the open pane without its slide-out (the body stays where it is).
  closePaneNow(): void;
  // Closes the open pane without its slide-out and brings the body back to where it stood when
  // the pane opened.
  returnFromPane(): void;
  // The root's own part of a page reset: search, login screen and account sheet.
  onPageReset?(): void;
  // False while a development mock plays the host.
  measureRecognition?: boolean;
}

export interface Workbench {
  page: PageSession;
  customer: CustomerSession;
  stop(): void;
}

const profileFetchers = {
  fetchDetail,
  fetchIntimacy,
  fetchPoints,
  fetchCouponNum,
  fetchMoney,
  fetchBalance,
  fetchAddresses,
  fetchTintmoorStore,
  fetchQuillNookStore,
  fetchBelong,
  fetchContacts,
};

// Two frames after the data arrived it has been drawn; without frames, 16 ms timers stand in.
function frameScheduler(window: Window) {
  return (callback: () => void) => {
    if (typeof window.requestAnimationFrame === 'function') window.requestAnimationFrame(callback);
    else window.setTimeout(callback, 16);
  };
}

export function startWorkbench(window: Window, options: WorkbenchOptions): Workbench {
  // Host events reach the customer session only once it exists; the bridge queues none before.
  let customer: CustomerSession | undefined;
  const page = startPageSession(window, {
    recognitionEpoch: () => customer?.getSnapshot().recognitionEpoch ?? '',
    onEnvelope(envelope) {
      if (envelope.type !== HostEventType.recognition) return;
      customer?.handleRecognition(envelope.payload);
    },
    onReset() {
      customer?.reset();
      options.onPageReset?.();
    },
  }, { measureRecognition: options.measureRecognition });
  const session = createCustomerSession({
    api: {
      searchCustomers,
      findSellerAccount,
      loadProfile: (load) => loadCustomerProfile({ ...profileFetchers, ...load }),
      addWorkTrajectory,
    },
    perf: page.perf,
    now: Date.now,
    timers: {
      setTimeout: (callback, ms) => window.setTimeout(callback, ms),
      clearTimeout: (handle) => window.clearTimeout(handle as number | undefined),
    },
    nextFrame: frameScheduler(window),
    cancelDraftFor: (customerWxId) => page.drafts.cancelDraftFor(customerWxId),
    onAuthError: (error) => page.handleAuthError(error),
    closePaneNow: () => options.closePaneNow(),
    returnFromPane: () => options.returnFromPane(),
  });
  customer = session;
  const follow = () => {
    const { authed, hostView } = page.getSnapshot();
    session.syncPage({
      authed,
      protocolBlocked: hostView.incompatible,
      serviceWxId: hostView.serviceWxId,
      hostVersion: hostView.telemetryVersion,
    });
  };
  follow();
  const unfollow = page.subscribe(follow);
  return {
    page,
    customer: session,
    stop() {
      unfollow();
      session.stop();
      page.stop();
    },
  };
}
