// How a chat follows its session's order through the order record: it says whether one is out,
// shows the answer once, only while it is in the operator's view (its own, or one kept for it by
// a chat hidden or dropped since, or by another chat of the session), and shows an order made out
// of its sight when its session turns read-only, also of a session it has left since.
import { confirmCardPayload } from '../../cards/confirmation';
import { asFields, idOf, isFields, wordedText, type Fields } from '../../fields/readers';
import { historyList, sortHistory } from '../history/replay';
import { orderResultOf } from '../protocol/eventTexts';
import { purchaseCall, sessionPath } from '../protocol/requests';
import type { ChatCore } from '../session/chatCore';
import type { PurchaseMessage } from '../session/chatState';
import {
  createOrderChanges,
  createOrderRecords,
  orderAnswerWindowMs,
  type FollowUpDue,
  type OrderAnswer,
  type OrderKey,
  type OrderOut,
} from '../session/orderRecords';
import {
  draftStatusRead,
  forgetLeftSession,
  historyPollIntervalMs,
  isGoneStatus,
  isReadonlyStatus,
  keepLeftSession,
  purchaseSessionKey,
  purchaseStatusOf,
  readLeftSessions,
  removeSessionRecords,
  storageRead,
} from '../session/records';
import { orderTexts, submitTexts } from '../texts';
import { chatOrderInputs, followUpOrder, shipTextOf } from './orderFollowUp';
import { manualPaymentNotes, orderRefOf, prepaySuccessText } from './submitResult';

const submissionTools = ['submit_purchase_form', 'submit_prepay_recharge'];

export const isSubmissionTool = (name: string) => submissionTools.includes(name);

// The result the history keeps of the session's last accepted submission.
function storedResult(history: readonly unknown[]): { tool: string; result: Fields } | null {
  for (const message of [...history].reverse()) {
    if (!isFields(message) || message.message_type !== 'tool_result') continue;
    const content = asFields(message.content);
    const tool = wordedText(content.tool_name) || wordedText(message.tool_name);
    if (!isSubmissionTool(tool) || content.success === false) continue;
    return { tool, result: orderResultOf(content.result ?? content.data) };
  }
  return null;
}

// The history holds the result of an accepted submission.
export const holdsOrderResult = (history: readonly unknown[]) => storedResult(history) !== null;

// The number of the order a message shows the result of.
const shownOrderNo = (message: PurchaseMessage) =>
  message.content.kind === 'orderSuccess' ? idOf(message.content.inputs.orderNo) : '';

// The chat's notice of an order its session's state showed made, and the notes that go with it.
const submittedKey = (sessionId: string) => `order-submitted-${sessionId}`;
const isSubmittedNotice = (message: PurchaseMessage, sessionId: string) =>
  message.key === submittedKey(sessionId) || message.key.startsWith(`${submittedKey(sessionId)}-`);

