// Keeping the open session in step with the backend: the history poll (with the reply awaited
// elsewhere), state refreshes, verification and throttled resyncs, and the quick-message queue.
import { confirmCardPayload, isConfirmCardShowable } from '../../cards/confirmation';
import { decodeReviewRecord } from '../../cards/pregen/pregenRules';
import { isFields, type Fields } from '../../fields/readers';
import { historyList, historyWatermark, sortHistory } from '../history/replay';
import { pollPath, purchaseCall, sessionPath } from '../protocol/requests';
import { holdsReply, shouldResync, type ResyncReason } from './awaiting';
import type { ChatCore } from './chatCore';
import { orderPending, readsAsReadonly } from './chatState';
import { mergeStored } from './pollMerge';
import { holdsOrderResult, type OrderWatch } from '../submit/orderWatch';
import {
  awaitingReplyWindowMs,
  draftStatusRead,
  historyPollIntervalMs,
  isGoneStatus,
  isReadonlyStatus,
  purchaseAwaitingKey,
  purchaseReviewKey,
  purchaseStatusOf,
  readAwaitingMarker,
  sessionStatusRead,
  storageRead,
  storageRemove,
} from './records';

export function createBackendSync(
  core: ChatCore,
  send: (text: string, source?: string) => void,
  orders: OrderWatch,
) {
  const { deps, inner } = core;

  async function readState(sessionId: string, signal: AbortSignal): Promise<Fields | null> {
    const headers = core.headers();
    if (!headers) return null;
    const answer = await purchaseCall(deps.fetchImpl, sessionPath(sessionId, '/state'), headers, {
      signal,
    });
    if (isGoneStatus(answer.status)) orders.notMadeRead(sessionId);
    return answer.ok && isFields(answer.json) ? answer.json : null;
  }

  function applyStatus(record: Fields) {
    const sessionStatus = purchaseStatusOf(record);
    core.set({
      sessionStatus,
      statusRead: sessionStatusRead(record),
      draftStatusRead: draftStatusRead(record),
    });
    const sessionId = core.get().sessionId;
    if (!sessionId) return;
    orders.stateRead(sessionId, record);
    if (isReadonlyStatus(sessionStatus)) onReadonly(sessionId, record);
  }

  // A session that became read-only no longer offers its draft, and is no longer under review.
  // Its poll stops, so no reply of it is awaited any more, and nothing queued for it is sent; the
  // rest of its history is read once (given when it was read whole), so that what the stream did
  // not bring shows, its order with it.
  function onReadonly(sessionId: string, record: Fields, history?: readonly unknown[]) {
    core.dismissSessionDraft(sessionId);
    clearQueue();
    if (readAwaitingMarker(deps.storage, core.owner(), deps.now())?.sessionId === sessionId)
      storageRemove(deps.storage, purchaseAwaitingKey(core.owner()));
    if (core.get().awaiting) core.set({ awaiting: false });
    if (core.get().review?.sessionId === sessionId) core.set({ review: null });
    // Also when a restore finds it read-only, before the chat shows its review.
    const reviewKey = purchaseReviewKey(core.owner());
    const stored = decodeReviewRecord(storageRead(deps.storage, reviewKey));
    if (stored?.sessionId === sessionId) storageRemove(deps.storage, reviewKey);
    if (history) orders.readonlyReached(sessionId, record, history);
    else
      void readRest(sessionId).then((rest) => {
        if (rest) orders.readonlyReached(sessionId, record, rest);
      });
  }

  // Takes in the stored messages of the answer past the watermark; true when it moved.
  function takeIn(list: readonly Fields[], sessionId: string): boolean {
    const before = inner.history.watermark;
    const shown = core.get().messages;
    const merged = mergeStored(shown, list, inner.history, sessionId);
    inner.history.watermark = historyWatermark(list, before);
    if (merged !== shown) core.set({ messages: merged });
    return inner.history.watermark > before;
  }

  // The whole history, its messages past the watermark taken in (a poll may have taken in the
  // order's result already); null once the session is no longer open.
  async function readRest(sessionId: string): Promise<Fields[] | null> {
    const scope = core.sessionScope();
    const headers = core.headers();
    if (scope.sessionId !== sessionId || !headers) return null;
    let list: Fields[] = [];
    try {
      const answer = await purchaseCall(
        deps.fetchImpl,
        sessionPath(sessionId, '/messages'),
        headers,
        { signal: scope.signal },
      );
      if (!scope.open()) return null;
      if (answer.ok) list = sortHistory(historyList(answer.json));
    } catch {
      if (!scope.open()) return null;
    }
    takeIn(list, sessionId);
    return list;
  }

  // A refresh asked for a session no longer open does nothing; a turn or a verification begun
  // meanwhile has the newer word.
  async function refreshPurchaseState(sessionId: string, keepStreamCard: boolean) {
    const scope = core.sessionScope();
    if (scope.sessionId !== sessionId) return;
    const generation = inner.generation;
    let record: Fields | null = null;
    try {
      record = await readState(sessionId, scope.signal);
    } catch {
      return;
    }
    if (generation !== inner.generation || !record || !scope.open()) return;
    applyStatus(record);
    const card = confirmCardPayload(record);
    if (card && isConfirmCardShowable(card)) core.setCard(card);
    else if (!(keepStreamCard && inner.cardArrived)) core.setCard(null);
  }

  // An answer that changed the session, or was overtaken by a turn: the session's state says where
  // both stand. A turn still streaming reads it when it ends; read sooner, it may not hold the
  // turn's order yet, or come back older than the turn's card. Once the turn has ended, that read
  // is out or even answered (its stream may stay open a while), and may predate the answer.
  function refreshAfterTurn(sessionId: string) {
    const waitsForTurnEnd = core.get().streaming && inner.turn !== null && !inner.turn.ended;
    if (!waitsForTurnEnd) void refreshPurchaseState(sessionId, false);
  }

  async function verifyPurchaseState(sessionId: string): Promise<boolean> {
    // A session closed meanwhile (an order submitted in the stream) has nothing to verify; a
    // mark left for it would hold back the next session's resyncs.
    const scope = core.sessionScope();
    if (scope.sessionId !== sessionId) return false;
    inner.generation += 1;
    const generation = inner.generation;
    core.set({ verification: { sid: sessionId, status: 'pending' } });
    let record: Fields | null = null;
    try {
      record = await readState(sessionId, scope.signal);
    } catch {
      record = null;
    }
    // Every change of session clears the verification with it.
    if (generation !== inner.generation || !scope.open()) return false;
    if (!record) {
      core.set({ verification: { sid: sessionId, status: 'failed' } });
      return false;
    }
    applyStatus(record);
    const card = confirmCardPayload(record);
    core.setCard(
      !isReadonlyStatus(core.get().sessionStatus) && card && isConfirmCardShowable(card)
        ? card
        : null,
    );
    core.set({ verification: null });
    return true;
  }

  // Messages taken in while out of view, whose state is not read yet.
  let stateOwed = false;

  function catchUp() {
    if (stateOwed && !deps.isHidden?.()) void resyncPurchaseState('messages');
  }

  async function resyncPurchaseState(reason: ResyncReason) {
    const state = core.get();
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
    stateOwed = false;
    inner.lastResyncAt = now;
    inner.resyncInFlight = true;
    try {
      await refreshPurchaseState(sessionId, false);
    } finally {
      inner.resyncInFlight = false;
    }
  }

  // A text waiting in the queue is the chat's work until it is sent or its session goes: the
  // chat is kept, as nothing else would bring the text back.
  function queueQuickMessage(text: string, source?: string) {
    // With no session open nothing would ever send it: the turn says so.
    if (!core.get().sessionId) return send(text, source);
    let leave = () => {};
    void core.track(new Promise<void>((resolve) => (leave = resolve)));
    inner.queue.push({ text, ...(source ? { source } : {}), leave });
    drainQueue();
  }

  // One queued text per finished turn; none while a reply streams or is awaited, nor while an
  // order of the session is out, which the text could have the agent change or make again.
  function drainQueue() {
    const state = core.get();
    const held = state.streaming || state.awaiting || orderPending(state);
    if (held || !state.sessionId || inner.queue.length === 0) return;
    const next = inner.queue.shift()!;
    send(next.text, next.source);
    next.leave();
  }

  function clearQueue() {
    const left = inner.queue;
    inner.queue = [];
    left.forEach((queued) => queued.leave());
  }

  // The history poll: one tick every interval while a session is open and writable, or its order
  // is out still (made, its number not known yet).
  function schedulePoll() {
    const state = core.get();
    const wanted =
      Boolean(state.sessionId) &&
      (!isReadonlyStatus(state.sessionStatus) || state.orderOut) &&
      !state.busy;
    if (wanted && inner.pollTimer === undefined) {
      inner.pollTimer = deps.timers.setTimeout(() => {
        inner.pollTimer = undefined;
        void pollOnce();
        schedulePoll();
      }, historyPollIntervalMs);
    } else if (!wanted && inner.pollTimer !== undefined) {
      stopPoll();
    }
  }

  function stopPoll() {
    if (inner.pollTimer !== undefined) deps.timers.clearTimeout(inner.pollTimer);
    inner.pollTimer = undefined;
  }

  async function pollOnce() {
    const scope = core.sessionScope();
    const sessionId = scope.sessionId;
    const headers = core.headers();
    if (!sessionId || !headers || deps.isHidden?.() || core.get().streaming || inner.pollInFlight)
      return;
    inner.pollInFlight = true;
    const turnsBegun = inner.turnsBegun;
    try {
      const answer = await purchaseCall(
        deps.fetchImpl,
        pollPath(sessionId, inner.history.watermark),
        headers,
        { signal: scope.signal },
      );
      if (isGoneStatus(answer.status)) orders.notMadeRead(sessionId);
      // An answer asked for before a turn began may hold that turn's question while the poll
      // knew nothing of the turn: the next poll asks again. A state read meanwhile changes
      // nothing of what it holds, and one that closed the session leaves no next poll.
      if (!answer.ok || !scope.open() || core.get().streaming || turnsBegun !== inner.turnsBegun)
        return;
      const list = sortHistory(historyList(answer.json));
      // Hidden meanwhile, the chat reads nothing more until it is in view again, and then reads
      // the state the messages it took in left.
      const reason = takeIn(list, sessionId) ? 'messages' : 'beat';
      if (!deps.isHidden?.()) void resyncPurchaseState(reason);
      else if (reason === 'messages') stateOwed = true;
      // An order out, or one the history shows made (by a turn the page no longer hears): the
      // state tells where the session stands (a card shown holds back the resync).
      const ordered = core.get().orderOut || holdsOrderResult(list);
      if (ordered && !deps.isHidden?.()) void refreshPurchaseState(sessionId, false);
      // A reply shown ends its marker also when the chat does not await it, so that the page
      // coming back into view does not await it again.
      const marker = readAwaitingMarker(deps.storage, core.owner(), deps.now());
      if (core.get().awaiting || marker) {
        const answered = holdsReply(list, marker?.watermark ?? 0);
        if (answered || !marker || deps.now() - marker.sentAt > awaitingReplyWindowMs) {
          storageRemove(deps.storage, purchaseAwaitingKey(core.owner()));
          if (core.get().awaiting) {
            core.set({ awaiting: false });
            drainQueue();
          }
        }
      }
    } catch {
      // An unreadable poll ends here; the next tick tries again.
    } finally {
      inner.pollInFlight = false;
    }
  }

  function onVisible() {
    const sessionId = core.get().sessionId;
    if (!sessionId) return;
    const marker = readAwaitingMarker(deps.storage, core.owner(), deps.now());
    if (
      marker &&
      marker.sessionId === sessionId &&
      deps.now() - marker.sentAt <= awaitingReplyWindowMs &&
      !core.get().streaming
    ) {
      core.set({ awaiting: true });
    }
    void pollOnce();
    void resyncPurchaseState('visibility');
  }

  return {
    refreshPurchaseState,
    refreshAfterTurn,
    verifyPurchaseState,
    resyncPurchaseState,
    queueQuickMessage,
    drainQueue,
    clearQueue,
    schedulePoll,
    stopPoll,
    pollOnce,
    onVisible,
    catchUp,
    onReadonly,
  };
}
