// The life of the chat's session: its customer shown, start, restore, opening a draft's session,
// leaving, ending and closing it after a submission.
import { confirmCardPayload, isConfirmCardShowable } from '../../cards/confirmation';
import {
  decodeReviewRecord,
  encodeReviewRecord,
  type PregenReview,
} from '../../cards/pregen/pregenRules';
import { member, isFields, idOf, amountOf, dateAt, type Fields } from '../../fields/readers';
import { isPathId } from '../../host/fetch/pathSegment';
import {
  historyList,
  historyWatermark,
  pendingChoiceOf,
  processIndexOf,
  renderable,
  replayPurchaseHistory,
  sortHistory,
} from '../history/replay';
import { choiceText } from '../protocol/eventTexts';
import { createSessionBody, purchaseBase, purchaseCall, sessionPath } from '../protocol/requests';
import { answerText } from '../submit/submitResult';
import { sessionTexts } from '../texts';
import { holdsMarkedReply, isAwaitingReply } from './awaiting';
import type { ChatCore } from './chatCore';
import { pregenEntryKey, textMessage, type ChatState } from './chatState';
import { freshHistory, replayMessage } from './pollMerge';
import { namesAnotherCustomer } from './sessionCustomer';
import type { SessionScope } from './sessionScope';
import {
  awaitingReplyWindowMs,
  draftStatusRead,
  isGoneStatus,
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

const isAbort = (error: unknown) => (error as { name?: unknown } | null)?.name === 'AbortError';

// "." and ".." are no session: every request path of the session would resolve elsewhere.
const sessionIdOf = (answer: unknown) => {
  const id = idOf(member(answer, 'session_id'));
  return isPathId(id) ? id : '';
};

type RestoreOutcome = 'restored' | 'gone' | 'failed';

// What a restore came to, with the scope of the session open when it ended: the restored one,
// or else the one it started in.
interface Restore {
  outcome: RestoreOutcome;
  scope: SessionScope;
}

class RestoreFailure extends Error {
  constructor(
    readonly status: number,
    // The session is not this chat's to show: read-only where that is refused, or another
    // customer's.
    readonly refused = false,
  ) {
    super(`restore_failed_${status}`);
  }
}

export interface LifecycleParts {
  abortTurn(): void;
  readModels(): void;
  setupNewSession(created: boolean): Promise<void>;
  setupRestoredSession(sessionId: string, record: Fields): Promise<void>;
  onReadonly(sessionId: string, record: Fields, history?: readonly unknown[]): void;
  // Shows the answer kept for the session's order; true when it closed the session.
  takeOrder(sessionId: string): boolean;
  // The session was not read back, or was left for a new one: the answer of its order out is
  // taken once it lands; true while there is one to take.
  takeOrderWhenAnswered(sessionId: string): boolean;
  orderOut(sessionId: string): boolean;
  // The session is gone: its order out was not made.
  orderNotMade(sessionId: string): void;
  // What waits for the chat's orders is taken, or shown as out.
  recheckOrders(): void;
}

export function createLifecycle(core: ChatCore, parts: LifecycleParts) {
  const { deps, inner } = core;

  // Drops everything of the open session from the chat (not from storage), the results of
  // submitted orders too.
  function clearSession(extra: Partial<ChatState> = {}) {
    parts.abortTurn();
    inner.cardArrived = false;
    core.clearQueue();
    inner.history = freshHistory();
    core.set({
      sessionId: null,
      sessionStatus: null,
      statusRead: '',
      draftStatusRead: '',
      loadError: null,
      busy: false,
      restoring: false,
      ending: false,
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
      messages: [],
    });
  }

  function closeSessionLocally() {
    const sessionId = core.get().sessionId;
    if (sessionId) removeSessionRecords(deps.storage, core.owner(), sessionId);
    // Nothing is awaited of a session closed here, not even a reply a broken turn left pending
    // or its setup still being read or saved, and nothing queued for it is sent.
    core.clearQueue();
    core.set({
      card: null,
      sessionId: null,
      sessionStatus: null,
      verification: null,
      awaiting: false,
      ending: false,
      setupLoading: false,
      setupSaving: false,
    });
  }

  // The chat is first shown for its customer: the customer's stored session.
  function mount() {
    parts.readModels();
    void readBackStored();
  }

  // Answers once what it began is done, the chat's orders looked at again.
  function readBackStored(): Promise<void> {
    const done = Promise.resolve();
    if (!inner.context.erpCustomerId) return done;
    const stored = storageRead(deps.storage, purchaseSessionKey(core.owner()));
    if (!stored || !core.headers()) return done;
    // An order of the session answered while no chat of it was there: its result ends it. One
    // that left the session open shows once it is restored, which would drop it from the screen.
    if (parts.orderOut(stored) && parts.takeOrder(stored)) return done;
    core.set({ busy: true, loadError: null });
    // What the restore came to is applied within its work: a chat passed by meanwhile is dropped
    // only after a gone session's records are.
    return core.track(
      restoreSession(stored, false)
        .then(({ outcome, scope }) => {
          if (!scope.open()) return;
          core.set({ busy: false });
          // An answer kept for the session's order as it was read back: its result ends it.
          if (parts.takeOrder(stored) && outcome === 'restored') return;
          if (outcome === 'gone') parts.orderNotMade(stored);
          const awaited = outcome !== 'restored' && parts.takeOrderWhenAnswered(stored);
          if (outcome === 'restored') {
            const review = decodeReviewRecord(
              storageRead(deps.storage, purchaseReviewKey(core.owner())),
            );
            if (review?.sessionId === stored) core.set({ review });
          } else if (outcome === 'gone' && !awaited) {
            // While its order's answer is still to show, the customer's next chat finds it by the
            // session stored; taking it removes what is stored of the session.
            removeSessionRecords(deps.storage, core.owner(), stored);
          }
        })
        // The orders of sessions left before waited for the restore: they go on now.
        .finally(() => {
          if (!core.dropped()) parts.recheckOrders();
        }),
    );
  }

  async function restorePurchaseSession(
    sessionId: string,
    allowReadonly: boolean,
  ): Promise<boolean> {
    return (await restoreSession(sessionId, allowReadonly)).outcome === 'restored';
  }

  // 'gone' when the backend says the session is gone or closed; 'failed' for anything that may
  // pass (a time-out, a missing hand-off, an expired login). Once another session was opened,
  // started or left meanwhile, the answer is left alone and the scope given back is closed.
  async function restoreSession(sessionId: string, allowReadonly: boolean): Promise<Restore> {
    let scope = core.sessionScope();
    const headers = core.headers();
    if (!headers) return { outcome: 'failed', scope };
    core.set({ restoring: true });
    const before = new Set(core.get().messages.map((message) => message.key));
    try {
      const stateAnswer = await purchaseCall(
        deps.fetchImpl,
        sessionPath(sessionId, '/state'),
        headers,
        { signal: scope.signal },
      );
      if (!scope.open()) return { outcome: 'failed', scope };
      if (!stateAnswer.ok || !isFields(stateAnswer.json))
        throw new RestoreFailure(stateAnswer.status);
      const record = stateAnswer.json;
      if (namesAnotherCustomer(record, inner.context)) throw new RestoreFailure(0, true);
      const status = purchaseStatusOf(record);
      const readonly = isReadonlyStatus(status);
      // A session whose order went in while no chat of it was there to hear the answer (the page
      // reloaded, or its chat was dropped, also before the agent's turn told of its order) is
      // shown with its order.
      const ordered = parts.orderOut(sessionId) || status === 'submitted';
      if (readonly && !allowReadonly && !ordered) {
        // Closed while the chat did not hold it (elsewhere, or while another account was shown):
        // its draft is no longer on offer either.
        core.dismissSessionDraft(sessionId);
        throw new RestoreFailure(0, true);
      }
      const history = await purchaseCall(
        deps.fetchImpl,
        sessionPath(sessionId, '/messages'),
        headers,
        { signal: scope.signal },
      );
      if (!scope.open()) return { outcome: 'failed', scope };
      if (!history.ok) throw new RestoreFailure(history.status);
      const sorted = sortHistory(historyList(history.json));
      const entries = replayPurchaseHistory(renderable(sorted));
      inner.history = {
        watermark: historyWatermark(sorted, 0),
        processIndex: processIndexOf(entries, 0),
        liveTurns: [],
      };
      const messages = entries.map((entry) => replayMessage(entry, sessionId));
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
      const marker = readAwaitingMarker(deps.storage, core.owner(), deps.now());
      const state = core.get();
      const awaiting = isAwaitingReply({
        sessionId,
        sessionStatus: sessionStatusRead(record),
        draftStatus: draftStatusRead(record),
        streaming: state.streaming,
        submitting: state.submitting === sessionId,
        marker,
        messages: sorted,
        now: deps.now(),
      });
      // A reply the history already holds is past every later poll's watermark, so only here can
      // it end its marker, which would otherwise make the page coming back into view await it.
      if (!awaiting && marker) {
        const ended =
          marker.sessionId !== sessionId ||
          readonly ||
          deps.now() - marker.sentAt > awaitingReplyWindowMs ||
          holdsMarkedReply(sorted, marker);
        if (ended) storageRemove(deps.storage, purchaseAwaitingKey(core.owner()));
      }
      // What the chat added while the history was read (a card a follow-up rebuilt) stays.
      const added = core.get().messages.filter((message) => !before.has(message.key));
      core.set({
        sessionId,
        messages: [...messages, ...added],
        awaiting,
      });
      scope = core.sessionScope();
      if (!readonly) {
        const card = confirmCardPayload(record);
        if (!core.get().card && card && isConfirmCardShowable(card)) core.setCard(card);
        else if (!core.get().card) void parts.setupRestoredSession(sessionId, record);
      }
      core.set({
        sessionStatus: status,
        statusRead: sessionStatusRead(record),
        draftStatusRead: draftStatusRead(record),
      });
      if (readonly) parts.onReadonly(sessionId, record, sorted);
      return { outcome: 'restored', scope };
    } catch (failure) {
      const gone =
        failure instanceof RestoreFailure &&
        (failure.refused || isGoneStatus(failure.status));
      return { outcome: gone ? 'gone' : 'failed', scope };
    } finally {
      if (scope.open()) core.set({ restoring: false });
    }
  }

  // One start at a time: a start asked for while one is on its way (a replenish, a second click)
  // joins it, unless another session was opened or entered since that one began.
  function startPurchaseSession(): Promise<SessionScope | null> {
    const running = inner.starting;
    if (running?.scope.open()) return running.done;
    const scope = core.sessionScope();
    const done = core.track(createSession(scope));
    inner.starting = { scope, done };
    void done.finally(() => {
      if (inner.starting?.done !== done) return;
      inner.starting = null;
      // An order's answer that landed meanwhile shows in the session started.
      if (!core.dropped()) parts.recheckOrders();
    });
    return done;
  }

  // Answers the scope of the session started, or null. A start is for the chat as it was at the
  // click: once another session was opened or entered meanwhile, the session made is left to the
  // backend, and neither the chat nor the stored records take it.
  async function createSession(atClick: SessionScope): Promise<SessionScope | null> {
    const context = inner.context;
    if (!context.erpCustomerId) {
      deps.notify('warning', sessionTexts.pickCustomer);
      return null;
    }
    const headers = core.headers();
    if (!headers) {
      deps.notify('error', sessionTexts.credentialExpired);
      return null;
    }
    if (!context.customerWxId) {
      deps.notify('error', sessionTexts.unknownCustomerWxId);
      return null;
    }
    let scope = atClick;
    core.set({ busy: true, loadError: null });
    try {
      const answer = await purchaseCall(deps.fetchImpl, `${purchaseBase}/sessions`, headers, {
        json: createSessionBody(context.customerWxId, context.erpCustomerId),
      });
      if (!scope.open()) return null;
      const sessionId = answer.ok ? sessionIdOf(answer.json) : '';
      if (!answer.ok) {
        const loadError = answerText(
          answer.json,
          ['detail', 'message'],
          sessionTexts.createFailed(answer.status),
        );
        core.set({ loadError: loadError || sessionTexts.createFailedPlain });
        return null;
      }
      if (!sessionId) {
        core.set({ loadError: sessionTexts.noSessionId });
        return null;
      }
      // The session left with its order out is watched still: its answer shows here.
      const left = core.get().sessionId;
      if (left) parts.takeOrderWhenAnswered(left);
      storageWrite(deps.storage, purchaseSessionKey(core.owner()), sessionId);
      storageRemove(deps.storage, purchaseAwaitingKey(core.owner()));
      // The closed session's turn may still be streaming the agent's last words.
      parts.abortTurn();
      core.clearQueue();
      inner.history = freshHistory();
      core.set({
        sessionId,
        sessionStatus: 'active',
        statusRead: '',
        draftStatusRead: '',
        streaming: false,
        awaiting: false,
        verification: null,
        // A restore on its way is for a session no longer wanted.
        restoring: false,
        // A new session is moving on: nothing of the one before shows or acts on it, not even
        // the setup its order was made with, until the new session's defaults are read.
        messages: [textMessage('welcome', 'ai', welcomeText(context.customer))],
        setup: null,
        // A save still on its way is the session's before: its answer leaves this one alone.
        setupSaving: false,
        setupSaveFailed: false,
      });
      scope = core.sessionScope();
      const body = isFields(answer.json) ? answer.json : {};
      const done = parts.setupNewSession(body.created !== false);
      inner.newSessionSetup = { sid: sessionId, done };
      return scope;
    } catch (error) {
      if (!isAbort(error) && scope.open())
        core.set({ loadError: (error as Error)?.message || sessionTexts.network });
      return null;
    } finally {
      if (scope.open()) core.set({ busy: false });
    }
  }

  const openPurchaseSession = (...args: Parameters<typeof openSession>) =>
    core.track(openSession(...args));

  async function openSession(
    sessionId: string,
    draft: {
      customerWxId?: string;
      expiresAt?: number | null;
      signalSummary?: string;
      createdAt?: number | null;
    } | null,
  ) {
    clearSession({ review: null });
    if (!draft) storageRemove(deps.storage, purchaseReviewKey(core.owner()));
    core.set({ busy: true, loadError: null });
    const { outcome, scope } = await restoreSession(sessionId, true);
    if (!scope.open()) return;
    core.set({ busy: false });
    if (outcome !== 'restored') {
      core.set({ loadError: sessionTexts.openFailed });
      return;
    }
    // The answer kept for the session's order, which no chat of it took yet, shows here.
    if (parts.takeOrder(sessionId)) return;
    const customerWxId = inner.context.customerWxId;
    const ours = customerWxId && (!draft?.customerWxId || draft.customerWxId === customerWxId);
    if (ours) storageWrite(deps.storage, purchaseSessionKey(core.owner()), sessionId);
    if (!draft) return;
    const review: PregenReview =
      { sessionId, expiresAt: amountOf(draft.expiresAt, { numbersOnly: true }) };
    core.set({ review });
    if (ours)
      storageWrite(deps.storage, purchaseReviewKey(core.owner()), encodeReviewRecord(review));
    const entryParts = [
      customerWxId ? sessionTexts.pregenEntryCustomer(customerWxId) : '',
      draft.signalSummary ?? '',
      createdText(draft.createdAt),
    ].filter((part) => part !== '');
    core.set((current) => ({
      messages: [
        textMessage(
          pregenEntryKey(sessionId),
          'system',
          sessionTexts.pregenEntry(entryParts.join(' · ')),
        ),
        ...current.messages,
      ],
    }));
  }

  function createdText(value: number | null | undefined): string {
    const time = typeof value === 'number' ? dateAt(value) : null;
    if (time === null) return '';
    const text = time.toLocaleString('zh-CN', {
      month: 'numeric',
      day: 'numeric',
      hour: '2-digit',
      minute: '2-digit',
    });
    return sessionTexts.pregenEntryCreated(text);
  }

  function leavePurchaseSession() {
    removeSessionRecords(deps.storage, core.owner());
    clearSession({ review: null });
  }

  // An ignored draft's session is the customer's no more: left when it is open or still being
  // read back, and no longer stored, also once its chat was dropped.
  function leaveDraftSession(sessionId: string) {
    const { sessionId: open, restoring } = core.get();
    const stored = storageRead(deps.storage, purchaseSessionKey(core.owner()));
    removeSessionRecords(deps.storage, core.owner(), sessionId);
    if (open === sessionId || (restoring && stored === sessionId)) clearSession({ review: null });
  }

  const endPurchaseSession = () => core.track(endSession());

  // The end's answer removes the stored records of its own session only.
  async function endSession() {
    const headers = core.headers();
    const scope = core.sessionScope();
    const sessionId = scope.sessionId;
    if (!headers) return;
    if (sessionId) {
      core.set({ ending: true });
      try {
        await purchaseCall(deps.fetchImpl, sessionPath(sessionId, ''), headers, {
          method: 'DELETE',
        });
      } catch {
        // The backend forgets the session by itself.
      }
      inner.autoSynced.delete(sessionId);
      // A session the operator opened while the backend forgot this one stays open.
      if (!scope.open()) return;
    }
    removeSessionRecords(deps.storage, core.owner(), sessionId ?? undefined);
    clearSession();
  }

  return {
    mount,
    readBackStored,
    clearSession,
    closeSessionLocally,
    startPurchaseSession,
    restorePurchaseSession,
    openPurchaseSession,
    leavePurchaseSession,
    leaveDraftSession,
    endPurchaseSession,
  };
}
