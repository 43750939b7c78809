// The purchase chat of one customer as a plain store. It lives as long as its customer's work, not
// as long as the view: the view shows it and hides it, and while hidden it changes no screen and
// keeps what it has to say for its next showing, while its work runs on and lands in its own
// conversation. Its parts each act on one concern: the session's life (lifecycle), keeping in step
// with the backend (backendSync), the order setup (setupFlow), the turns (protocol/turn) and the
// submissions (submit/submission).
import {
  candidateReducer,
  initialCandidateState,
  type CandidateAction,
} from '../../cards/candidate/candidateState';
import type { ConfirmPayload } from '../../cards/confirmation';
import type { CardEdits } from '../../cards/confirmation/cardEdits';
import { encodeReviewRecord } from '../../cards/pregen/pregenRules';
import { isFields } from '../../fields/readers';
import { markFirstOnce } from '../../metrics/outbox';
import { firstReplyMarker } from '../../metrics/workbenchEventReporter';
import { purchaseHeaders } from '../protocol/headers';
import {
  chooseModel,
  defaultPurchaseModel,
  fallbackModelChoice,
  readModelCatalogue,
} from '../protocol/modelChoice';
import { purchaseBase, purchaseCall, sessionPath, voiceForm } from '../protocol/requests';
import { createTurns } from '../protocol/turn';
import { createOrderWatch } from '../submit/orderWatch';
import { createSubmission } from '../submit/submission';
import { createListeners } from '../../shared/listeners';
import { createBackendSync } from './backendSync';
import type {
  CandidateControls,
  ChatCore,
  ChatInternals,
  FollowLinks,
  PurchaseChatDeps,
} from './chatCore';
import { createChatLifetime } from './chatLifetime';
import { createKeptNotices } from './keptNotices';
import {
  holdsUnstored,
  initialChatState,
  type ChatContext,
  type ChatState,
  type ScreenshotUpload,
} from './chatState';
import { createLifecycle } from './lifecycle';
import { createLocateFlow } from './locateFlow';
import { createOwnRecords } from './ownRecords';
import { freshHistory } from './pollMerge';
import { purchaseReviewKey, storageWrite } from './records';
import { createSessionScopes } from './sessionScope';
import { createSetupFlow } from './setupFlow';

export { historyPollIntervalMs } from './records';

const candidateMarks: Record<keyof CandidateControls, CandidateAction> = {
  markExpired: { type: 'expire' },
  markReady: { type: 'ready' },
  markFailed: { type: 'failed' },
};

