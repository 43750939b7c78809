// Ending a purchase: the operator's submission from the card, the agent's own submission in the
// stream, confirmation steps, replenishment drafts and transfer-screenshot uploads.
import { isConfirmCardShowable } from '../../cards/confirmation';
import {
  isFields,
  asFields,
  firstGiven,
  firstOf,
  wordedText,
  idOf,
  type Fields,
} from '../../fields/readers';
import { purchaseCall, replenishBody, screenshotForm, sessionPath } from '../protocol/requests';
import { orderResultOf } from '../protocol/eventTexts';
import type { ChatCore, NoticeKind } from '../session/chatCore';
import type { OrderAnswer } from '../session/orderRecords';
import type { OrderWatch } from './orderWatch';
import { chatOrderInputs, followUpOrder, shipTextOf } from './orderFollowUp';
import {
  copiedInto,
  orderPending,
  type PurchaseMessage,
  type ReplenishRequest,
} from '../session/chatState';
import { isReadonlyStatus } from '../session/records';
import { submitTexts } from '../texts';
import {
  answerText,
  manualPaymentNotes,
  needsManualPayment,
  orderRefOf,
  prepaySuccessText,
  refusalText,
  submitAmount,
  submitBody,
  submitKindOf,
  submitPlan,
  type SubmitArgs,
} from './submitResult';

const isAbort = (error: unknown) => (error as { name?: unknown } | null)?.name === 'AbortError';

function orderResults(
  core: ChatCore,
  prefix: string,
  result: Fields,
  answer: unknown,
  shipText: string,
) {
  const stamp = core.stamp();
  const inputs = chatOrderInputs(core.inner.context, result, answer, shipText);
  const card: PurchaseMessage = {
    key: `${prefix}-${stamp}`,
    role: 'tool',
    content: { kind: 'orderSuccess', inputs },
  };
  return [card, ...manualPaymentNotes(`manual-payment-${stamp}`, result)];
}

const rechargeRow = (key: string, text: string): PurchaseMessage => ({
  key,
  role: 'tool',
  content: {
    kind: 'toolResult',
    toolName: 'submit_prepay_recharge',
    success: true,
    summary: text,
  },
});

export function handleAutoSubmission(
  core: ChatCore,
  orders: OrderWatch,
  tool: 'submit_prepay_recharge' | 'submit_purchase_form',
  event: Fields,
  { failStep }: { failStep(text: string): void },
) {
  const { deps } = core;
  const sessionId = core.get().sessionId ?? '';
  const result = orderResultOf(event);
  if (tool === 'submit_prepay_recharge') {
    const text = prepaySuccessText(result);
    core.dismissSessionDraft(sessionId);
    // Like the card's answer, it reaches the operator through the record: this chat may be out
    // of view, and gone before it is shown again.
    orders.orderAnswered(sessionId, {
      notice: { kind: 'success', text },
      results: [rechargeRow(`prepay-success-auto-${core.stamp()}`, text)],
      closes: 'made',
    });
    return;
  }
  if (!orderRefOf(result, event)) {
    const text = refusalText(event, result, submitTexts.missingOrderRef);
    failStep(text);
    deps.notify('error', text);
    core.refreshAfterTurn(sessionId);
    return;
  }
  // What a card's request of the same order owes, should the agent's result name it first.
  const due = orders.followUpOf(sessionId);
  if (due) followUpOrder(core, sessionId, due, result, event);
  core.dismissSessionDraft(sessionId);
  const shipText = shipTextOf(core.get().card);
  // A payment still to take keeps the session open.
  orders.orderAnswered(sessionId, {
    notice: null,
    results: orderResults(core, 'success-auto', result, event, shipText),
    closes: needsManualPayment(result) ? null : 'made',
  });
}

