// One chat turn with the purchase agent: the streamed request, the 60 s response timer and every
// event of the stream applied to the chat as it arrives.
import { confirmCardPayload, isConfirmCardShowable } from '../../cards/confirmation';
import {
  createProcess,
  processFail,
  processFinish,
  processSetNote,
  processSetThinking,
  processSettleStep,
  processStartStep,
  processStepResult,
  type ProcessState,
} from '../../cards/timeline/processState';
import {
  isFields,
  asFields,
  firstGiven,
  firstOf,
  wordedText,
  idOf,
  type Fields,
} from '../../fields/readers';
import { readEventStream } from '../../host/fetch/eventStream';
import type { ChatCore } from '../session/chatCore';
import {
  freshScreenshotUpload,
  messageText,
  orderPending,
  textMessage,
  type PurchaseMessage,
} from '../session/chatState';
import {
  isReadonlyStatus,
  storageRemove,
  purchaseAwaitingKey,
  writeAwaitingMarker,
} from '../session/records';
import { liveTurn, questionPart, type LiveTurn } from '../session/pollMerge';
import type { SessionScope } from '../session/sessionScope';
import { isSubmissionTool, type OrderWatch } from '../submit/orderWatch';
import { handleAutoSubmission } from '../submit/submission';
import { turnTexts } from '../texts';
import { assistantErrorText, choiceText, hasChoices, streamFailureText } from './eventTexts';
import { modelTakesImages } from './modelChoice';
import { screenshotUploadAddress, sessionPath } from './requests';

export const purchaseResponseTimeoutMs = 60000;
// The shell's own read limit stays above the response timer, so the timer's text is what shows.
export const streamInactivityTimeoutMs = 90000;

interface Turn {
  kind: 'text' | 'image';
  sessionId: string;
  scope: SessionScope;
  controller: AbortController;
  answerKey: string;
  process: ProcessState | null;
  thinking: string;
  thinkingDone: boolean;
  ended: boolean;
  // The answer bubble holds the page's word that the draft is finished, not the agent's answer.
  verdict: boolean;
  // The orders the agent began to submit in this turn whose results its stream has not brought
  // yet: each call tells that one's answer is no longer on its way.
  ordersAsked: (() => void)[];
  // What the screen shows of the turn until its stored messages take over.
  live: LiveTurn;
  timer: unknown;
}

// The shell's codes for a request that never reached the backend (refused path, no connection,
// a request that could not be built or sent).
const notTakenCodes = new Set([
  'bad_path',
  'upstream_unavailable',
  'transport',
  'invalid HTTP method',
  'invalid HTTP header name',
  'failed to parse header value',
  'builder error',
]);

const failureCode = (failure: unknown) =>
  typeof failure === 'string' ? failure : String((failure as Error | null)?.message ?? '');

const neverTaken = (failure: unknown) => notTakenCodes.has(failureCode(failure));

// Of those, a reset alone may come after the backend took and stored the question.
const neverStored = (failure: unknown) =>
  neverTaken(failure) && failureCode(failure) !== 'transport';

// A blank name lets the next one speak.
const toolNameMembers = ['tool_name', 'name'];

const eventText = (
  event: Fields,
  names: readonly string[],
  says = (text: string) => text !== '',
) => {
  const payload = asFields(event.payload);
  for (const name of names) {
    const [record, key] = name.startsWith('payload.') ? [payload, name.slice(8)] : [event, name];
    const value = record[key];
    if (typeof value === 'string' && says(value)) return value;
  }
  return '';
};

// A whole note of blanks says nothing, so the next member is read; a chunk keeps its blanks.
const wordedEventText = (event: Fields) =>
  eventText(event, ['content', 'payload.content'], (text) => text.trim() !== '');

const refusedAnswerText = (kind: 'text' | 'image', status: number) =>
  kind === 'image' && status === 400 ? turnTexts.imagesRefused : turnTexts.requestFailed(status);

const whatEnded = (status: string | null, draftStatus: string) =>
  status === 'closed'
    ? turnTexts.closed
    : draftStatus === 'submitted'
      ? turnTexts.submitted
      : turnTexts.ended;

