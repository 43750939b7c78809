// The page's start-up with its shell and its one login state: the address token, the checked
// framework API, the bridge, the greeting, the hand-off of a stored login, the host events of the
// login and the frame, the handling of backend 401s and the page reset. A plain store read
// through `subscribe`/`getSnapshot`; every change replaces the snapshot.
import { createDraftStore, type DraftStore } from '../drafts/draftStore';
import { createPerfReporter, type PerfReporter } from '../perf/perfReporter';
import { initialUpgradeState, reduceUpgrade, type UpgradeState } from '../upgrade/upgradeState';
import { takeAddressToken } from '../host/auth/addressToken';
import {
  classifyAuthError,
  classifyAuthState,
  isNoAuthForHeldGeneration,
  toGeneration,
  type AuthStateAction,
} from '../host/auth/authDecisions';
import {
  clearHostCredential,
  credentialSnapshot,
  handOffCredential,
  heldGeneration,
  isNewerLogin,
  noteGeneration,
  onOvertakenHandOff,
} from '../host/auth/credential';
import { asFields } from '../fields/readers';
import { guardedLocalStorage, guardedSessionStorage } from '../host/auth/guardedStorage';
import { login, loginMessages, logOutLocally, type LoginOutcome } from '../host/auth/login';
import {
  isAnotherAccount,
  readToken,
  readUserFields,
  tokenOf,
  writeToken,
  writeUserFields,
  type UserFields,
} from '../host/auth/loginStorage';
import { createBridge, type Bridge } from '../host/transport/bridge';
import { normalizeDraftPhase } from '../host/transport/draftPhase';
import { isInsideShell, loadFrameworkApi } from '../host/transport/frameworkApi';
import { greetHost } from '../host/transport/handshake';
import { loadCheckedFrameworkApi } from '../host/transport/hostProbe';
import {
  HostEventType,
  PageEventType,
  pageVersion,
  readSide,
  type Envelope,
} from '../host/transport/protocol';
import { applyCollapsed, applyInit, initialHostView, type HostView } from './hostInit';
import { createListeners } from '../shared/listeners';

export interface PageSessionEvents {
  onHostView?(view: HostView, bootChanged: boolean): void;
  onLogin?(authed: boolean): void;
  // The recognition epoch current when a measurement begins.
  recognitionEpoch?(): string;
  // Every accepted envelope, for the page's other stores.
  onEnvelope?(envelope: Envelope<unknown>): void;
  // The login ended here, or gave way to another account's: whatever belongs to the operator goes
  // (customer, account, overlays).
  onReset?(): void;
}

export interface PageSnapshot {
  authed: boolean;
  hostView: HostView;
  upgrade: UpgradeState;
  // The login screen's message and whether a login is running.
  loginMessage: string;
  loggingIn: boolean;
}

export interface PageSession {
  readonly bridge: Bridge;
  readonly drafts: DraftStore;
  // None while a development mock plays the host: its runs are not worth measuring.
  readonly perf: PerfReporter | null;
  readonly insideShell: boolean;
  readonly authed: boolean;
  readonly hostView: HostView;
  readonly upgrade: UpgradeState;
  subscribe(listener: () => void): () => void;
  getSnapshot(): PageSnapshot;
  // A backend failure of any view goes here first; true when it was a login failure.
  handleAuthError(error: unknown): boolean;
  login(fields: { username: string; password: string }): Promise<LoginOutcome>;
  logOut(): Promise<void>;
  // Opens an http(s) address in the desktop's browser; any other address is refused.
  openExternal(url: string, target?: string): boolean;
  stop(): void;
}

type SharedLogin = Extract<AuthStateAction, { action: 'authed' }>;


