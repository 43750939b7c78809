// The purchase chat as a plain store: the session's life (start, restore, open, leave, end, a
// customer change), the history poll, state refreshes and verification, quick messages, setup
// saves, and the turns and submissions that act on it.
import {
  confirmCardPayload,
  isConfirmCardShowable,
  type ConfirmPayload,
} from '../../cards/confirmation';
import {
  decodeReviewRecord,
  encodeReviewRecord,
  type PregenReview,
} from '../../cards/pregen/pregenRules';
import { isFields, type Fields } from '../../fields/readers';
import { markFirstOnce } from '../../metrics/outbox';
import { firstReplyMarker } from '../../metrics/workbenchEventReporter';
import {
  historyList,
  historyWatermark,
  pendingChoiceOf,
  processIndexOf,
  renderable,
  replayPurchaseHistory,
  sortHistory,
  type ReplayEntry,
} from '../history/replay';
import { choiceText } from '../protocol/eventTexts';
import { purchaseHeaders } from '../protocol/headers';
import {
  chooseModel,
  defaultPurchaseModel,
  fallbackModelChoice,
  readModelCatalogue,
} from '../protocol/modelChoice';
import {
  createSessionBody,
  pollPath,
  purchaseBase,
  purchaseCall,
  sessionPath,
  voiceForm,
} from '../protocol/requests';
import { createTurns } from '../protocol/turn';
import { loadSetupDefaults } from '../setup/loadSetupDefaults';
import {
  changeSetup,
  mergeSetupWithDraft,
  setupRequestBody,
  shouldAutoSyncSetup,
  type PurchaseSetup,
} from '../setup/setupModel';
import { createSubmission } from '../submit/submission';
import { answerText } from '../submit/submitResult';
import { locateTexts, sessionTexts, setupTexts } from '../texts';
import type { FollowRecord } from '../../follow/followRecord';
import { isAssistantText, isAwaitingReply, shouldResync, type ResyncReason } from './awaiting';
import type {
  CandidateControls,
  ChatCore,
  ChatInternals,
  FollowLinks,
  PurchaseChatDeps,
} from './chatCore';
import {
  initialChatState,
  readsAsReadonly,
  textMessage,
  type ChatContext,
  type ChatState,
  type PurchaseMessage,
} from './chatState';
import {
  awaitingReplyWindowMs,
  draftStatusRead,
  isReadonlyStatus,
  purchaseAwaitingKey,
  purchaseReviewKey,
  purchaseSessionKey,
  purchaseStatusOf,
  readAwaitingMarker,
  removeSessionRecords,
  sessionStatusRead,
  storageRead,
  storageRemove,
  storageWrite,
  welcomeText,
} from './records';
import { createListeners } from '../../shared/listeners';

export const historyPollIntervalMs = 4000;

const isAbort = (error: unknown) => (error as { name?: unknown } | null)?.name === 'AbortError';

const contextKey = (context: ChatContext) =>
  `${context.service.wxUin ?? context.service.wx_uin ?? ''}:${context.erpCustomerId}`;

const sameCustomer = (a: ChatContext, b: ChatContext) =>
  contextKey(a) === contextKey(b) &&
  a.customerWxId === b.customerWxId &&
  (a.service.wxId ?? '') === (b.service.wxId ?? '') &&
  a.erpCustomerId === b.erpCustomerId;

const replayMessage = (entry: ReplayEntry): PurchaseMessage =>
  entry.kind === 'process'
    ? {
        key: entry.key,
        role: 'tool',
        content: { kind: 'process', process: entry.process, live: false },
      }
    : textMessage(entry.key, entry.role, entry.text);

const emptyContext: ChatContext = {
  service: {},
  customer: null,
  customerWxId: '',
  erpCustomerId: '',
};