export function createPurchaseChatStore(given: PurchaseChatDeps, context: ChatContext) {
  const lifetime = createChatLifetime(given);
  // A chat is made when its customer is shown; its messages reach the operator while it is shown
  // on a page in view (the shell hides the page with the sidebar while the chat window is
  // minimised), and otherwise wait for the next time it is (never on another customer's screen).
  let shown = true;
  const inView = () => shown && !given.isHidden?.();
  // What changed out of view is kept for the operator to see, its notices with it. Until the
  // operator has had the chat in view with nothing of it out, or sent anything in it, it shows
  // what one made anew would read again (its customer's stored session, the models): nothing of
  // it is unseen yet.
  let unseen = false;
  let seenAtRest = false;
  const noteRest = () => {
    if (workOut === 0 && inView()) seenAtRest = true;
  };
  const keptNotices = createKeptNotices();
  let workOut = 0;
  let whenIdle = () => {};
  // Every request counts as work out, as do the operations that span several.
  const deps: PurchaseChatDeps = {
    ...lifetime.deps,
    fetchImpl: (address, init) => track(lifetime.deps.fetchImpl(address, init)),
    streamImpl: (address, init) => track(lifetime.deps.streamImpl(address, init)),
    backendRequest: (path, options) => track(lifetime.deps.backendRequest(path, options)),
    notify: (kind, text) => {
      if (inView()) lifetime.deps.notify(kind, text);
      else keptNotices.keep(kind, text);
    },
    // Its parts see the page hidden while the chat is not shown too: it polls nothing then.
    isHidden: () => !inView(),
  };
  // The stored records are the customer's the chat was made for, whenever its work ends.
  const owner = {
    serviceWxId: (context.service.wxId ?? '').trim(),
    customerWxId: context.customerWxId,
  };
  let state: ChatState = initialChatState();
  const listeners = createListeners();
  const inner: ChatInternals = {
    context,
    generation: 0,
    turnsBegun: 0,
    turn: null,
    cardArrived: false,
    history: freshHistory(),
    queue: [],
    cardControls: new Map<string, CandidateControls>(),
    autoSynced: given.autoSynced ?? new Set<string>(),
    lastResyncAt: null,
    resyncInFlight: false,
    pollInFlight: false,
    pollTimer: undefined,
    submitsInFlight: new Set<string>(),
    replenishInFlight: null,
    setupSeq: 0,
    follow: { store: null, mark: null, refreshTodos: null },
    keySeq: 0,
    starting: null,
    newSessionSetup: null,
  };
  const scopes = createSessionScopes();
  const own = createOwnRecords(deps.storage);
  let modelRead = 0;
  let lastStamp = 0;

  function set(change: Partial<ChatState> | ((current: ChatState) => Partial<ChatState>)) {
    const next = typeof change === 'function' ? change(state) : change;
    // Clearing the chat closes the scope even with no session open: a start or a restore still
    // on its way is for the chat as it was before.
    const sessionChanged =
      'sessionId' in next && (next.sessionId === null || next.sessionId !== state.sessionId);
    state = { ...state, ...next };
    // What the operator made of the session is kept with it; a dropped chat's late work leaves
    // that to the customer's next chat.
    if (sessionChanged) {
      scopes.close();
      state.orderOut = orders.isOut(state.sessionId);
      if (state.sessionId) state = own.takeUp(state, core.orderKey(state.sessionId));
    }
    if (state.sessionId && !lifetime.ended()) own.keep(state, core.orderKey(state.sessionId));
    if (!inView() && seenAtRest) unseen = true;
    listeners.notify();
    if (shown) sync.schedulePoll();
  }

  function track<T>(work: Promise<T>): Promise<T> {
    workOut += 1;
    return work.finally(() => {
      workOut -= 1;
      if (workOut > 0) return;
      noteRest();
      whenIdle();
    });
  }

  // A change of a candidate card still in the chat; one not yet changed was pending.
  function candidateChange(keys: string[], action: CandidateAction) {
    set((current) => {
      const candidates = { ...current.candidates };
      for (const message of current.messages) {
        const key = message.content.kind === 'candidate' ? message.content.cardKey : null;
        if (key === null || !keys.includes(key)) continue;
        const before = candidates[key] ?? initialCandidateState(null, 0);
        candidates[key] = candidateReducer(before, action);
      }
      return { candidates };
    });
  }

  // Cards not on the page (the chat hidden, or the view collapsed) take the mark too.
  function markCandidates(action: keyof CandidateControls) {
    const keys = state.messages.flatMap((message) =>
      message.content.kind === 'candidate' ? [message.content.cardKey] : [],
    );
    if (keys.length > 0) candidateChange(keys, candidateMarks[action]);
    inner.cardControls.forEach((controls) => controls[action]());
  }

  // A refused order whose word to the agent still waits in the queue is being fixed, whichever
  // read brings its card meanwhile: submitting it again is not offered before the agent answers.
  function setCard(card: ConfirmPayload | null) {
    if (card && !state.card)
      core.report({ action_type: 'draft_review_open', payload: { trigger: 'card' } });
    const relayWaits = inner.queue.some((queued) => queued.source === 'system_relay');
    set({ card: card && relayWaits ? { ...card, aiFixing: true } : card });
  }

  const core: ChatCore = {
    deps,
    lastingFetch: (address, init) => track(given.fetchImpl(address, init)),
    dropped: lifetime.ended,
    inner,
    get: () => state,
    set,
    sessionScope: () => scopes.current(state.sessionId),
    owner: () => owner,
    orderKey: (sessionId) => ({ serviceWxId: owner.serviceWxId, sessionId }),
    track,
    turnBegun: () => {
      seenAtRest = true;
    },
    headers: () => purchaseHeaders(inner.context.service),
    // Keys carry the time; two made in one millisecond still differ.
    stamp() {
      const now = deps.now();
      lastStamp = now > lastStamp ? now : lastStamp + 1;
      return String(lastStamp);
    },
    updateMessages: (change) => set((current) => ({ messages: change(current.messages) })),
    setCard,
    refreshPurchaseState: (sessionId, keep) => sync.refreshPurchaseState(sessionId, keep),
    refreshAfterTurn: (sessionId) => sync.refreshAfterTurn(sessionId),
    verifyPurchaseState: (sessionId) => sync.verifyPurchaseState(sessionId),
    queueQuickMessage: (text, source) => sync.queueQuickMessage(text, source),
    drainQueue: () => sync.drainQueue(),
    clearQueue: () => sync.clearQueue(),
    sendPurchaseMessage: (text, source) => turns.sendPurchaseMessage(text, source),
    closeSessionLocally: () => lifecycle.closeSessionLocally(),
    dismissSessionDraft: (sessionId) => {
      if (sessionId) deps.dismissDraft?.(sessionId);
    },
    startPurchaseSession: () => lifecycle.startPurchaseSession(),
    readBackStoredSession: () => lifecycle.readBackStored(),
    markCandidates,
    report: (fields, about) =>
      deps.report?.({
        customer_wxid: about?.customerWxId ?? inner.context.customerWxId,
        session_id: about?.sessionId ?? state.sessionId ?? '',
        ...fields,
      }),
  };
  const orders = createOrderWatch(core);
  const stopWatchingOrders = orders.watch();
  const turns = createTurns(core, orders);
  const sync = createBackendSync(
    core,
    (text, source) => {
      void turns.sendPurchaseMessage(text, source);
    },
    orders,
  );
  const setupFlow = createSetupFlow(core);
  const submission = createSubmission(core, orders);
  const locateFlow = createLocateFlow(core);
  const lifecycle = createLifecycle(core, {
    abortTurn: turns.abortTurn,
    readModels: () => void readModels(),
    setupNewSession: setupFlow.setupNewSession,
    setupRestoredSession: setupFlow.setupRestoredSession,
    onReadonly: sync.onReadonly,
    takeOrder: orders.take,
    takeOrderWhenAnswered: orders.takeWhenAnswered,
    orderOut: orders.isOut,
    orderNotMade: orders.notMadeRead,
    recheckOrders: orders.recheck,
  });

  async function readModels() {
    const read = ++modelRead;
    const headers = core.headers() ?? {};
    let catalogue = null;
    try {
      const answer = await purchaseCall(deps.fetchImpl, `${purchaseBase}/models`, headers);
      catalogue = answer.ok ? readModelCatalogue(answer.json) : null;
    } catch {
      catalogue = null;
    }
    if (read !== modelRead) return;
    if (!catalogue) {
      console.warn('purchase_models_fetch_failed');
      const model = fallbackModelChoice(defaultPurchaseModel);
      set({ catalogue: defaultPurchaseModel, model });
      return;
    }
    const model = chooseModel(catalogue);
    set({ catalogue, model });
  }

  // Voice input needs the open session and the operator's login.
  const canTranscribe = () => Boolean(state.sessionId && core.headers());

  // The voice transcription of the open session; throws on any failure, and an abort once the
  // chat is dropped or the session it was spoken in is no longer open.
  async function transcribe(audio: Blob, recorderType: string): Promise<string> {
    const scope = core.sessionScope();
    const headers = core.headers();
    if (!scope.sessionId || !headers) throw new Error('no_session');
    const answer = await purchaseCall(
      deps.fetchImpl,
      sessionPath(scope.sessionId, '/asr'),
      headers,
      { form: voiceForm(audio, recorderType), signal: scope.signal },
    );
    if (!scope.open()) throw new DOMException('session left', 'AbortError');
    if (!answer.ok) throw new Error(`http_${answer.status}`);
    const text = isFields(answer.json) ? answer.json.text : '';
    return typeof text === 'string' ? text : '';
  }

  // The draft under review changed its expiry in the drafts list: the review and its record follow.
  function updateReviewExpiry(expiresAt: number | null) {
    const review = state.review;
    if (!review || review.expiresAt === expiresAt) return;
    const next = { ...review, expiresAt };
    set({ review: next });
    storageWrite(deps.storage, purchaseReviewKey(core.owner()), encodeReviewRecord(next));
  }

  // The first reply of a session is reported once per session and page session.
  function reportFirstReply() {
    const sessionId = state.sessionId;
    if (sessionId && markFirstOnce(deps.storage, firstReplyMarker(sessionId))) {
      core.report({ action_type: 'first_reply' });
    }
  }

  // The view shows the chat: the first time, its customer's stored session is restored; later,
  // the chat shows as its work left it, and says what its work had to say meanwhile.
  let mounted = false;
  function show() {
    shown = true;
    if (!mounted) {
      mounted = true;
      orders.watchLeft();
      lifecycle.mount();
    }
    sync.schedulePoll();
    sync.catchUp();
    seen();
  }

  // In view, the chat's screen is the operator's to see, and what it had to say is said, the
  // answers of its orders with it.
  function seen() {
    if (!inView()) return;
    noteRest();
    unseen = false;
    keptNotices.take().forEach(({ kind, text }) => lifetime.deps.notify(kind, text));
    orders.recheck();
  }

  // The page came back into view: what the chat had to say meanwhile is said, and it catches up.
  function onVisible() {
    seen();
    sync.onVisible();
  }

  // The view no longer shows the chat: the poll stops, the work runs on.
  function hide() {
    shown = false;
    sync.stopPoll();
  }

  // The chat is dropped: its requests stop, its timers are cleared, and what its work still does
  // applies to nothing; what it kept to say is never said.
  function dispose() {
    stopWatchingOrders();
    hide();
    lifetime.end();
    scopes.close();
    turns.abortTurn();
    listeners.clear();
  }

  return {
    getSnapshot: () => state,
    subscribe: listeners.subscribe,
    sessionScope: core.sessionScope,
    show,
    hide,
    // Nothing of the chat's work is out, nothing changed out of the operator's view,
    // nothing it had to say waits for the operator, its screen holds nothing that a restore of
    // its stored session would not bring back, and no replenishment waits for its order.
    idle: () =>
      workOut === 0 &&
      !unseen &&
      keptNotices.isEmpty() &&
      !holdsUnstored(state) &&
      state.replenishSource === null,
    onIdle(listener: () => void) {
      whenIdle = listener;
    },
    // What the chat's view shows changed beside the store: kept for the operator like its own.
    changedBeside() {
      if (!inView()) unseen = true;
    },
    track,
    setFollowLinks(links: FollowLinks) {
      inner.follow = links;
    },
    setComposerText: (composerText: string) => set({ composerText }),
    changeCardEdits: (edits: CardEdits) =>
      set({ cardEdits: state.sessionId ? { sid: state.sessionId, edits } : null }),
    setPendingImages: (pendingImages: ChatState['pendingImages']) => set({ pendingImages }),
    registerCandidate(key: string, controls: CandidateControls | null) {
      if (controls) inner.cardControls.set(key, controls);
      else inner.cardControls.delete(key);
    },
    markCandidates: core.markCandidates,
    candidateChange: (key: string, action: CandidateAction) => candidateChange([key], action),
    changeScreenshots: (change: (upload: ScreenshotUpload) => ScreenshotUpload) =>
      set((current) => ({ screenshots: change(current.screenshots) })),
    startPurchaseSession: lifecycle.startPurchaseSession,
    restorePurchaseSession: lifecycle.restorePurchaseSession,
    openPurchaseSession: lifecycle.openPurchaseSession,
    leavePurchaseSession: lifecycle.leavePurchaseSession,
    leaveDraftSession: lifecycle.leaveDraftSession,
    endPurchaseSession: lifecycle.endPurchaseSession,
    refreshPurchaseState: sync.refreshPurchaseState,
    refreshAfterTurn: sync.refreshAfterTurn,
    verifyPurchaseState: sync.verifyPurchaseState,
    resyncPurchaseState: sync.resyncPurchaseState,
    queueQuickMessage: sync.queueQuickMessage,
    changeSetup: setupFlow.changeSetupFields,
    pollOnce: sync.pollOnce,
    onVisible,
    canTranscribe,
    transcribe,
    report: core.report,
    // The operator's messages: said while the chat is in view, kept for the next time it is.
    notify: deps.notify,
    reportFirstReply,
    restoreOrderCard: locateFlow.restoreOrderCard,
    showLocate: locateFlow.showLocate,
    updateReviewExpiry,
    sendPurchaseMessage: turns.sendPurchaseMessage,
    sendPurchaseImages: turns.sendPurchaseImages,
    retryStep: turns.retryStep,
    copyError: turns.copyError,
    ...submission,
    dispose,
  };
}

export type PurchaseChatStore = ReturnType<typeof createPurchaseChatStore>;