export function isWebAddress(url: unknown): url is string {
  if (typeof url !== 'string') return false;
  try {
    const { protocol } = new URL(url);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

export function startPageSession(
  window: Window,
  events: PageSessionEvents = {},
  options: { measureRecognition?: boolean } = {},
): PageSession {
  const address = takeAddressToken(window);
  const insideShell = isInsideShell(window);
  const frameworkApi = insideShell
    ? loadCheckedFrameworkApi(() => loadFrameworkApi(window))
    : undefined;
  // A framed page takes host messages only from a parent of its own origin.
  const bridge = createBridge(window, {
    loopback: true,
    frameworkApi,
    allowedOrigins: [window.location.origin],
  })!;
  let snapshot: PageSnapshot = {
    authed: false,
    hostView: initialHostView,
    upgrade: initialUpgradeState,
    loginMessage: '',
    loggingIn: false,
  };
  const listeners = createListeners();
  let initArrived = false;
  let stopped = false;

  const update = (changes: Partial<PageSnapshot>) => {
    snapshot = { ...snapshot, ...changes };
    listeners.notify();
  };
  const setView = (view: HostView, bootChanged = false) => {
    update({ hostView: view });
    events.onHostView?.(view, bootChanged);
  };
  // The shell's "authed" that found no token here: another window's login may not have reached this
  // page's storage yet. Taken when the token shows, unless the login state changed first.
  let authedAwaitingToken: SharedLogin | null = null;
  // The account this page logged in as; the storage all sidebars share may name the next one first.
  let loggedInAs: UserFields | null = null;
  const setAuthed = (authed: boolean, changes: Partial<PageSnapshot> = {}) => {
    authedAwaitingToken = null;
    loggedInAs = authed ? readUserFields() : null;
    update({ ...changes, authed });
    events.onLogin?.(authed);
  };
  // What the operator had on screen goes with the login: the customer, the account, the overlays.
  const dropOperatorState = () => {
    setAuthed(false, { loginMessage: '' });
    events.onReset?.();
  };
  // Every way a login ends on this page.
  const resetPage = () => {
    logOutLocally();
    dropOperatorState();
  };
  // Another account's login takes this page over as a fresh login would; true when it did.
  const leaveAccountFor = (user: Record<string, unknown>) => {
    const another = loggedInAs !== null && isAnotherAccount(loggedInAs, user);
    if (another) dropOperatorState();
    return another;
  };
  const drafts = createDraftStore({
    storage: guardedLocalStorage(window),
    pageStorage: guardedSessionStorage(window),
    bridge: () => bridge,
    capabilities: () => snapshot.hostView.capabilities,
    hostBootId: () => snapshot.hostView.hostBootId,
    events: window,
  });
  const handOffStored = () => {
    handOffCredential(readToken(), readUserFields()).catch(() => {});
  };
  // A shared login's user record is the whole account, stored with its token as a login stores
  // one, when it comes: its token takes the room the previous account leaves, and a login that
  // shows later while it waits for its token is not overwritten by it. A record without a token,
  // as a login reads one, leaves the event's.
  const storeSharedLogin = ({ token, user }: SharedLogin) => {
    if (user === null) writeToken(token);
    else writeUserFields({ ...user, token: tokenOf(user) || token });
  };
  // The login that expired was followed by another one, already stored by another sidebar: this
  // page goes on with that one, as with a shared login.
  const goOnWithStoredLogin = () => {
    leaveAccountFor(readUserFields());
    setAuthed(true);
    handOffStored();
  };
  const takeSharedLogin = (login: SharedLogin) => {
    noteGeneration(login.generation, readToken());
    setAuthed(true);
    handOffStored();
  };

  const onHostEvent = (envelope: Envelope<unknown>) => {
    const payload = asFields(envelope.payload);
    const { hostView } = snapshot;
    switch (envelope.type) {
      case HostEventType.init: {
        initArrived = true;
        const outcome = applyInit(hostView, envelope.payload, {
          insideShell,
          addressWxId: address.wxId,
        });
        setView(outcome.view, outcome.bootChanged);
        if (outcome.bootChanged) drafts.reconcile(outcome.view.hostBootId);
        drafts.followService(outcome.view.serviceWxId);
        break;
      }
      case HostEventType.collapsed:
        setView(applyCollapsed(hostView, envelope.payload));
        break;
      case HostEventType.side:
        setView({ ...hostView, side: readSide(payload.side) ?? hostView.side });
        break;
      case HostEventType.authState: {
        const decision = classifyAuthState(envelope.payload, heldGeneration());
        if (decision.action === 'ignore') {
          // An ignored event changes nothing, except that the expiry of the very login this page
          // waits for ends the wait.
          const awaited = authedAwaitingToken?.generation ?? null;
          if (classifyAuthState(envelope.payload, awaited).action === 'reset') {
            authedAwaitingToken = null;
          }
          break;
        }
        authedAwaitingToken = null;
        if (decision.action === 'authed') {
          // Without a record, the one another sidebar's login stored names the account.
          leaveAccountFor(decision.user ?? readUserFields());
          storeSharedLogin(decision);
          // The shell may hold a login that was logged out meanwhile: with no token stored nor
          // handed off by this page (a refused storage stores none) there is nothing to work with.
          if (readToken() === '' && credentialSnapshot().token === '') {
            authedAwaitingToken = decision;
            break;
          }
          takeSharedLogin(decision);
        } else if (decision.action === 'reset') {
          const newer = decision.expired !== undefined && isNewerLogin(readToken());
          noteGeneration(decision.generation);
          if (newer) goOnWithStoredLogin();
          else resetPage();
        }
        break;
      }
      case HostEventType.logout:
        resetPage();
        break;
      case HostEventType.upgradeState:
        update({ upgrade: reduceUpgrade(snapshot.upgrade, envelope.payload) });
        break;
      case HostEventType.token:
        writeToken(payload.token);
        break;
      case HostEventType.draftGenPhase: {
        const phase = normalizeDraftPhase(envelope.payload);
        if (phase === undefined || phase.phase === 'media_ready') break;
        drafts.applyPhase(phase);
        const code = phase.detail.errorCode || phase.detail.reason;
        if (
          phase.phase === 'failed' &&
          code === 'no_auth' &&
          isNoAuthForHeldGeneration(phase.detail, heldGeneration())
        ) {
          resetPage();
          update({ loginMessage: loginMessages.expired });
        }
        break;
      }
    }
    events.onEnvelope?.(envelope);
  };
  const unsubscribe = bridge.onEvent(onHostEvent);
  const perf =
    options.measureRecognition === false
      ? null
      : createPerfReporter({
          pageVersion,
          epoch: () => events.recognitionEpoch?.() ?? '',
          now: Date.now,
          onReport: (record) => bridge.emit(PageEventType.perf, record),
        });

  const authExpired = (generation?: number) =>
    bridge.emit(PageEventType.authExpired, {
      reason: 'unauthorized',
      ...(generation === undefined ? {} : { expected_generation: generation }),
    });
  // Only a login of this very generation is cleared; a newer one stays.
  const stopOvertakenClears = onOvertakenHandOff((generation) => {
    const given = toGeneration(generation);
    if (given !== null && Number.isInteger(given) && given >= 0) authExpired(given);
  });

  // Another sidebar's logout removes the shared token; this page must not work on without it.
  const tokenGone = () => snapshot.authed && readToken() === '';
  const onStorage = (event: StorageEvent) => {
    // Another sidebar's login may reach this storage after the shell's event, or with none (a page
    // outside the shell): the stored ids name the account as well.
    if (readToken() !== '' && leaveAccountFor(readUserFields())) setAuthed(true);
    if (event.key !== 'token' && event.key !== null) return;
    if (!event.newValue && tokenGone()) resetPage();
    else if (authedAwaitingToken && !snapshot.authed && readToken() !== '') {
      takeSharedLogin(authedAwaitingToken);
    }
  };
  window.addEventListener('storage', onStorage);

  function handleAuthError(error: unknown): boolean {
    if ((error as { status?: unknown } | null)?.status === 401 && tokenGone()) {
      resetPage();
      return true;
    }
    if ((error as { name?: unknown } | null)?.name !== 'ToolbarAuthError') return false;
    const decision = classifyAuthError({
      isInside: insideShell,
      captured: toGeneration((error as { generation?: unknown }).generation),
      held: heldGeneration(),
      authed: snapshot.authed,
    });
    switch (decision.action) {
      case 'report':
        // The shell answers with "toolbar.authState" when the credential really expired.
        authExpired(decision.expected_generation);
        break;
      case 'login-hint':
        update({ loginMessage: loginMessages.expired });
        break;
      case 'reset':
        if (snapshot.authed) authExpired();
        resetPage();
        update({ loginMessage: loginMessages.expired });
        break;
    }
    return true;
  }

  if (readToken() !== '') {
    setAuthed(true);
    handOffStored();
  }
  const greeting = greetHost(bridge, () => initArrived);
  drafts.restore();

  return {
    bridge,
    drafts,
    perf,
    insideShell,
    get authed() {
      return snapshot.authed;
    },
    get hostView() {
      return snapshot.hostView;
    },
    get upgrade() {
      return snapshot.upgrade;
    },
    subscribe: listeners.subscribe,
    getSnapshot: () => snapshot,
    handleAuthError,
    async login(fields) {
      update({ loggingIn: true, loginMessage: '' });
      const outcome = await login(fields);
      if (stopped) return outcome;
      if (outcome.ok) {
        leaveAccountFor(readUserFields());
        setAuthed(true, { loggingIn: false });
      } else update({ loggingIn: false, loginMessage: outcome.message });
      return outcome;
    },
    async logOut() {
      resetPage();
      await clearHostCredential();
    },
    openExternal(url, target) {
      if (!isWebAddress(url)) return false;
      bridge.emit(PageEventType.openExternal, target === undefined ? { url } : { url, target });
      if (bridge.transport === 'none') window.open(url, '_blank', 'noopener');
      return true;
    },
    stop() {
      stopped = true;
      greeting.stop();
      perf?.reset();
      unsubscribe();
      stopOvertakenClears();
      window.removeEventListener('storage', onStorage);
      drafts.dispose();
      listeners.clear();
      bridge.dispose();
    },
  };
}
