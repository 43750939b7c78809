// The page's start-up with its shell: the address token, the checked framework API, the bridge,
// the greeting, the hand-off of a stored login, and the host events of the login and the frame.
import { createDraftStore, type DraftStore } from '../drafts/draftStore';
import { createPerfReporter, type PerfReporter } from '../perf/perfReporter';
import { initialUpgradeState, reduceUpgrade, type UpgradeState } from '../upgrade/upgradeState';
import { takeAddressToken } from '../host/auth/addressToken';
import { classifyAuthState, isNoAuthForHeldGeneration } from '../host/auth/authDecisions';
import { createBridge, type Bridge } from '../host/transport/bridge';
import { handOffCredential, heldGeneration, noteGeneration } from '../host/auth/credential';
import { isInsideShell, loadFrameworkApi } from '../host/transport/frameworkApi';
import { normalizeDraftPhase } from '../host/transport/draftPhase';
import { greetHost } from '../host/transport/handshake';
import { applyCollapsed, applyInit, initialHostView, type HostView } from './hostInit';
import { loadCheckedFrameworkApi } from '../host/transport/hostProbe';
import { loginMessages, logOutLocally } from '../host/auth/login';
import { readToken, readUserFields, writeToken, writeUserFields } from '../host/auth/loginStorage';
import { HostEventType, PageEventType, pageVersion, readSide, type Envelope } from '../host/transport/protocol';

export interface PageSessionEvents {
  onHostView?(view: HostView, bootChanged: boolean): void;
  onLogin?(authed: boolean): void;
  onUpgrade?(upgrade: UpgradeState): void;
  // The recognition epoch current when a measurement begins.
  recognitionEpoch?(): string;
  // A message for the login screen.
  onLoginMessage?(text: string): void;
  // Every accepted envelope, for the page's other stores.
  onEnvelope?(envelope: Envelope<unknown>): void;
}

export interface PageSession {
  readonly bridge: Bridge;
  readonly drafts: DraftStore;
  readonly perf: PerfReporter;
  readonly insideShell: boolean;
  readonly authed: boolean;
  readonly hostView: HostView;
  readonly upgrade: UpgradeState;
  stop(): void;
}

function payloadOf(envelope: Envelope<unknown>): Record<string, unknown> {
  const { payload } = envelope;
  return typeof payload === 'object' && payload !== null
    ? (payload as Record<string, unknown>)
    : {};
}

export function startPageSession(window: Window, events: PageSessionEvents = {}): PageSession {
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
  let hostView = initialHostView;
  let authed = false;
  let initArrived = false;
  let upgrade = initialUpgradeState;

  const setView = (view: HostView, bootChanged = false) => {
    hostView = view;
    events.onHostView?.(view, bootChanged);
  };
  const setAuthed = (value: boolean) => {
    authed = value;
    events.onLogin?.(value);
  };
  const drafts = createDraftStore({
    storage: window.localStorage,
    bridge: () => bridge,
    capabilities: () => hostView.capabilities,
    hostBootId: () => hostView.hostBootId,
  });
  const handOffStored = () => {
    handOffCredential(readToken(), readUserFields()).catch(() => {});
  };

  const onHostEvent = (envelope: Envelope<unknown>) => {
    const payload = payloadOf(envelope);
    switch (envelope.type) {
      case HostEventType.init: {
        initArrived = true;
        const outcome = applyInit(hostView, envelope.payload, {
          insideShell,
          addressWxId: address.wxId,
        });
        setView(outcome.view, outcome.bootChanged);
        if (outcome.bootChanged) drafts.reconcile(outcome.view.hostBootId);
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
        if (decision.action === 'authed') {
          writeToken(decision.token);
          if (decision.user !== null) writeUserFields(decision.user);
          noteGeneration(decision.generation);
          setAuthed(true);
          handOffStored();
        } else if (decision.action === 'reset') {
          noteGeneration(decision.generation);
          logOutLocally();
          setAuthed(false);
        }
        break;
      }
      case HostEventType.logout:
        logOutLocally();
        setAuthed(false);
        break;
      case HostEventType.upgradeState:
        upgrade = reduceUpgrade(upgrade, envelope.payload);
        events.onUpgrade?.(upgrade);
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
          logOutLocally();
          setAuthed(false);
          events.onLoginMessage?.(loginMessages.expired);
        }
        break;
      }
    }
    events.onEnvelope?.(envelope);
  };
  const unsubscribe = bridge.onEvent(onHostEvent);
  const perf = createPerfReporter({
    pageVersion,
    epoch: () => events.recognitionEpoch?.() ?? '',
    now: Date.now,
    onReport: (record) => bridge.emit(PageEventType.perf, record),
  });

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
      return authed;
    },
    get hostView() {
      return hostView;
    },
    get upgrade() {
      return upgrade;
    },
    stop() {
      greeting.stop();
      perf.reset();
      unsubscribe();
      bridge.dispose();
    },
  };
}