export function createPurchaseChatStore(deps: PurchaseChatDeps) {
  let state: ChatState = initialChatState();
  const listeners = createListeners();
  const inner: ChatInternals = {
    context: emptyContext,
    generation: 0,
    turn: null,
    cardArrived: false,
    skipNextMerge: false,
    watermark: 0,
    processIndex: 0,
    queue: [],
    cardControls: new Map<string, CandidateControls>(),
    autoSynced: new Set<string>(),
    draftEntry: null,
    lastResyncAt: null,
    resyncInFlight: false,
    pollInFlight: false,
    pollTimer: undefined,
    submitInFlight: false,
    setupSeq: 0,
    lastReplenish: null,
    follow: { store: null, mark: null, refreshTodos: null },
    keySeq: 0,
  };
  let rememberedModel = '';
  let modelRead = 0;
  let lastStamp = 0;
  // After the chat unmounts, late answers change nothing that could start the poll again.
  let disposed = false;

  function set(change: Partial<ChatState> | ((current: ChatState) => Partial<ChatState>)) {
    const next = typeof change === 'function' ? change(state) : change;
    state = { ...state, ...next };
    listeners.notify();
    schedulePoll();
  }

  const owner = () => ({
    serviceWxId: (inner.context.service.wxId ?? '').trim(),
    customerWxId: inner.context.customerWxId,
  });

  const core: ChatCore = {
    deps,
    inner,
    get: () => state,
    set,
    owner,
    headers: () => purchaseHeaders(inner.context.service),
    // Keys carry the time; two made in one millisecond still differ.
    stamp() {
      const now = deps.now();
      lastStamp = now > lastStamp ? now : lastStamp + 1;
      return String(lastStamp);
    },
    updateMessages: (change) => set((current) => ({ messages: change(current.messages) })),
    setCard,
    refreshPurchaseState,
    verifyPurchaseState,
    queueQuickMessage,
    drainQueue,
    sendPurchaseMessage: (text, source) => turns.sendPurchaseMessage(text, source),
    closeSessionLocally,
    dismissSessionDraft,
    startPurchaseSession,
    markCandidates: (action) => inner.cardControls.forEach((controls) => controls[action]()),
    report: (fields) =>
      deps.report?.({
        customer_wxid: inner.context.customerWxId,
        session_id: state.sessionId ?? '',
        ...fields,
      }),
  };
  const turns = createTurns(core);
  const submission = createSubmission(core);

  function setCard(card: ConfirmPayload | null) {
    if (card && !state.card)
      core.report({ action_type: 'draft_review_open', payload: { trigger: 'card' } });
    set({ card });
  }

  const isOpen = (sessionId: string) => state.sessionId === sessionId;

  async function readState(sessionId: string): Promise<Fields | null> {
    const headers = core.headers();
    if (!headers) return null;
    const answer = await purchaseCall(deps.fetchImpl, sessionPath(sessionId, '/state'), headers);
    return answer.ok && isFields(answer.json) ? answer.json : null;
  }

  function applyStatus(record: Fields) {
    const sessionStatus = purchaseStatusOf(record);
    set({
      sessionStatus,
      statusRead: sessionStatusRead(record),
      draftStatusRead: draftStatusRead(record),
    });
    if (isReadonlyStatus(sessionStatus) && state.sessionId) onReadonly(state.sessionId);
  }

  // A session that became read-only no longer offers its draft, and is no longer under review.
  function onReadonly(sessionId: string) {
    dismissSessionDraft(sessionId);
    if (state.review?.sessionId === sessionId) {
      set({ review: null });
      storageRemove(deps.storage, purchaseReviewKey(owner()));
    }
    if (inner.draftEntry?.sid === sessionId) inner.draftEntry = null;
  }

  async function refreshPurchaseState(sessionId: string, keepStreamCard: boolean) {
    const generation = inner.generation;
    let record: Fields | null = null;
    try {
      record = await readState(sessionId);
    } catch {
      return;
    }
    if (generation !== inner.generation || !record || !isOpen(sessionId)) return;
    applyStatus(record);
    const card = confirmCardPayload(record);
    if (card && isConfirmCardShowable(card)) setCard(card);
    else if (!(keepStreamCard && inner.cardArrived)) setCard(null);
  }

  async function verifyPurchaseState(sessionId: string): Promise<boolean> {
    inner.generation += 1;
    const generation = inner.generation;
    set({ verification: { sid: sessionId, status: 'pending' } });
    let record: Fields | null = null;
    try {
      record = await readState(sessionId);
    } catch {
      record = null;
    }
    if (generation !== inner.generation || !isOpen(sessionId)) return false;
    if (!record) {
      set({ verification: { sid: sessionId, status: 'failed' } });
      return false;
    }
    applyStatus(record);
    const card = confirmCardPayload(record);
    setCard(
      !isReadonlyStatus(state.sessionStatus) && card && isConfirmCardShowable(card) ? card : null,
    );
    set({ verification: null });
    return true;
  }

  async function resyncPurchaseState(reason: ResyncReason) {
    const sessionId = state.sessionId;
    const now = deps.now();
    const allowed = shouldResync({
      reason,
      now,
      lastAt: inner.lastResyncAt,
      inFlight: inner.resyncInFlight,
      streaming: state.streaming,
      verifying: state.verification !== null,
      readonly: readsAsReadonly(state),
      cardVisible: state.card !== null,
      setupBusy: state.setupLoading || state.setupSaving,
    });
    if (!sessionId || !allowed) return;
    inner.lastResyncAt = now;
    inner.resyncInFlight = true;
    try {
      await refreshPurchaseState(sessionId, false);
    } finally {
      inner.resyncInFlight = false;
    }
  }

  function queueQuickMessage(text: string, source?: string) {
    inner.queue.push(source ? { text, source } : { text });
    drainQueue();
  }

  // One queued text per finished turn; none while a reply streams or is awaited.
  function drainQueue() {
    if (state.streaming || state.awaiting || !state.sessionId || inner.queue.length === 0) return;
    const next = inner.queue.shift()!;
    void turns.sendPurchaseMessage(next.text, next.source);
  }

  // The history poll: one tick every interval while a session is open and writable.
  function schedulePoll() {
    if (disposed) return;
    const wanted =
      Boolean(state.sessionId) && !isReadonlyStatus(state.sessionStatus) && !state.busy;
    if (wanted && inner.pollTimer === undefined) {
      inner.pollTimer = deps.timers.setTimeout(() => {
        inner.pollTimer = undefined;
        void pollOnce();
        schedulePoll();
      }, historyPollIntervalMs);
    } else if (!wanted && inner.pollTimer !== undefined) {
      deps.timers.clearTimeout(inner.pollTimer);
      inner.pollTimer = undefined;
    }
  }

  async function pollOnce() {
    const sessionId = state.sessionId;
    const headers = core.headers();
    if (!sessionId || !headers || deps.isHidden?.() || state.streaming || inner.pollInFlight)
      return;
    inner.pollInFlight = true;
    const generation = inner.generation;
    try {
      const answer = await purchaseCall(
        deps.fetchImpl,
        pollPath(sessionId, inner.watermark),
        headers,
      );
      if (!answer.ok || !isOpen(sessionId) || state.streaming) return;
      const list = sortHistory(historyList(answer.json));
      const before = inner.watermark;
      if (inner.skipNextMerge) {
        inner.watermark = historyWatermark(list, inner.watermark);
        inner.skipNextMerge = false;
      } else {
        const fresh = list.filter((message) => (message.seq as number) > before);
        const watermark = historyWatermark(fresh, before);
        if (watermark > before) {
          const entries = replayPurchaseHistory(renderable(fresh), {
            turnStartIndex: inner.processIndex,
          });
          inner.watermark = watermark;
          inner.processIndex = processIndexOf(entries, inner.processIndex);
          set((current) => ({ messages: [...current.messages, ...entries.map(replayMessage)] }));
        }
      }
      if (generation === inner.generation)
        void resyncPurchaseState(inner.watermark > before ? 'messages' : 'beat');
      if (state.awaiting) {
        const marker = readAwaitingMarker(deps.storage, owner(), deps.now());
        const fence = marker?.watermark ?? 0;
        const answered = list.some(
          (message) => isAssistantText(message) && (message.seq as number) > fence,
        );
        if (answered || !marker || deps.now() - marker.sentAt > awaitingReplyWindowMs) {
          storageRemove(deps.storage, purchaseAwaitingKey(owner()));
          set({ awaiting: false });
          drainQueue();
        }
      }
    } catch {
      // An unreadable poll ends here; the next tick tries again.
    } finally {
      inner.pollInFlight = false;
    }
  }

  function onVisible() {
    const sessionId = state.sessionId;
    if (!sessionId) return;
    const marker = readAwaitingMarker(deps.storage, owner(), deps.now());
    if (
      marker &&
      marker.sessionId === sessionId &&
      deps.now() - marker.sentAt <= awaitingReplyWindowMs &&
      !state.streaming
    ) {
      set({ awaiting: true });
    }
    void pollOnce();
    void resyncPurchaseState('visibility');
  }

  // Drops everything of the open session from the chat (not from storage).
  function clearSession(extra: Partial<ChatState> = {}) {
    turns.abortTurn();
    inner.generation += 1;
    inner.cardArrived = false;
    inner.queue = [];
    inner.watermark = 0;
    inner.processIndex = 0;
    inner.skipNextMerge = false;
    set({
      sessionId: null,
      sessionStatus: null,
      statusRead: '',
      draftStatusRead: '',
      loadError: null,
      busy: false,
      restoring: false,
      messages: [],
      card: null,
      verification: null,
      setup: null,
      setupLoading: false,
      setupSaving: false,
      setupSaveFailed: false,
      streaming: false,
      awaiting: false,
      composerText: '',
      pendingImages: [],
      ...extra,
    });
  }

  function closeSessionLocally() {
    removeSessionRecords(deps.storage, owner());
    set({ card: null, sessionId: null, sessionStatus: null });
  }

  function dismissSessionDraft(sessionId: string) {
    if (sessionId) deps.dismissDraft?.(sessionId);
  }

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
      rememberedModel = model;
      set({ catalogue: defaultPurchaseModel, model });
      return;
    }
    const model = chooseModel(catalogue);
    rememberedModel = model;
    set({ catalogue, model });
  }

  // Loads the ERP defaults of a new or restored session.
  async function loadDefaults(): Promise<PurchaseSetup | null> {
    return loadSetupDefaults(deps.backendRequest, {
      wxId: (inner.context.service.wxId ?? '').trim(),
      erpCustomerId: inner.context.erpCustomerId,
    });
  }

  // Every save carries a number: only the newest answer applies, and saving ends with it.
  async function saveSetup(sessionId: string, setup: PurchaseSetup): Promise<Fields | null> {
    const headers = core.headers();
    if (!headers || !sessionId) return null;
    const seq = ++inner.setupSeq;
    set({ setupSaving: true });
    try {
      const answer = await purchaseCall(deps.fetchImpl, sessionPath(sessionId, '/setup'), headers, {
        json: setupRequestBody(setup),
      });
      if (seq !== inner.setupSeq || !isOpen(sessionId)) return null;
      if (!answer.ok) {
        throw new Error(
          answerText(
            answer.json,
            ['detail', 'message', 'error'],
            setupTexts.saveFailedStatus(answer.status),
          ) || setupTexts.saveFailed,
        );
      }
      const card = confirmCardPayload(answer.json);
      setCard(card && isConfirmCardShowable(card) ? card : null);
      set({ setupSaveFailed: false });
      return card;
    } catch (error) {
      if (seq === inner.setupSeq && isOpen(sessionId)) {
        set({ setupSaveFailed: true });
        throw error;
      }
      return null;
    } finally {
      if (seq === inner.setupSeq) set({ setupSaving: false });
    }
  }

  function changeSetupFields(change: Partial<PurchaseSetup>) {
    const current = state.setup;
    if (!current) return;
    const next = changeSetup(current, change);
    set({ setup: next });
    const keys = Object.keys(change);
    const sessionId = state.sessionId;
    if ((keys.length === 1 && keys[0] === 'tempOrderId') || !sessionId) return;
    saveSetup(sessionId, next).catch((error: unknown) =>
      deps.notify('error', (error as Error)?.message || setupTexts.saveFailed),
    );
  }

  async function setupNewSession(sessionId: string, created: boolean) {
    set({ setupLoading: true });
    try {
      const setup = await loadDefaults();
      if (!setup || !isOpen(sessionId)) return;
      set({ setup });
      if (created) await saveSetup(sessionId, setup);
    } catch (error) {
      deps.notify('warning', (error as Error)?.message || setupTexts.loadFailed);
    } finally {
      set({ setupLoading: false });
    }
  }

  async function setupRestoredSession(sessionId: string, record: Fields) {
    let defaults: PurchaseSetup | null = null;
    try {
      defaults = await loadDefaults();
    } catch {
      defaults = null;
    }
    if (!isOpen(sessionId) && state.sessionId !== null) return;
    const merged = mergeSetupWithDraft(defaults, record);
    const setup = state.setup ?? merged;
    set({ setup });
    const sync = shouldAutoSyncSetup({
      sessionId,
      sessionStatus: purchaseStatusOf(record),
      draftState: record,
      setupState: setup,
      isReadonly: isReadonlyStatus(purchaseStatusOf(record)),
      isSaving: state.setupSaving,
      alreadySynced: inner.autoSynced.has(sessionId),
    });
    if (!sync) return;
    inner.autoSynced.add(sessionId);
    try {
      await saveSetup(sessionId, setup);
    } catch {
      inner.autoSynced.delete(sessionId);
    }
  }

  async function restorePurchaseSession(
    sessionId: string,
    allowReadonly: boolean,
  ): Promise<boolean> {
    return (await restoreSession(sessionId, allowReadonly)) === 'restored';
  }

  // 'gone' when the backend says the session is gone or closed; 'failed' for anything that may
  // pass (a time-out, a missing hand-off, an expired login).
  async function restoreSession(
    sessionId: string,
    allowReadonly: boolean,
  ): Promise<'restored' | 'gone' | 'failed'> {
    const headers = core.headers();
    if (!headers) return 'failed';
    set({ restoring: true });
    try {
      const stateAnswer = await purchaseCall(
        deps.fetchImpl,
        sessionPath(sessionId, '/state'),
        headers,
      );
      if (!stateAnswer.ok || !isFields(stateAnswer.json))
        throw new RestoreFailure(stateAnswer.status);
      const record = stateAnswer.json;
      const status = purchaseStatusOf(record);
      const readonly = isReadonlyStatus(status);
      if (readonly && !allowReadonly) throw new RestoreFailure(0, true);
      const history = await purchaseCall(
        deps.fetchImpl,
        sessionPath(sessionId, '/messages'),
        headers,
      );
      if (!history.ok) throw new RestoreFailure(history.status);
      const sorted = sortHistory(historyList(history.json));
      const entries = replayPurchaseHistory(renderable(sorted));
      inner.watermark = historyWatermark(sorted, 0);
      inner.processIndex = processIndexOf(entries, 0);
      inner.skipNextMerge = false;
      const messages = entries.map(replayMessage);
      const pending = readonly ? null : pendingChoiceOf(sorted);
      if (pending)
        messages.push(
          textMessage(
            `kefu-options-${pending.kind}`,
            'ai',
            choiceText(pending.question, pending.options),
          ),
        );
      if (messages.length === 0 && !readonly)
        messages.push(textMessage('welcome', 'ai', welcomeText(inner.context.customer)));
      const marker = readAwaitingMarker(deps.storage, owner(), deps.now());
      const awaiting = isAwaitingReply({
        sessionId,
        sessionStatus: sessionStatusRead(record),
        draftStatus: draftStatusRead(record),
        streaming: state.streaming,
        submitting: state.submitting,
        marker,
        messages: sorted,
        now: deps.now(),
      });
      if (!awaiting && marker) {
        const stale =
          marker.sessionId !== sessionId ||
          readonly ||
          deps.now() - marker.sentAt > awaitingReplyWindowMs;
        if (stale) storageRemove(deps.storage, purchaseAwaitingKey(owner()));
      }
      set({ sessionId, messages, awaiting });
      if (!readonly) {
        const card = confirmCardPayload(record);
        if (!state.card && card && isConfirmCardShowable(card)) setCard(card);
        else if (!state.card) void setupRestoredSession(sessionId, record);
      }
      set({
        sessionStatus: status,
        statusRead: sessionStatusRead(record),
        draftStatusRead: draftStatusRead(record),
      });
      if (readonly) onReadonly(sessionId);
      return 'restored';
    } catch (failure) {
      const gone =
        failure instanceof RestoreFailure &&
        (failure.readonly || failure.status === 404 || failure.status === 410);
      return gone ? 'gone' : 'failed';
    } finally {
      set({ restoring: false });
    }
  }

  async function startPurchaseSession() {
    const context = inner.context;
    if (!context.erpCustomerId) {
      deps.notify('warning', sessionTexts.pickCustomer);
      return;
    }
    const headers = core.headers();
    if (!headers) {
      deps.notify('error', sessionTexts.credentialExpired);
      return;
    }
    if (!context.customerWxId) {
      deps.notify('error', sessionTexts.unknownCustomerWxId);
      return;
    }
    set({ busy: true, loadError: null });
    try {
      const answer = await purchaseCall(deps.fetchImpl, `${purchaseBase}/sessions`, headers, {
        json: createSessionBody(context.customerWxId, context.erpCustomerId),
      });
      if (inner.context !== context) return;
      if (!answer.ok) {
        const loadError = answerText(
          answer.json,
          ['detail', 'message'],
          sessionTexts.createFailed(answer.status),
        );
        set({ loadError: loadError || sessionTexts.createFailedPlain });
        return;
      }
      const body = isFields(answer.json) ? answer.json : {};
      const sessionId =
        typeof body.session_id === 'string'
          ? body.session_id.trim()
          : String(body.session_id ?? '');
      if (!sessionId) {
        set({ loadError: sessionTexts.noSessionId });
        return;
      }
      storageWrite(deps.storage, purchaseSessionKey(owner()), sessionId);
      storageRemove(deps.storage, purchaseAwaitingKey(owner()));
      inner.draftEntry = null;
      inner.watermark = 0;
      inner.processIndex = 0;
      inner.skipNextMerge = false;
      set({
        sessionId,
        sessionStatus: 'active',
        statusRead: '',
        draftStatusRead: '',
        awaiting: false,
        messages: [textMessage('welcome', 'ai', welcomeText(context.customer))],
      });
      void setupNewSession(sessionId, body.created !== false);
    } catch (error) {
      if (!isAbort(error)) set({ loadError: (error as Error)?.message || sessionTexts.network });
    } finally {
      set({ busy: false });
    }
  }

  async function openPurchaseSession(
    sessionId: string,
    draft: {
      customerWxId?: string;
      expiresAt?: unknown;
      signalSummary?: string;
      createdAt?: unknown;
    } | null,
  ) {
    clearSession({ review: null });
    inner.draftEntry = draft
      ? {
          sid: sessionId,
          customerWxId: draft.customerWxId ?? '',
          erpCustomerId: inner.context.erpCustomerId,
        }
      : null;
    if (!draft) storageRemove(deps.storage, purchaseReviewKey(owner()));
    set({ busy: true, loadError: null });
    const ok = await restorePurchaseSession(sessionId, true);
    set({ busy: false });
    if (!ok) {
      set({ loadError: sessionTexts.openFailed });
      return;
    }
    const customerWxId = inner.context.customerWxId;
    if (customerWxId && (!draft?.customerWxId || draft.customerWxId === customerWxId)) {
      storageWrite(deps.storage, purchaseSessionKey(owner()), sessionId);
    }
    if (!draft) return;
    const expires =
      typeof draft.expiresAt === 'number'
        ? draft.expiresAt
        : Date.parse(String(draft.expiresAt ?? ''));
    const review: PregenReview = {
      sessionId,
      expiresAt: Number.isFinite(expires) ? expires : null,
    };
    set({ review });
    if (customerWxId && (!draft.customerWxId || draft.customerWxId === customerWxId)) {
      storageWrite(deps.storage, purchaseReviewKey(owner()), encodeReviewRecord(review));
    }
    const parts = [
      customerWxId ? sessionTexts.pregenEntryCustomer(customerWxId) : '',
      draft.signalSummary ?? '',
      createdText(draft.createdAt),
    ].filter((part) => part !== '');
    set((current) => ({
      messages: [
        textMessage(
          `pregen-entry-${sessionId}`,
          'system',
          sessionTexts.pregenEntry(parts.join(' · ')),
        ),
        ...current.messages,
      ],
    }));
  }

  function createdText(value: unknown): string {
    const time =
      typeof value === 'number' ? value : typeof value === 'string' ? Date.parse(value) : NaN;
    if (!Number.isFinite(time)) return '';
    const text = new Date(time).toLocaleString('zh-CN', {
      month: 'numeric',
      day: 'numeric',
      hour: '2-digit',
      minute: '2-digit',
    });
    return sessionTexts.pregenEntryCreated(text);
  }

  function leavePurchaseSession() {
    inner.draftEntry = null;
    removeSessionRecords(deps.storage, owner());
    clearSession({ review: null });
  }

  async function endPurchaseSession() {
    const headers = core.headers();
    const sessionId = state.sessionId;
    if (!headers) return;
    if (sessionId) {
      set({ ending: true });
      try {
        await purchaseCall(deps.fetchImpl, sessionPath(sessionId, ''), headers, {
          method: 'DELETE',
        });
      } catch {
        // The backend forgets the session by itself.
      }
      inner.autoSynced.delete(sessionId);
    }
    removeSessionRecords(deps.storage, owner());
    clearSession({ ending: false });
  }

  // A new context: keep a session opened from a draft of this customer, else reset and restore.
  function setContext(next: ChatContext) {
    disposed = false;
    const previous = inner.context;
    if (previous !== emptyContext && sameCustomer(previous, next)) {
      inner.context = next;
      return;
    }
    const serviceChanged =
      (previous.service.wxId ?? '') !== (next.service.wxId ?? '') ||
      String(previous.service.wxUin ?? previous.service.wx_uin ?? '') !==
        String(next.service.wxUin ?? next.service.wx_uin ?? '');
    inner.context = next;
    if (previous === emptyContext || serviceChanged) void readModels();
    const entry = inner.draftEntry;
    if (
      entry &&
      entry.sid === state.sessionId &&
      (entry.customerWxId === next.customerWxId ||
        (entry.erpCustomerId !== '' && entry.erpCustomerId === next.erpCustomerId))
    ) {
      storageWrite(deps.storage, purchaseSessionKey(owner()), entry.sid);
      if (state.review)
        storageWrite(deps.storage, purchaseReviewKey(owner()), encodeReviewRecord(state.review));
      return;
    }
    inner.draftEntry = null;
    clearSession({
      review: null,
      model: rememberedModel || fallbackModelChoice(state.catalogue),
      setupSaveFailed: false,
    });
    if (!next.erpCustomerId) return;
    const stored = storageRead(deps.storage, purchaseSessionKey(owner()));
    if (!stored || !core.headers()) return;
    const context = next;
    set({ busy: true, loadError: null });
    void restoreSession(stored, false).then((outcome) => {
      if (inner.context !== context) return;
      set({ busy: false });
      if (outcome === 'restored') {
        const review = decodeReviewRecord(storageRead(deps.storage, purchaseReviewKey(owner())));
        if (review?.sessionId === stored) set({ review });
      } else if (outcome === 'gone') {
        removeSessionRecords(deps.storage, owner());
      }
    });
  }

  // Voice input needs the open session and the operator's login.
  const canTranscribe = () => Boolean(state.sessionId && core.headers());

  // The voice transcription of the open session; throws on any failure.
  async function transcribe(audio: Blob, recorderType: string): Promise<string> {
    const sessionId = state.sessionId;
    const headers = core.headers();
    if (!sessionId || !headers) throw new Error('no_session');
    const answer = await purchaseCall(deps.fetchImpl, sessionPath(sessionId, '/asr'), headers, {
      form: voiceForm(audio, recorderType),
    });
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
    storageWrite(deps.storage, purchaseReviewKey(owner()), encodeReviewRecord(next));
  }

  // An order card rebuilt from the local follow record, for a follow-up that points at it.
  function restoreOrderCard(record: FollowRecord) {
    const stamp = core.stamp();
    const inputs: Fields = {
      orderNo: record.orderNo,
      payMoneyYuan: record.amountYuan,
      customerName: record.customerName,
      xcxCode: record.qrCode,
      payType: record.payType,
      needPay: false,
      needAudit: record.needAudit,
      orderType: record.orderType,
      orderId: record.orderId,
      wxid: (inner.context.service.wxId ?? '').trim(),
      shipText: record.shipText,
      toolbarMode: true,
    };
    set((current) => ({
      messages: [
        ...current.messages,
        textMessage(`follow-restore-note-${stamp}`, 'ai', locateTexts.restored(record.orderNo)),
        { key: `follow-restore-${stamp}`, role: 'tool', content: { kind: 'orderSuccess', inputs } },
      ],
    }));
  }

  // The first reply of a session is reported once per session and page session.
  function reportFirstReply() {
    const sessionId = state.sessionId;
    if (sessionId && markFirstOnce(deps.storage, firstReplyMarker(sessionId))) {
      core.report({ action_type: 'first_reply' });
    }
  }

  function dispose() {
    disposed = true;
    turns.abortTurn();
    if (inner.pollTimer !== undefined) deps.timers.clearTimeout(inner.pollTimer);
    inner.pollTimer = undefined;
    inner.context = emptyContext;
    state = { ...state, sessionId: null };
  }

  return {
    getSnapshot: () => state,
    subscribe: listeners.subscribe,
    setContext,
    setFollowLinks(links: FollowLinks) {
      inner.follow = links;
    },
    setComposerText: (composerText: string) => set({ composerText }),
    setPendingImages: (pendingImages: ChatState['pendingImages']) => set({ pendingImages }),
    registerCandidate(key: string, controls: CandidateControls | null) {
      if (controls) inner.cardControls.set(key, controls);
      else inner.cardControls.delete(key);
    },
    markCandidates: core.markCandidates,
    startPurchaseSession,
    restorePurchaseSession,
    openPurchaseSession,
    leavePurchaseSession,
    endPurchaseSession,
    refreshPurchaseState,
    verifyPurchaseState,
    resyncPurchaseState,
    queueQuickMessage,
    changeSetup: changeSetupFields,
    pollOnce,
    onVisible,
    canTranscribe,
    transcribe,
    report: core.report,
    reportFirstReply,
    restoreOrderCard,
    updateReviewExpiry,
    sendPurchaseMessage: turns.sendPurchaseMessage,
    sendPurchaseImages: turns.sendPurchaseImages,
    retryStep: turns.retryStep,
    copyError: turns.copyError,
    ...submission,
    dispose,
  };
}

class RestoreFailure extends Error {
  constructor(
    readonly status: number,
    readonly readonly = false,
  ) {
    super(`restore_failed_${status}`);
  }
}

export type PurchaseChatStore = ReturnType<typeof createPurchaseChatStore>;