export function createOrderWatch(core: ChatCore) {
  const { deps } = core;
  const records = createOrderRecords(deps.storage, deps.orderChanges ?? createOrderChanges());
  // The sessions this chat sent an order for, or could not read back or left for a new one with
  // their order out, whose answer it takes once back in view, also when another session is open.
  const sentHere = new Set<string>();
  // Of those, the ones no longer open whose state is being read, and when they are read again.
  const readingLeft = new Set<string>();
  // The sessions whose order's result the chat shows: no word of where to look goes beside it.
  const resultShown = new Set<string>();
  let readLeftAgain: unknown;
  // A read-back of the stored session for an order unheard is on its way or ending.
  let readingBack = false;

  const inView = () => !deps.isHidden?.();

  // Watched no more here, nor by the customer's next chat.
  function unwatch(sessionId: string) {
    sentHere.delete(sessionId);
    forgetLeftSession(deps.storage, core.owner(), sessionId);
  }

  // An answer kept for a refusal that left the session open locks nothing: only its notice waits.
  // Nor, in a chat that reads its session as ended, does an order a chat of the session showed
  // made while its request is still on its way.
  const isOut = (sessionId: string | null) => {
    if (sessionId === null) return false;
    const key = core.orderKey(sessionId);
    const record = records.read(key);
    if (record === null || (records.madeShown(key) !== null && readsEnded(sessionId))) return false;
    return !(record.state === 'answered' && record.closes === null);
  };
  const readsEnded = (sessionId: string) =>
    core.get().sessionId === sessionId && isReadonlyStatus(core.get().sessionStatus);

  // Before the order leaves the page, with what it owes once made (what a request of it still
  // out owes, when this one tells nothing); answers the call that tells its request settled,
  // answered or not.
  function orderSent(sessionId: string, followUp: FollowUpDue | null = null) {
    sentHere.add(sessionId);
    records.out(core.orderKey(sessionId), deps.now(), followUp ?? followUpOf(sessionId));
    return records.awaitAnswer(core.orderKey(sessionId));
  }

  // A request of the order was refused: the session offers it again, unless another of its
  // requests is still on its way, whose answer tells.
  function requestRefused(sessionId: string) {
    const key = core.orderKey(sessionId);
    // An answer kept unshown (another of its requests made the order) still waits to be shown.
    if (!records.answerDue(key) && records.read(key)?.state !== 'answered') orderEnded(sessionId);
  }

  // What the order out still owes: nothing once another chat learned of it first.
  function followUpOf(sessionId: string): FollowUpDue | null {
    const record = records.read(core.orderKey(sessionId));
    return record?.state === 'out' ? record.followUp : null;
  }

  // This chat heard how the order ended: no other chat needs to read the session's state for it.
  function orderEnded(sessionId: string) {
    if (core.get().sessionId === sessionId && core.get().orderOut) core.set({ orderOut: false });
    records.end(core.orderKey(sessionId));
  }

  // Every answer goes to the record; a chat of its session in view takes it from there, this one
  // at once when it is, else when it is back in view, or the customer's next chat.
  function orderAnswered(sessionId: string, answer: OrderAnswer) {
    const key = core.orderKey(sessionId);
    // Also when an earlier answer of the order was taken here already.
    sentHere.add(sessionId);
    // What an answer of the order shows and says, a request of it failing after it does not again.
    const shown = records.madeShown(key);
    if (shown)
      records.shownMade(key, {
        word: answer.notice?.kind === 'success' ? '' : shown.word,
        results: answer.results.length > 0 ? [] : shown.results,
      });
    const kept = records.read(key);
    // A refusal landing after another request of the session made the order leaves the result
    // kept for it as it is.
    const keptResult = kept?.state === 'answered' && kept.results.length > 0;
    if (keptResult && answer.results.length === 0) return;
    records.answered(key, answer);
  }

  // A request of the order failed (a server error, a lost connection), maybe after the order was
  // made: unless a chat of the session showed it made already, its state is read first. Shown
  // made, that is its answer; with no number known yet, its state tells when it names the order.
  async function requestFailed(sessionId: string, text: string) {
    const key = core.orderKey(sessionId);
    const state = records.madeShown(key) === null ? await readOrder(sessionId) : null;
    const made = records.madeShown(key);
    if (made === null) {
      // Made all the same (another answer told of it, or its history is still to read): the
      // order's record, or the state read again, tells the rest; the chat shows its session
      // ended meanwhile.
      if (state !== null && draftStatusRead(state) === 'submitted') {
        if (core.get().sessionId === sessionId) void core.refreshPurchaseState(sessionId, false);
        return;
      }
      const order = records.read(key);
      // Out of view, the failure waits with the order for whichever chat finds it not made.
      if (inView() || order?.state !== 'out') deps.notify('error', text);
      else records.out(key, order.sentAt, order.followUp, text);
      return;
    }
    if (!made.word) return;
    const notice = { kind: 'success' as const, text: made.word };
    // A result another answer of the order brought, kept unshown, stays: only the word is added.
    const kept = records.read(key);
    if (kept?.state === 'answered' && kept.results.length > 0) {
      const { results, closes } = kept;
      orderAnswered(sessionId, { notice: kept.notice ?? notice, results, closes });
    } else orderAnswered(sessionId, { notice, results: made.results, closes: 'made' });
  }

  function show(sessionId: string, answer: OrderAnswer) {
    if (answer.notice) deps.notify(answer.notice.kind, answer.notice.text);
    // The session's state may have told of the order first: its result takes that notice's place.
    // A result the chat shows already (another answer of the order brought it) is not shown twice.
    if (answer.results.length > 0) {
      const orderNo = shownOrderNo(answer.results[0]);
      if (orderNo) resultShown.add(sessionId);
      core.updateMessages((shown) => {
        const rest = shown.filter((message) => !isSubmittedNotice(message, sessionId));
        const already = orderNo && rest.some((message) => shownOrderNo(message) === orderNo);
        return already ? rest : [...rest, ...answer.results];
      });
    }
    if (!answer.closes) return;
    if (core.get().sessionId === sessionId) core.closeSessionLocally();
    else removeSessionRecords(deps.storage, core.owner(), sessionId);
    if (answer.closes === 'made') core.dismissSessionDraft(sessionId);
  }

  // Shows the answer kept for the session, once, whichever chat in view takes it first; answers
  // whether it ended the session (made its order, or refused it for good). A session read as
  // read-only stays open as such, its restore too. While a new session is starting, the answer
  // waits for it: closing the session would drop the start, and the start clears the screen.
  function take(sessionId: string): boolean {
    const record = records.read(core.orderKey(sessionId));
    if (record?.state !== 'answered' || !inView() || core.inner.starting) return false;
    unwatch(sessionId);
    // The chat whose request brought the answer goes on from it itself; any other reads the
    // session's state, as for an order that ended out of its sight.
    if (record.closes || core.inner.submitsInFlight.has(sessionId)) orderEnded(sessionId);
    else records.end(core.orderKey(sessionId));
    const state = core.get();
    const keepOpen = state.sessionId === sessionId && isReadonlyStatus(state.sessionStatus);
    show(sessionId, keepOpen ? { ...record, closes: null } : record);
    return Boolean(record.closes);
  }

  // Any order record changed, or the chat came into view: the answers kept for the open session
  // and for those the chat sent are taken, or whether one is out is shown. An order out that
  // ended without this chat hearing its answer (another chat of the session took it) leaves the
  // session's state to tell, and what the chat held back for it to go after.
  function recheck() {
    for (const sent of [...sentHere]) {
      if (sent === core.get().sessionId) continue;
      const held = records.read(core.orderKey(sent)) !== null;
      if (held && take(sent)) continue;
      if (unheard(sent)) {
        // A read-back ends by looking again: that look does not start the next, which waits a
        // poll, as a read-back failing again would leave the order unseen while the operator
        // stays.
        if (!readingBack) {
          readingBack = true;
          void core.readBackStoredSession().finally(() => (readingBack = false));
        }
        readAgainLater(sent, false);
      } else if (held && unansweredLeft(sent)) {
        // A start, restore or opening on its way may still change which session is open: read it
        // once that is settled.
        if (core.get().busy || core.get().restoring) readAgainLater(sent, true);
        else void readLeft(sent);
      }
      // Another chat took the answer: once in view, this one has asked its session again if it
      // still holds it.
      if (!held && inView()) unwatch(sent);
    }
    const sessionId = core.get().sessionId;
    if (!sessionId || take(sessionId)) return;
    const out = isOut(sessionId);
    if (out === core.get().orderOut) return;
    core.set({ orderOut: out });
    if (!out) void core.refreshPurchaseState(sessionId, false).finally(core.drainQueue);
  }

  // The order's requests settled with no answer, or another chat took it, for a chat that could
  // not read its session back: the session, read again, tells whether it was made, as for the
  // chat that sent it.
  function unheard(sessionId: string) {
    const key = core.orderKey(sessionId);
    const order = records.read(key);
    const { sessionId: open, busy, restoring } = core.get();
    return (
      open === null &&
      !busy &&
      !restoring &&
      inView() &&
      (order === null || (order.state === 'out' && !records.answerDue(key))) &&
      storageRead(deps.storage, purchaseSessionKey(core.owner())) === sessionId
    );
  }

  // The order of a session the chat no longer holds open settled with no answer: only its state
  // tells what came of it.
  function unansweredLeft(sessionId: string) {
    const key = core.orderKey(sessionId);
    return (
      inView() &&
      !readingLeft.has(sessionId) &&
      records.read(key)?.state === 'out' &&
      !records.answerDue(key)
    );
  }

  // Reads the session's state, and its history once it reads as ended, without opening it: as
  // in the open session, an order made and named becomes its answer, one not made is over past
  // its minute; until either is known, read again a poll later. Past that minute a session that
  // could not be read whole is read again only when the chat is next in view or an order record
  // changes.
  async function readLeft(sessionId: string) {
    if (!core.headers()) return;
    readingLeft.add(sessionId);
    await readOrder(sessionId);
    readingLeft.delete(sessionId);
    readAgainLater(sessionId, false);
  }

  // Reads the session's state, and its history once it reads as ended, without opening it, for
  // what came of its order; answers the state, if it could be read.
  async function readOrder(sessionId: string): Promise<Fields | null> {
    const headers = core.headers();
    if (!headers) return null;
    let record: Fields | null = null;
    try {
      const state = await purchaseCall(deps.fetchImpl, sessionPath(sessionId, '/state'), headers);
      record = isFields(state.json) && state.ok ? state.json : null;
      if (record) stateRead(sessionId, record);
      else if (isGoneStatus(state.status)) notMadeRead(sessionId);
      if (record && isReadonlyStatus(purchaseStatusOf(record))) {
        const path = sessionPath(sessionId, '/messages');
        const answer = await purchaseCall(deps.fetchImpl, path, headers);
        // A history that could not be read is read again: taken as empty, it would name no order.
        if (answer.ok) readonlyReached(sessionId, record, sortHistory(historyList(answer.json)));
      }
    } catch {
      // What was read stands; the rest is read again.
    }
    return record;
  }

  // While the session's order is out, a poll later the chat looks again: until the order is past
  // its minute (read whole by then, it is known), or, its read put off, even past it.
  function readAgainLater(sessionId: string, putOff: boolean) {
    const key = core.orderKey(sessionId);
    const order = records.read(key);
    if (order?.state !== 'out' || readLeftAgain !== undefined) return;
    if (!putOff && overdue(key, order)) return;
    readLeftAgain = deps.timers.setTimeout(() => {
      readLeftAgain = undefined;
      recheck();
    }, historyPollIntervalMs);
  }

  function stateRead(sessionId: string, record: Fields) {
    if (draftStatusRead(record) !== 'submitted') notMadeRead(sessionId);
  }

  // The session does not show the order made: past the time its answer could take, the order was
  // refused or lost on the way, and the session offers it again. An answer still on its way to
  // this page is not past it, whatever the clock says (a backend with no time-out before it, the
  // machine asleep meanwhile). A record stamped later than the clock reads now (the clock was set
  // back since) waits from now, not until that time.
  function notMadeRead(sessionId: string) {
    const key = core.orderKey(sessionId);
    const order = records.read(key);
    if (order?.state !== 'out' || records.answerDue(key) || !overdue(key, order)) return;
    // Its failure, said out of view, would be lost with the chat: it waits for one in view.
    if (order.failure && !inView()) return;
    records.end(key);
    if (order.failure) deps.notify('error', order.failure);
  }

  // The order out is past the time its answer could take.
  function overdue(key: OrderKey, order: OrderOut) {
    const now = deps.now();
    if (order.sentAt <= now) return now - order.sentAt > orderAnswerWindowMs;
    records.out(key, now, order.followUp, order.failure);
    return false;
  }

  // The session turned read-only: its order's answer is taken, or waits for the chat to be in
  // view; else, when the order was made out of the chat's sight (the page reloaded or dropped the
  // chat, the stream broke, another chat of the session sent it), the history's result, or the
  // order number, or where to look.
  function readonlyReached(sessionId: string, record: Fields, history: readonly unknown[]) {
    if (take(sessionId)) return;
    const key = core.orderKey(sessionId);
    const order = records.read(key);
    if (order?.state === 'answered') return;
    // A session no longer open shows nothing here but its order's answer.
    const left = sessionId !== core.get().sessionId;
    if (left && order === null) return;
    const followUp = order?.followUp ?? null;
    const made = draftStatusRead(record) === 'submitted';
    const stored = storedResult(history);
    const result = stored?.result ?? null;
    // What the order owes, and the word of it, wait for its number (a recharge: its result): its
    // answer on its way here (also when the session reads as ended without it: the order may be
    // made all the same), or, the page reloaded since, the history or the state naming it later
    // (the chat keeps reading them meanwhile), for as long as its answer could take; then it is
    // done with what is known.
    const ref = orderRefOf(result ?? {}, record);
    // What its answer would have said: its number, or the recharge the history holds.
    const word =
      stored?.tool === 'submit_prepay_recharge'
        ? prepaySuccessText(stored.result)
        : ref && submitTexts.submitted(ref);
    const named = Boolean(word);
    const waits =
      !named && (records.answerDue(key) || (made && order !== null && !overdue(key, order)));
    // Where the card said the order ships to: its record's word, else the session's own card (an
    // order the agent made, or one whose record another chat of the session ended).
    const shipText = followUp?.shipText || shipTextOf(confirmCardPayload(record));
    const results = submittedMessages(submittedKey(sessionId), record, history, shipText);
    if (!waits) {
      if (made && followUp) followUpOrder(core, sessionId, followUp, result, record);
      const due = order !== null && records.answerDue(key);
      // The chat that ends the order's record says it was made: no answer will, as none is on
      // its way and no other chat heard one.
      const notice = made && order !== null && !due ? word : '';
      if (made && due) {
        // Its request still tells how it went; the record, with what it owed done, stays until
        // then, so that the customer's next chat tells it, should the page lose the request.
        if (followUp) records.out(key, order.sentAt, null);
      } else if (made && left) {
        // Taken as its answer would be, by the chat of the session in view.
        const said = notice ? { kind: 'success' as const, text: notice } : null;
        records.answered(key, { notice: said, results, closes: 'made' });
        return;
      } else {
        orderEnded(sessionId);
        if (notice) {
          unwatch(sessionId);
          deps.notify('success', notice);
        }
      }
    }
    if (!made) return;
    if (order !== null && records.answerDue(key)) records.shownMade(key, { word, results });
    if (left) return;
    showSubmitted(sessionId, record, results);
    // Another chat of the session may have shown it made first: this one holds back no more.
    const out = isOut(sessionId);
    if (out !== core.get().orderOut) core.set({ orderOut: out });
  }

  // The order made out of the chat's sight, once.
  function showSubmitted(sessionId: string, record: Fields, notices: PurchaseMessage[]) {
    const key = submittedKey(sessionId);
    if (notices[0].content.kind === 'text' && resultShown.has(sessionId)) return;
    // The word that the order was made gives way to its result once the history names it.
    const before = core.get().messages.find((message) => message.key === key);
    if (before && (before.content.kind !== 'text' || notices[0].content.kind === 'text')) return;
    // The result the chat shows already (the agent's turn brought it, leaving its session open
    // for a payment) is not shown twice.
    const orderNo = shownOrderNo(notices[0]) || orderRefOf(record, {});
    if (orderNo && core.get().messages.some((message) => shownOrderNo(message) === orderNo)) return;
    core.updateMessages((shown) => [...shown.filter((message) => message.key !== key), ...notices]);
  }

  // The order's result, with the balance it leaves to collect, as its answer would have shown.
  function submittedMessages(
    key: string,
    record: Fields,
    history: readonly unknown[],
    shipText: string,
  ): PurchaseMessage[] {
    const stored = storedResult(history);
    const context = core.inner.context;
    if (stored?.tool === 'submit_prepay_recharge') {
      const summary = prepaySuccessText(stored.result);
      const content = { kind: 'toolResult', toolName: stored.tool, success: true, summary } as const;
      return [{ key, role: 'tool', content }];
    }
    if (stored && orderRefOf(stored.result, {})) {
      const inputs = chatOrderInputs(context, stored.result, {}, shipText);
      return [
        { key, role: 'tool', content: { kind: 'orderSuccess', inputs } },
        ...manualPaymentNotes(`${key}-payment`, stored.result),
      ];
    }
    const ref = orderRefOf(record, {});
    const text = ref ? submitTexts.submitted(ref) : orderTexts.submittedAway;
    // A restore does not open the read-only session again, so only its chat keeps the notice.
    return [{ key, role: 'ai', content: { kind: 'text', text }, unstored: true }];
  }

  return {
    isOut,
    orderSent,
    followUpOf,
    orderEnded,
    requestRefused,
    orderAnswered,
    requestFailed,
    take,
    // The chat could not read the session back, or left it for a new one: the answer of its
    // order out still shows here, or in the customer's next chat, which the stored session no
    // longer leads to it.
    takeWhenAnswered(sessionId: string) {
      const held = records.read(core.orderKey(sessionId)) !== null;
      if (held) {
        sentHere.add(sessionId);
        keepLeftSession(deps.storage, core.owner(), sessionId);
      }
      return held;
    },
    // The chat is first shown: the sessions its customer's chats left with their order out are
    // watched here, those whose order ended meanwhile forgotten.
    watchLeft() {
      for (const sessionId of readLeftSessions(deps.storage, core.owner()))
        if (records.read(core.orderKey(sessionId)) !== null) sentHere.add(sessionId);
        else forgetLeftSession(deps.storage, core.owner(), sessionId);
    },
    // Hears every change of the page's order records; answers the call that stops it.
    watch: () => records.subscribe(recheck),
    // The chat is in view again: what waits for it is taken.
    recheck,
    stateRead,
    // The session is gone: it made no order that could still be learned of.
    notMadeRead,
    readonlyReached,
  };
}

export type OrderWatch = ReturnType<typeof createOrderWatch>;