export function createTurns(core: ChatCore, orders: OrderWatch) {
  const { deps, inner } = core;

  const updateMessage = (key: string, change: (message: PurchaseMessage) => PurchaseMessage) =>
    core.updateMessages((messages) =>
      messages.map((message) => (message.key === key ? change(message) : message)),
    );

  const setAnswer = (turn: Turn, text: string | null, streaming: boolean) =>
    updateMessage(turn.answerKey, (message) => ({
      ...message,
      content: { kind: 'text', text: text ?? messageText(message) },
      streaming,
    }));

  const removeMarker = () => storageRemove(deps.storage, purchaseAwaitingKey(core.owner()));

  function showProcess(turn: Turn, process: ProcessState) {
    turn.process = process;
    const key = `ai-process-${turn.answerKey}`;
    const message: PurchaseMessage = {
      key,
      role: 'tool',
      content: { kind: 'process', process, live: true },
    };
    core.updateMessages((messages) => {
      if (messages.some((item) => item.key === key)) {
        return messages.map((item) => (item.key === key ? message : item));
      }
      const at = messages.findIndex((item) => item.key === turn.answerKey);
      return at < 0
        ? [...messages, message]
        : [...messages.slice(0, at), message, ...messages.slice(at)];
    });
  }

  const changeProcess = (turn: Turn, change: (process: ProcessState) => ProcessState) =>
    showProcess(turn, change(turn.process ?? createProcess(deps.now())));

  function finishProcess(turn: Turn) {
    if (turn.process && !turn.process.done)
      showProcess(turn, processFinish(turn.process, deps.now(), deps.now));
  }

  // The answer and the timeline stop running, as they stand; a step or words the backend sent
  // after the turn's end too.
  function settleShown(turn: Turn) {
    finishProcess(turn);
    setAnswer(turn, null, false);
  }

  function armTimer(turn: Turn) {
    if (turn.timer !== undefined) deps.timers.clearTimeout(turn.timer);
    turn.timer = deps.timers.setTimeout(() => timeOut(turn), purchaseResponseTimeoutMs);
  }

  function clearTimer(turn: Turn) {
    if (turn.timer !== undefined) deps.timers.clearTimeout(turn.timer);
    turn.timer = undefined;
  }

  // The stream is closed with what the turn shows stopped as it stands.
  function closeQuietly(turn: Turn) {
    clearTimer(turn);
    turn.controller.abort();
    if (inner.turn?.controller === turn.controller) inner.turn = null;
    core.set({ streaming: false });
    settleShown(turn);
    core.drainQueue();
  }

  function timeOut(turn: Turn) {
    turn.timer = undefined;
    if (turn.controller.signal.aborted) return;
    // A turn that ended was answered and its state read, and one whose session the agent's own
    // order closed has no session to send the message to again: the stream left open is only
    // closed, and what the turn shows stops running.
    if (turn.ended || !turn.scope.open()) return closeQuietly(turn);
    turn.controller.abort();
    // The operator is told to send again, so no reply is awaited, shown again or not; one that
    // comes after the timer reaches the chat through the poll.
    if (turn.kind === 'text') removeMarker();
    core.set({ streaming: false });
    // An answer of blanks so far says nothing: the bubble says why it stopped.
    updateMessage(turn.answerKey, (message) => {
      const text = messageText(message);
      return {
        ...message,
        content: { kind: 'text', text: text.trim() === '' ? turnTexts.timeoutBubble : text },
        streaming: false,
      };
    });
    deps.notify('error', turnTexts.timeout);
    changeProcess(turn, (process) =>
      processFail(process, { title: turnTexts.timeoutTitle, detail: '' }, deps.now),
    );
    void core.verifyPurchaseState(turn.sessionId);
    core.drainQueue();
  }

  function closeThinking(turn: Turn) {
    if (turn.process && turn.thinking && !turn.thinkingDone) {
      turn.thinkingDone = true;
      showProcess(turn, processSetThinking(turn.process, turn.thinking, true));
    }
  }

  function endTurn(turn: Turn) {
    turn.ended = true;
    turn.live.whole = true;
    if (turn.kind === 'text') {
      removeMarker();
      core.set({ awaiting: false });
    }
  }

  function showCard(turn: Turn, type: string, event: Fields) {
    let received = isFields(event.payload)
      ? event.payload
      : isFields(event.state)
        ? event.state
        : event;
    const duplicate = type === 'duplicate_order_confirm_card';
    if (
      duplicate &&
      (received.duplicate_order_guard === undefined || received.duplicate_order_guard === null)
    ) {
      received = { ...received, duplicate_order_guard: received };
    }
    let card = confirmCardPayload(received);
    const shown = core.get().card;
    if (card && duplicate && shown) {
      card = confirmCardPayload({
        ...shown,
        ...card,
        duplicate_order_guard: card.duplicate_order_guard,
      });
    }
    // A card with nothing to show is no card: the one shown stays, unless the backend said its
    // preview is out of date, as the shown one is then too.
    if (!card || !isConfirmCardShowable(card)) {
      if (card?.preview_dirty) core.setCard(null);
      return;
    }
    inner.cardArrived = true;
    core.setCard(card);
    if (turn.process) {
      const settle = [
        ['preview_purchase_form', turnTexts.previewDone],
        ['preview_prepay_recharge', turnTexts.rechargePreviewDone],
      ].find(([tool]) =>
        turn.process!.steps.some((step) => step.toolName === tool && step.status !== 'pending'),
      );
      if (settle) showProcess(turn, processSettleStep(turn.process, settle[0], settle[1]));
    }
    setAnswer(turn, null, false);
  }

  // Events of a session no longer open (the agent's own submission closed it) apply to nothing;
  // its stream's end ends the turn.
  function applyPurchaseEvent(turn: Turn, event: unknown) {
    if (!isFields(event) || turn.controller.signal.aborted) return;
    const type = typeof event.type === 'string' ? event.type : '';
    if (!turn.scope.open()) {
      if (type === 'done' || type === 'end' || type === 'error') closeQuietly(turn);
      return;
    }
    turn.live.heard = true;
    armTimer(turn);
    const kind = typeof event.message_type === 'string' ? event.message_type : '';
    if (type === 'thinking_chunk' || kind === 'thinking') {
      const text = eventText(event, ['content', 'payload.content']);
      if (text) {
        turn.thinking += text;
        turn.thinkingDone = false;
      }
      if (event.final === true) turn.thinkingDone = true;
      // Thinking of blanks so far says nothing and opens no timeline.
      if (turn.thinking.trim()) {
        changeProcess(turn, (process) =>
          processSetThinking(process, turn.thinking, turn.thinkingDone),
        );
      }
      return;
    }
    if (type !== 'heartbeat') closeThinking(turn);
    if (kind === 'system_seed') {
      const text = wordedEventText(event);
      if (text) {
        const key = `system-seed-${core.stamp()}`;
        turn.live.seedKeys.push(key);
        core.updateMessages((messages) => [...messages, textMessage(key, 'system', text)]);
      }
    } else if (type === 'progress_chunk' || kind === 'progress') {
      const text = wordedEventText(event);
      if (text) changeProcess(turn, (process) => processSetNote(process, text));
    } else if (type === 'text_chunk' || kind === 'text') {
      const text = eventText(event, [
        'content',
        'delta',
        'message',
        'payload.content',
        'payload.delta',
      ]);
      if (text) turn.live.streamed += text;
      if (text && !turn.verdict) {
        updateMessage(turn.answerKey, (message) => ({
          ...message,
          content: { kind: 'text', text: messageText(message) + text },
          streaming: true,
        }));
      }
    } else if (type === 'tool_start' || kind === 'tool_call') {
      const name = firstOf(event, toolNameMembers, idOf);
      // The agent's order is out from here: no chat of the session offers it again meanwhile.
      if (isSubmissionTool(name)) turn.ordersAsked.push(orders.orderSent(turn.sessionId));
      if (name) changeProcess(turn, (process) => processStartStep(process, name, deps.now()));
    } else if (type === 'tool_result' || kind === 'tool_result') {
      applyToolResult(turn, event);
    } else if (type === 'image_request_card') {
      const payload = asFields(event.payload);
      const note = wordedText(payload.note);
      const uploadAddress = screenshotUploadAddress(turn.sessionId, payload.upload_path);
      const key = 'prepay-screenshot-card';
      core.updateMessages((messages) => [
        ...messages.filter((message) => message.key !== key),
        { key, role: 'ai', content: { kind: 'uploader', note, uploadAddress } },
      ]);
      core.set({ screenshots: freshScreenshotUpload });
    } else if (type === 'repurchase_candidate_card') {
      core.markCandidates('markExpired');
      const cardKey = `repurchase-candidate-${core.stamp()}`;
      core.updateMessages((messages) => [
        ...messages,
        {
          key: cardKey,
          role: 'tool',
          content: {
            kind: 'candidate',
            cardKey,
            payload: event.payload,
            sessionId: turn.sessionId,
          },
        },
      ]);
    } else if (type === 'kefu_options_card') {
      const payload = asFields(event.payload);
      if (!hasChoices(payload.options)) return;
      const optionKind = typeof payload.kind === 'string' && payload.kind ? payload.kind : 'card';
      const key = `kefu-options-${optionKind}`;
      core.updateMessages((messages) => [
        ...messages.filter((message) => message.key !== key),
        textMessage(key, 'ai', choiceText(payload.question, payload.options)),
      ]);
    } else if (type === 'order_confirm_card' || type === 'duplicate_order_confirm_card') {
      showCard(turn, type, event);
    } else if (type === 'state_update') {
      const received = isFields(event.payload)
        ? event.payload
        : isFields(event.state)
          ? event.state
          : event;
      const card = confirmCardPayload(received);
      core.setCard(card && isConfirmCardShowable(card) ? card : null);
    } else if (type === 'error') {
      endTurn(turn);
      const value = firstGiven(event, ['message', 'detail']) ?? turnTexts.errorFallback;
      const { isDraftTerminal, displayMsg } = assistantErrorText(value);
      deps.notify('error', displayMsg);
      const detail = event.detail ?? '';
      changeProcess(turn, (process) =>
        processFail(process, { title: displayMsg, detail }, deps.now),
      );
      turn.verdict ||= isDraftTerminal;
      setAnswer(turn, isDraftTerminal ? displayMsg : null, false);
      void core.verifyPurchaseState(turn.sessionId);
    } else if (type === 'done' || type === 'end') {
      endTurn(turn);
      settleShown(turn);
      void core.verifyPurchaseState(turn.sessionId);
    }
  }

  function applyToolResult(turn: Turn, event: Fields) {
    const name = firstOf(event, toolNameMembers, idOf);
    if (!name) return;
    const success = event.success !== false;
    const summary =
      firstOf(event, ['summary'], idOf) ||
      (success ? turnTexts.stepDone : firstOf(event, ['erp_msg'], idOf) || turnTexts.stepFailed);
    changeProcess(turn, (process) =>
      processStepResult(process, {
        toolName: name,
        success,
        summary,
        detail: event.detail ?? undefined,
      }),
    );
    // The result answers the agent's order: its request is no longer on its way.
    if (isSubmissionTool(name)) turn.ordersAsked.shift()?.();
    if (!success) {
      if (isSubmissionTool(name)) orders.requestRefused(turn.sessionId);
      return;
    }
    if (name === 'submit_prepay_recharge' || name === 'submit_purchase_form') {
      handleAutoSubmission(core, orders, name, event, {
        failStep: (text) =>
          changeProcess(turn, (process) =>
            processStepResult(process, { toolName: name, success: false, summary: text }),
          ),
      });
    } else {
      void core.refreshPurchaseState(turn.sessionId, true);
    }
  }

  function abortTurn() {
    const running = inner.turn;
    inner.turn = null;
    if (!running) return;
    deps.timers.clearTimeout(running.timer);
    running.controller.abort();
  }

  // `parts`: the stored rows its question will be kept as.
  function beginTurn(
    kind: 'text' | 'image',
    sessionId: string,
    user: { prefix: string; text: string } | null,
    parts: string[],
  ): Turn {
    core.markCandidates('markExpired');
    abortTurn();
    inner.cardArrived = false;
    inner.generation += 1;
    inner.turnsBegun += 1;
    const stamp = core.stamp();
    const questionKey = user ? `${user.prefix}-${stamp}` : null;
    const answerKey = `asst-${stamp}`;
    const turn: Turn = {
      kind,
      sessionId,
      scope: core.sessionScope(),
      controller: new AbortController(),
      answerKey,
      process: null,
      thinking: '',
      thinkingDone: false,
      ended: false,
      verdict: false,
      ordersAsked: [],
      live: liveTurn({ questionKey, answerKey }, parts),
      timer: undefined,
    };
    inner.turn = turn;
    core.turnBegun();
    inner.history.liveTurns.push(turn.live);
    const added = [
      ...(user && questionKey ? [textMessage(questionKey, 'user', user.text)] : []),
      textMessage(turn.answerKey, 'ai', '', true),
    ];
    core.updateMessages((messages) => [...messages, ...added]);
    core.set({ streaming: true, verification: null });
    return turn;
  }

  // Once the stream is no longer read, the answer of an order the agent began in it and whose
  // result it did not bring is no longer on its way: the order's minute decides, as for one whose
  // answer was lost.
  async function runStream(
    turn: Turn,
    address: string,
    init: { headers: Record<string, string>; body: unknown },
  ) {
    try {
      await readTurn(turn, address, init);
    } finally {
      for (const settled of turn.ordersAsked) settled();
    }
  }

  async function readTurn(
    turn: Turn,
    address: string,
    init: { headers: Record<string, string>; body: unknown },
  ) {
    const { signal } = turn.controller;
    // An answer that never begins is as silent as a stream that stops.
    armTimer(turn);
    let response: Response;
    try {
      response = await deps.streamImpl(address, {
        method: 'POST',
        credentials: 'include',
        headers: { ...init.headers, Accept: 'text/event-stream' },
        body: init.body,
        signal,
        inactivityTimeoutMs: streamInactivityTimeoutMs,
      });
    } catch (failure) {
      if (signal.aborted) return;
      return failBeforeStream(turn, turnTexts.network, neverStored(failure));
    }
    if (signal.aborted) return;
    if (!response.ok || !response.body) {
      return failBeforeStream(turn, refusedAnswerText(turn.kind, response.status), true);
    }
    armTimer(turn);
    let refused = false;
    let failureText = '';
    try {
      await readEventStream(response.body, (value) => applyPurchaseEvent(turn, value));
    } catch (failure) {
      // A session closed under the turn (the agent's own order) awaits nothing more of its
      // stream: a break ends the turn as the stream's end does.
      const heeded = !signal.aborted && !turn.ended && turn.scope.open();
      if (heeded && !turn.live.heard && neverTaken(failure)) {
        return failBeforeStream(turn, turnTexts.network, neverStored(failure));
      }
      if (heeded) {
        const status = (failure as { status?: unknown } | null)?.status;
        refused = typeof status === 'number';
        // Inside the shell a refused image turn fails the body with the upstream status instead
        // of answering with it; it reads the same as the refused answer outside.
        if (refused && turn.kind === 'image') {
          return failBeforeStream(turn, refusedAnswerText(turn.kind, status as number), true);
        }
        failureText = streamFailureText(failure);
        deps.notify('error', failureText);
      }
    }
    finishTurn(turn, refused, failureText);
  }

  // Nothing of the turn reached the backend, or it refused the turn: no reply will come.
  function failBeforeStream(turn: Turn, text: string, unstored: boolean) {
    clearTimer(turn);
    if (inner.turn?.controller === turn.controller) inner.turn = null;
    if (turn.kind === 'text') removeMarker();
    if (unstored) leaveStoredMessages(turn);
    core.set({ streaming: false });
    setAnswer(turn, text, false);
    void core.verifyPurchaseState(turn.sessionId);
    core.drainQueue();
  }

  // A turn the backend never stored claims none of its stored messages: a resend in the same
  // words gets them. What it shows is on this screen only.
  function leaveStoredMessages(turn: Turn) {
    const turns = inner.history.liveTurns;
    inner.history.liveTurns = turns.filter((live) => live !== turn.live);
    const keys = [turn.live.questionKey, turn.live.processKey, turn.answerKey];
    core.updateMessages((messages) =>
      messages.map((message) =>
        keys.includes(message.key) ? { ...message, unstored: true } : message,
      ),
    );
  }

  function finishTurn(turn: Turn, refused: boolean, failureText: string) {
    clearTimer(turn);
    if (turn.controller.signal.aborted) return;
    if (refused && turn.kind === 'text') removeMarker();
    if (refused && !turn.live.heard) leaveStoredMessages(turn);
    if (inner.turn?.controller === turn.controller) inner.turn = null;
    core.set({ streaming: false });
    if (turn.ended) {
      settleShown(turn);
    } else {
      const text = messageText(
        core.get().messages.find((message) => message.key === turn.answerKey),
      );
      if (turn.kind === 'text' && text === '') {
        core.updateMessages((messages) =>
          messages.filter((message) => message.key !== turn.answerKey),
        );
      } else {
        // A broken-off answer keeps what arrived and says why it stopped.
        setAnswer(turn, failureText && text ? `${text}\n\n${failureText}` : text, false);
      }
      finishProcess(turn);
      // A session closed meanwhile (the agent submitted its order, or it read as closed, which
      // stops its poll) awaits no reply.
      const readonly = isReadonlyStatus(core.get().sessionStatus);
      if (turn.kind === 'text' && readonly) removeMarker();
      if (turn.kind === 'text' && !refused && turn.scope.open() && !readonly)
        core.set({ awaiting: true });
      void core.verifyPurchaseState(turn.sessionId);
    }
    core.drainQueue();
  }

  async function sendPurchaseMessage(text: string, source?: string) {
    const state = core.get();
    const sessionId = state.sessionId;
    if (!sessionId) {
      deps.notify('warning', turnTexts.noSession);
      return;
    }
    if (state.streaming || state.awaiting) return;
    if (isReadonlyStatus(state.sessionStatus)) {
      deps.notify(
        'warning',
        turnTexts.terminal(whatEnded(state.sessionStatus, state.draftStatusRead)),
      );
      void core.refreshPurchaseState(sessionId, false);
      return;
    }
    const relay = source === 'system_relay';
    const turn = beginTurn(
      'text',
      sessionId,
      relay ? null : { prefix: 'user', text },
      [relay ? questionPart.relay(text) : questionPart.text(text)],
    );
    writeAwaitingMarker(
      deps.storage,
      core.owner(),
      { sessionId, sentAt: deps.now(), watermark: inner.history.watermark, text },
      deps.now(),
    );
    const headers = core.headers();
    if (!headers) {
      inner.turn = null;
      removeMarker();
      core.set({ streaming: false, awaiting: false });
      setAnswer(turn, turnTexts.credentialExpired, false);
      return;
    }
    const body: Record<string, unknown> = { message: text, model: core.get().model };
    if (relay) body.source = 'system_relay';
    await runStream(turn, sessionPath(sessionId, '/chat'), {
      headers: { ...headers, 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
  }

  async function sendPurchaseImages(text: string, images: readonly { file: File; name: string }[]) {
    const state = core.get();
    const sessionId = state.sessionId;
    if (!sessionId) {
      deps.notify('warning', turnTexts.noSession);
      return;
    }
    if (state.streaming) return;
    if (!modelTakesImages(state.catalogue, state.model)) {
      core.set({ pendingImages: [] });
      deps.notify('warning', turnTexts.noImageModel);
      return;
    }
    const names = images.map((image) => image.name).join('、');
    const turn = beginTurn(
      'image',
      sessionId,
      { prefix: 'user-img', text: turnTexts.imageTurn(names, text) },
      [
        ...images.map((image) => questionPart.image(image.name)),
        ...(text.trim() ? [questionPart.text(text)] : []),
      ],
    );
    core.set({ pendingImages: [] });
    const headers = core.headers();
    if (!headers) {
      inner.turn = null;
      core.set({ streaming: false });
      setAnswer(turn, turnTexts.credentialExpired, false);
      return;
    }
    const form = new FormData();
    for (const image of images) form.append('images', image.file, image.name);
    if (text) form.append('message', text);
    form.append('model', core.get().model);
    await runStream(turn, sessionPath(sessionId, '/image-chat'), { headers, body: form });
  }

  // The timeline's retry and copy actions. A retry asks the agent to act again, which could make
  // an order of the session still out once more.
  const retryStep = () => {
    if (!orderPending(core.get())) core.queueQuickMessage(turnTexts.retryPrompt);
  };

  async function copyError(text: string) {
    if (!deps.writeClipboard) {
      deps.notify('warning', turnTexts.noClipboard);
      return;
    }
    try {
      await deps.writeClipboard(text);
      deps.notify('success', turnTexts.errorCopied);
    } catch {
      deps.notify('error', turnTexts.copyFailed);
    }
  }

  return {
    sendPurchaseMessage: (text: string, source?: string) =>
      core.track(sendPurchaseMessage(text, source)),
    sendPurchaseImages: (text: string, images: readonly { file: File; name: string }[]) =>
      core.track(sendPurchaseImages(text, images)),
    abortTurn,
    retryStep,
    copyError,
  };
}

export type Turns = ReturnType<typeof createTurns>;