export function createSubmission(core: ChatCore, orders: OrderWatch) {
  const { deps, inner } = core;

  // The order is the customer's whether or not its session is still open when it is made, and
  // even once its chat is dropped: it is recorded before it leaves, the request outlives the chat,
  // and its result and message reach the operator anyway, in this chat or in the customer's next.
  // What it does to the session (closing it, relaying a refusal) applies only while that session
  // is open. No chat of the session sends it again while it is out.
  async function submitConfirmedOrder(args: SubmitArgs) {
    const scope = core.sessionScope();
    const state = core.get();
    const sessionId = args.sessionId || state.sessionId;
    const amount = submitAmount(args);
    const headers = core.headers();
    // The card's disabled button is not enough: a second click can land before it re-renders.
    if (!sessionId || amount === null || !headers || inner.submitsInFlight.has(sessionId)) return;
    // Nor while an order of the session is out, or once its session shows it ended, nor while a
    // set-up save is on its way, which the backend would make the order from instead of the card.
    const ended = sessionId === state.sessionId && isReadonlyStatus(state.sessionStatus);
    if (ended || orders.isOut(sessionId) || state.setupSaving) return;
    const kind = submitKindOf(args, state.card);
    const plan = submitPlan[kind];
    const card = state.card;
    const about = { customerWxId: inner.context.customerWxId, sessionId };
    const report = (success: 0 | 1, payload?: Fields) =>
      core.report(
        { action_type: 'order_submit', target: plan.target, success, ...(payload ? { payload } : {}) },
        about,
      );
    const answered = (answer: OrderAnswer) => orders.orderAnswered(sessionId, answer);
    const said = (tone: NoticeKind, text: string) => ({ kind: tone, text });
    inner.submitsInFlight.add(sessionId);
    core.set({ submitting: sessionId });
    // A purchase owes its follow-up once made; a recharge has none.
    const shipText = shipTextOf(card);
    const settled = orders.orderSent(
      sessionId,
      kind === 'purchase' ? { copied: copiedInto(state, sessionId), shipText } : null,
    );
    try {
      const answer = await purchaseCall(
        core.lastingFetch,
        sessionPath(sessionId, `/tools/${plan.tool}`),
        headers,
        {
          json: submitBody(kind, args, amount),
        },
      );
      const body = answer.json;
      if (!answer.ok) {
        report(0, { error_code: `http_${answer.status}` });
        const fallback = submitTexts.failedStatus(plan.label, answer.status);
        const text =
          answerText(body, ['detail', 'message', 'error'], fallback) ||
          submitTexts.failed(plan.label);
        // A server error may come after the order was made (a gateway that gave up waiting):
        // like a lost connection, it stays out until the session's state tells.
        if (answer.status >= 500) {
          await orders.requestFailed(sessionId, text);
          return;
        }
        answered({
          notice: said('error', text),
          results: [],
          closes: answer.status === 409 ? 'refused' : null,
        });
        return;
      }
      const fields = asFields(body);
      const result = orderResultOf(body);
      if (fields.success === false) {
        const code = firstGiven(fields, ['error_code', 'errorCode'], { blankCounts: true });
        report(0, { error_code: typeof code === 'string' && code ? code : 'submit_rejected' });
        const hint = wordedText(fields.recovery_hint);
        if (hint && scope.open() && !core.dropped()) {
          answered({
            notice: said('warning', submitTexts.intercepted(plan.label)),
            results: [],
            closes: null,
          });
          core.set((current) => ({
            card: current.card ? { ...current.card, aiFixing: true } : current.card,
          }));
          const reason =
            firstOf(fields, ['erp_msg', 'error_code'], idOf) || submitTexts.unknownReason;
          core.queueQuickMessage(submitTexts.relay(plan.label, reason, hint), 'system_relay');
        } else {
          const text = refusalText(body, result, submitTexts.failed(plan.label));
          answered({ notice: said('error', text), results: [], closes: null });
          core.refreshAfterTurn(sessionId);
        }
        return;
      }
      if (kind === 'recharge') {
        const text = prepaySuccessText(result);
        report(1);
        const row = rechargeRow(`prepay-success-${core.stamp()}`, text);
        answered({ notice: said('success', text), results: [row], closes: 'made' });
        return;
      }
      const ref = orderRefOf(result, body);
      if (!ref) {
        report(0, { error_code: 'missing_order_ref' });
        // Made or not, the session's state tells.
        deps.notify('error', submitTexts.missingOrderRef);
        core.refreshAfterTurn(sessionId);
        return;
      }
      // Unless a chat that learned of the order first saw to it already.
      const due = orders.followUpOf(sessionId);
      if (due) followUpOrder(core, sessionId, due, result, body);
      report(
        1,
        { order_type: firstGiven(result, ['order_type', 'orderType'], { blankCounts: true }) },
      );
      const results = orderResults(core, 'success', result, body, shipText);
      answered({ notice: said('success', submitTexts.submitted(ref)), results, closes: 'made' });
    } catch (error) {
      // The order may have been made all the same, as above.
      if (!isAbort(error)) {
        report(0, { error_code: 'network' });
        await orders.requestFailed(sessionId, submitTexts.network);
      }
    } finally {
      settled();
      inner.submitsInFlight.delete(sessionId);
      core.set((current) => (current.submitting === sessionId ? { submitting: null } : {}));
      // What the chat held back while the order was out goes now.
      core.drainQueue();
      deps.refreshDrafts?.();
    }
  }

  async function advanceSubstep({
    substepId,
    selectedOption,
    substepKind,
  }: {
    substepId: unknown;
    selectedOption?: unknown;
    substepKind?: unknown;
  }) {
    const scope = core.sessionScope();
    const sessionId = scope.sessionId;
    const headers = core.headers();
    // One answer at a time: the card shown anew (after a collapse or another customer) offers
    // the step again while its answer is still out.
    if (!sessionId || !headers || core.get().advancing?.sid === sessionId) return;
    const selected =
      isFields(selectedOption) && 'value' in selectedOption ? selectedOption.value : null;
    const generation = inner.generation;
    const mark = { sid: sessionId, value: selected };
    core.set({ advancing: mark });
    try {
      const answer = await purchaseCall(
        deps.fetchImpl,
        sessionPath(sessionId, '/confirm_substep_advance'),
        headers,
        {
          json: {
            substep_id: substepId,
            substep_kind: substepKind,
            selected_value: selected ?? null,
          },
          signal: scope.signal,
        },
      );
      if (!scope.open()) return;
      const body = asFields(answer.json);
      // An answer without a body still took the step: the session tells where it stands.
      if (answer.ok) {
        // A step field the answer leaves out keeps what the cards say.
        const stepFields = Object.fromEntries(
          ['pending_substeps', 'current_substep_index']
            .filter((name) => Object.hasOwn(body, name))
            .map((name) => [name, body[name]]),
        );
        const given = {
          ...(isFields(body.order_confirm_card) ? body.order_confirm_card : {}),
          ...stepFields,
        };
        const card = { ...(core.get().card ?? {}), ...given };
        // A new list counts from its own first step: the old index would skip steps in it.
        const listOnly = 'pending_substeps' in given && !('current_substep_index' in given);
        if (listOnly) delete card.current_substep_index;
        const moved = Object.keys(stepFields).length > 0;
        // Steps that are no list would read as none, their answers skipped.
        const listed = card.pending_substeps === undefined || Array.isArray(card.pending_substeps);
        // A turn begun meanwhile may have brought a newer order than the one answered with, and
        // a step the answer's index does not name is read from the session instead.
        const latest = generation === inner.generation;
        if (latest && moved && listed && isConfirmCardShowable(card)) core.set({ card });
        else core.refreshAfterTurn(sessionId);
        return;
      }
      const fallback = submitTexts.substepFailedStatus(answer.status);
      deps.notify(
        'error',
        answerText(answer.json, ['detail', 'message', 'error'], fallback) ||
          submitTexts.substepFailed,
      );
    } catch (error) {
      if (!isAbort(error)) deps.notify('error', submitTexts.substepNetwork);
    } finally {
      if (core.get().advancing === mark) core.set({ advancing: null });
    }
  }

  // One replenishment at a time: a second click for the same order while it runs joins it, so it
  // makes no second session and sends no second request; another order's runs after it.
  function copyOrderAsReplenish(order: ReplenishRequest): Promise<void> {
    const running = inner.replenishInFlight;
    const key = [order.orderNo, order.orderId, order.targetOrderType]
      .map((part) => String(part ?? ''))
      .join('\n');
    if (running && running.key === key) return running.done;
    const done: Promise<void> = (running ? running.done : Promise.resolve())
      .then(() => replenish(order))
      .finally(() => {
        if (inner.replenishInFlight?.done === done) inner.replenishInFlight = null;
        core.set((current) => ({
          replenishing: current.replenishing.filter((asked) => asked !== order),
        }));
      });
    inner.replenishInFlight = { key, done };
    core.set((current) => ({ replenishing: [...current.replenishing, order] }));
    return done;
  }

  async function replenish(order: ReplenishRequest) {
    const headers = core.headers();
    if (!headers) {
      deps.notify('error', submitTexts.replenishCredential);
      return;
    }
    // Copied into the open session, or into one started for it: a read-only one takes nothing,
    // nor one whose order is on its way, which would be made with the copy or close over it.
    const state = core.get();
    const writable =
      state.sessionId !== null && !isReadonlyStatus(state.sessionStatus) && !orderPending(state);
    const scope = writable ? core.sessionScope() : await core.startPurchaseSession();
    const sessionId = scope?.sessionId;
    // A session started for it gets its defaults first: saved after the copy, they would undo
    // its order type.
    const setup = inner.newSessionSetup;
    if (setup && setup.sid === sessionId) await setup.done;
    if (!scope?.open() || !sessionId) return;
    const target = Number(order.targetOrderType);
    core.set({
      replenishSource: {
        sid: sessionId,
        orderNo: typeof order.orderNo === 'string' ? order.orderNo : String(order.orderNo ?? ''),
        targetOrderType: Number.isFinite(target) ? target : 0,
      },
    });
    try {
      const answer = await purchaseCall(
        deps.fetchImpl,
        sessionPath(sessionId, '/tools/copy_order_as_replenish'),
        headers,
        {
          json: replenishBody(order),
          signal: scope.signal,
        },
      );
      if (!scope.open()) return;
      const body = asFields(answer.json);
      if (!answer.ok) {
        const fallback = submitTexts.replenishFailedStatus(answer.status);
        deps.notify(
          'error',
          answerText(answer.json, ['detail', 'message', 'erp_msg'], fallback) ||
            submitTexts.replenishFailed,
        );
        return;
      }
      if (body.success === false) {
        deps.notify(
          'warning',
          firstOf(body, ['recovery_hint', 'erp_msg', 'error_code'], idOf)
            || submitTexts.replenishFailed,
        );
        return;
      }
      const skipped = asFields(asFields(body.data).replenish).unavailable_products;
      if (Array.isArray(skipped) && skipped.length > 0) {
        deps.notify(
          'warning',
          submitTexts.replenishSkipped(
            skipped.length,
            skipped
              .map(idOf)
              .filter((name) => name !== '')
              .join('、'),
          ),
        );
      }
      deps.notify('success', submitTexts.replenishReady);
      core.refreshAfterTurn(sessionId);
    } catch (error) {
      if (!isAbort(error)) deps.notify('error', submitTexts.replenishNetwork);
    }
  }

  // The uploader's request; answers the count uploaded, or throws the text to show.
  async function uploadScreenshots(address: string, files: readonly File[]): Promise<number> {
    const scope = core.sessionScope();
    const headers = core.headers() ?? {};
    const answer = await purchaseCall(deps.fetchImpl, address, headers, {
      form: screenshotForm(files),
      signal: scope.signal,
    });
    if (!answer.ok) {
      throw new Error(
        answerText(
          answer.json,
          ['detail', 'message'],
          submitTexts.uploadFailedStatus(answer.status),
        ),
      );
    }
    const uploaded = asFields(answer.json).uploaded;
    const count = Array.isArray(uploaded) ? uploaded.length : files.length;
    // Only the session that asked for the screenshots hears of them; one its order closed before
    // they were sent (here, or read as closed after the agent's turn) hears of them no more, and
    // no other is wanted for them.
    if (scope.open() && scope.sessionId && !isReadonlyStatus(core.get().sessionStatus))
      core.queueQuickMessage(submitTexts.uploadedContinue(count));
    return count;
  }

  return {
    submitConfirmedOrder: (args: SubmitArgs) => core.track(submitConfirmedOrder(args)),
    advanceSubstep: (answer: Parameters<typeof advanceSubstep>[0]) =>
      core.track(advanceSubstep(answer)),
    copyOrderAsReplenish: (order: ReplenishRequest) => core.track(copyOrderAsReplenish(order)),
    uploadScreenshots: (address: string, files: readonly File[]) =>
      core.track(uploadScreenshots(address, files)),
  };
}

export type Submission = ReturnType<typeof createSubmission>;
