import { describe, expect, it } from 'vitest';
import {
  answerBeforeTurnCard,
  base,
  fakeBackend,
  flush,
  makeChat,
  sid,
  statePath,
  useSignedInChatTests,
} from '../testkit';
import { confirmCardPayload, currentSubstep } from '../../cards/confirmation';
import { deferred, type Deferred } from '../../test/deferred';
import type { PurchaseMessage } from '../session/chatState';
import type { PurchaseChatStore } from '../session/purchaseChatStore';
import { manualPaymentText, prepaySuccessText } from './submitResult';

const submitPath = `POST ${base}/sessions/${sid}/tools/submit_purchase_form`;
const card = {
  session_status: 'active',
  order_items: [{ product_id: 'p' }],
  address_display: '上海',
};

useSignedInChatTests();

async function openChat(answer: () => { status?: number; json?: unknown } | Promise<never>) {
  const backend = fakeBackend({
    [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
    [statePath]: () => ({ json: card }),
    [submitPath]: answer,
  });
  const dismissed: string[] = [];
  const chat = makeChat(backend, { dismissDraft: (id) => dismissed.push(id) });
  chat.store.show();
  await chat.store.startPurchaseSession();
  await chat.store.refreshPurchaseState(sid, false);
  return { backend, dismissed, ...chat };
}

const keys = (messages: PurchaseMessage[]) =>
  messages.map((message) => message.key.replace(/\d+$/, '#'));

describe('a purchase submission', () => {
  it.each([
    [
      'a created order',
      { json: { success: true, data: { order_no: 'D1', order_type: 700 } } },
      ['success', '订单已提交（D1）'],
      { success: 1, payload: { order_type: 700 } },
      true,
    ],
    [
      'an order known only by its numeric id',
      { json: { success: true, order_id: 9876 } },
      ['success', '订单已提交（9876）'],
      { success: 1, payload: { order_type: undefined } },
      true,
    ],
    [
      'an answer without an order',
      { json: { success: true, data: {} } },
      ['error', '订单提交结果异常：未返回订单号或订单 ID，请在订单列表确认后再处理'],
      { success: 0, payload: { error_code: 'missing_order_ref' } },
      false,
    ],
    [
      'a refusal without a hint',
      { json: { success: false, error_code: 'E1', erp_msg: '库存不足' } },
      ['error', '库存不足'],
      { success: 0, payload: { error_code: 'E1' } },
      false,
    ],
    [
      'a conflict',
      { status: 409, json: { detail: '草稿已提交' } },
      ['error', '草稿已提交'],
      { success: 0, payload: { error_code: 'http_409' } },
      true,
    ],
    [
      'a server failure',
      { status: 500, json: {} },
      ['error', '提交订单失败（500）'],
      { success: 0, payload: { error_code: 'http_500' } },
      false,
    ],
  ])('handles %s', async (_name, answer, notice, metric, closed) => {
    const { store, notices, reports, dismissed } = await openChat(() => answer);
    await store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200, confirmedRemarks: '加急' });
    const state = store.getSnapshot();
    expect(notices).toContainEqual(notice);
    expect(reports).toContainEqual({
      customer_wxid: 'cust',
      session_id: expect.any(String),
      action_type: 'order_submit',
      target: 'purchase',
      ...metric,
    });
    expect(state.sessionId === null).toBe(closed);
    expect(state.submitting).toBeNull();
    const created = notice[0] === 'success';
    expect(keys(state.messages).includes('success-#')).toBe(created);
    expect(dismissed).toEqual(created ? [sid] : []);
    expect(sessionStorage.getItem('dorl.purchase.session.svc_cust')).toBe(closed ? null : sid);
  });

  it('sends the confirmed amount and remark once however fast it is clicked', async () => {
    const { backend, store } = await openChat(() => ({ json: { success: true, order_no: 'D2' } }));
    const args = { confirmedTotalMoneyFen: 1200, confirmedRemarks: '加急' };
    await Promise.all([store.submitConfirmedOrder(args), store.submitConfirmedOrder(args)]);
    const posts = backend.calls.filter((call) => call.path.endsWith('/submit_purchase_form'));
    expect(posts.map((call) => call.body)).toEqual([
      { confirmed_total_money_fen: 1200, confirmed_remarks: '加急' },
    ]);
  });

  it('reports a thrown request as a network failure', async () => {
    const { store, notices, reports } = await openChat(() =>
      Promise.reject(new TypeError('offline')),
    );
    await store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1 });
    expect(notices).toContainEqual(['error', '提交请求失败']);
    expect(reports.at(-1)).toMatchObject({ success: 0, payload: { error_code: 'network' } });
  });
});

describe('a refusal the agent is asked to fix', () => {
  const refusal = {
    json: { success: false, erp_msg: '地址缺门牌', recovery_hint: '向客服确认门牌号' },
  };
  const relayText =
    '【系统事件】客服刚在确认卡上点击了「提交订单」，但被系统拦截：地址缺门牌。处理指引：向客服确认门牌号。请立即按指引处理；若需要客服补充信息（如备注原文），请直接在会话中向客服询问，不要自行编写。';

  // The relayed turn ends, and its end's read brings the card the agent fixed, unmarked.
  async function expectRelayedTurnToLeaveItsCard({
    backend,
    store,
  }: Pick<Awaited<ReturnType<typeof openChat>>, 'backend' | 'store'>) {
    const fixed = { ...card, address_display: '上海 1 号' };
    backend.routes[statePath] = () => ({ json: fixed });
    backend.lastStream().send({ type: 'done' });
    backend.lastStream().close();
    await flush();
    expect(store.getSnapshot().card).toEqual(fixed);
  }

  it('relays once, without an operator bubble, and marks the card as being fixed', async () => {
    const { backend, store, notices } = await openChat(() => refusal);
    await store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    await flush();
    const relays = backend.calls.filter((call) => call.path.endsWith('/chat'));
    expect(relays.map((call) => call.body)).toEqual([
      { message: relayText, model: 'opencode:deepseek-v4.1-flash', source: 'system_relay' },
    ]);
    expect(notices).toContainEqual([
      'warning',
      '提交订单被系统拦截，已转交 AI 助手跟进，请留意会话回复',
    ]);
    expect(store.getSnapshot().card?.aiFixing).toBe(true);
    expect(keys(store.getSnapshot().messages)).toEqual(['welcome', 'asst-#']);
  });

  it('holds the relay while a reply is awaited and sends it when the wait ends', async () => {
    const { backend, store } = await openChat(() => refusal);
    void store.sendPurchaseMessage('改一下');
    await flush();
    backend.lastStream().close();
    await flush();
    expect(store.getSnapshot().awaiting).toBe(true);

    await store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    expect(backend.streams).toHaveLength(1);
    backend.routes[`GET ${base}/sessions/${sid}/messages`] = () => ({
      json: [{ seq: 3, role: 'ai', message_type: 'text', content: '好的' }],
    });
    await store.pollOnce();
    await flush();
    expect(backend.streams).toHaveLength(2);
    expect(backend.calls.filter((call) => call.path.endsWith('/chat')).at(-1)!.body).toMatchObject({
      source: 'system_relay',
    });
  });

  // The card a state read brings while the relay waits is the refused order: it stays marked as
  // being fixed until the relayed turn has had its say. Each read is asked for before the
  // submission or after it, and lands once the refusal has.
  type Chat = Awaited<ReturnType<typeof openChat>>;
  it.each([
    ['the review read', () => (store: PurchaseChatStore) => store.refreshAfterTurn(sid)],
    [
      'a step answered without its index',
      ({ backend, store }: Chat) => {
        const answered = deferred<{ json: unknown }>();
        backend.routes[`POST ${base}/sessions/${sid}/confirm_substep_advance`] = () =>
          answered.promise;
        const asked = store.advanceSubstep({ substepId: 'sf', selectedOption: { value: true } });
        return () => {
          answered.resolve({ json: { ok: true } });
          return asked;
        };
      },
    ],
  ])('keeps the card marked through %s while the relay waits', async (_name, ask) => {
    const chat = await openChat(() => refusal);
    const { backend, store } = chat;
    void store.sendPurchaseMessage('改一下');
    await flush();
    backend.lastStream().close();
    await flush();
    const land = ask(chat);
    await flush();
    await store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    const stateReads = () => backend.calls.filter((call) => call.path.endsWith('/state')).length;
    const readsBefore = stateReads();
    await land(store);
    await flush();
    expect(stateReads()).toBeGreaterThan(readsBefore);
    expect(store.getSnapshot().card).toMatchObject({ ...card, aiFixing: true });

    backend.routes[`GET ${base}/sessions/${sid}/messages`] = () => ({
      json: [{ seq: 3, role: 'ai', message_type: 'text', content: '好的' }],
    });
    await store.pollOnce();
    await flush();
    expect(backend.streams).toHaveLength(2);
    expect(store.getSnapshot().card?.aiFixing).toBe(true);
    await expectRelayedTurnToLeaveItsCard({ backend, store });
    const relays = backend.calls.filter(
      (call) => (call.body as { source?: string })?.source === 'system_relay',
    );
    expect(relays).toHaveLength(1);
  });

  it('keeps the card marked through a turn the operator sent while submitting', async () => {
    const answered = deferred<typeof refusal>();
    const { backend, store } = await openChat(() => refusal);
    backend.routes[submitPath] = () => answered.promise;
    const submitted = store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    await flush();
    void store.sendPurchaseMessage('改一下');
    await flush();
    const turn = backend.lastStream();
    answered.resolve(refusal);
    await submitted;
    const moved = { ...card, order_items: [{ product_id: 'p', count: 2 }] };
    turn.send({ type: 'order_confirm_card', payload: moved });
    await flush();
    expect(store.getSnapshot().card).toMatchObject({ ...moved, aiFixing: true });
    // Its stream left open after its end: the end's read lands before the relay can go.
    turn.send({ type: 'done' });
    await flush();
    expect(store.getSnapshot()).toMatchObject({ streaming: true, card: { aiFixing: true } });

    turn.close();
    await flush();
    expect(backend.streams).toHaveLength(2);
    expect(backend.lastStream()).not.toBe(turn);
    await expectRelayedTurnToLeaveItsCard({ backend, store });
    const turns = backend.calls.filter((call) => call.path.endsWith('/chat'));
    expect(turns.map((call) => call.body)).toEqual([
      expect.objectContaining({ message: '改一下' }),
      expect.objectContaining({ message: relayText, source: 'system_relay' }),
    ]);
  });
});

describe('a confirmation step answered on the card', () => {
  const advancePath = `POST ${base}/sessions/${sid}/confirm_substep_advance`;
  const steps = [
    { substep_id: 'sf', kind: 'sf_flag', options: [{ label: '是', value: true }] },
    { substep_id: 'final', kind: 'final_submit' },
  ];
  const advance = (store: Awaited<ReturnType<typeof openChat>>['store']) =>
    store.advanceSubstep({
      substepId: 'sf',
      substepKind: 'sf_flag',
      selectedOption: { label: '是', value: true },
    });

  it('sends the chosen value and moves the card to the answer’s step', async () => {
    const { backend, store } = await openChat(() => ({ json: {} }));
    backend.routes[advancePath] = () => ({
      json: {
        pending_substeps: steps,
        current_substep_index: 1,
        order_confirm_card: { address_display: '北京' },
      },
    });
    await advance(store);
    expect(backend.calls.at(-1)!.body).toEqual({
      substep_id: 'sf',
      substep_kind: 'sf_flag',
      selected_value: true,
    });
    expect(store.getSnapshot().card).toMatchObject({
      order_items: [{ product_id: 'p' }],
      address_display: '北京',
      pending_substeps: steps,
      current_substep_index: 1,
    });

    await store.advanceSubstep({ substepId: 'final', substepKind: 'final_submit' });
    expect(backend.calls.at(-1)!.body).toEqual({
      substep_id: 'final',
      substep_kind: 'final_submit',
      selected_value: null,
    });
  });

  // The session's state nests the card it also spells out: the answer's step must win over the
  // nested card's old one, or the card keeps asking the step just answered.
  it('moves a card read from the session state to the answer’s step', async () => {
    const { backend, store } = await openChat(() => ({ json: {} }));
    const nested = { ...card, pending_substeps: steps, current_substep_index: 0 };
    backend.routes[statePath] = () => ({ json: { ...nested, order_confirm_card: nested } });
    await store.refreshPurchaseState(sid, false);
    backend.routes[advancePath] = () => ({
      json: {
        pending_substeps: steps,
        current_substep_index: 1,
        order_confirm_card: { ...nested, current_substep_index: 1 },
      },
    });
    await advance(store);
    const shown = confirmCardPayload(store.getSnapshot().card);
    expect(shown && currentSubstep(shown)?.kind).toBe('final_submit');
  });

  // A field the answer leaves out keeps what the cards say: the steps must not vanish, or the
  // steps still to answer would be skipped.
  it.each([
    ['the index alone', { current_substep_index: 1 }],
    [
      'the steps in its card alone',
      {
        current_substep_index: 1,
        order_confirm_card: { pending_substeps: steps, current_substep_index: 1 },
      },
    ],
  ])('moves the card on an answer holding %s', async (_name, json) => {
    const { backend, store } = await openChat(() => ({ json: {} }));
    backend.routes[statePath] = () => ({
      json: { ...card, pending_substeps: steps, current_substep_index: 0 },
    });
    await store.refreshPurchaseState(sid, false);
    backend.routes[advancePath] = () => ({ json });
    await advance(store);
    const shown = confirmCardPayload(store.getSnapshot().card);
    expect(shown && currentSubstep(shown)?.kind).toBe('final_submit');
  });

  // A step list without an index starts at its first step (an index of 0 may be left out): the
  // index of the list it replaces would skip steps still to answer and offer the order for
  // submission. Here declining the exchange takes its step out and asks the SF step again.
  it.each([
    ['in the answer', (rest: unknown[]) => ({ pending_substeps: rest })],
    [
      'in the answer and its card',
      (rest: unknown[]) => ({
        pending_substeps: rest,
        order_confirm_card: { pending_substeps: rest },
      }),
    ],
  ])('starts a step list %s without an index at its first step', async (_name, answer) => {
    const { backend, store } = await openChat(() => ({ json: {} }));
    const exchange = { substep_id: 'tc', kind: 'temp_change_mapping' };
    backend.routes[statePath] = () => ({
      json: { ...card, pending_substeps: [steps[0], exchange, steps[1]], current_substep_index: 1 },
    });
    await store.refreshPurchaseState(sid, false);
    backend.routes[advancePath] = () => ({ json: answer(steps) });
    await store.advanceSubstep({
      substepId: 'tc',
      substepKind: 'temp_change_mapping',
      selectedOption: { label: '取消', value: false },
    });
    await flush();
    const shown = confirmCardPayload(store.getSnapshot().card);
    expect(shown && currentSubstep(shown)?.kind).toBe('sf_flag');
  });

  // A step answered on the card of an older order, its answer held back while a turn begins.
  async function answerOutlivedByTurn() {
    const { backend, store } = await openChat(() => ({ json: {} }));
    const older = { ...card, pending_substeps: steps, current_substep_index: 0 };
    backend.routes[statePath] = () => ({ json: older });
    await store.refreshPurchaseState(sid, false);
    const answered = deferred<{ json: unknown }>();
    backend.routes[advancePath] = () => answered.promise;
    const advanced = advance(store);
    await flush();
    void store.sendPurchaseMessage('改成两件');
    await flush();
    const answer = async () => {
      answered.resolve({
        json: { pending_substeps: steps, current_substep_index: 1, order_confirm_card: older },
      });
      await advanced;
      await flush();
    };
    const newer = { ...older, order_items: [{ product_id: 'p', count: 2 }] };
    return { backend, store, stream: backend.lastStream(), newer, answer };
  }

  // An answer that comes back after a turn has brought a newer order must not lay the order it
  // was answered with over it: the session says where both stand.
  it('reads the state again for an answer that comes back after a turn', async () => {
    const { backend, store, stream, newer, answer } = await answerOutlivedByTurn();
    backend.routes[statePath] = () => ({ json: { ...newer, current_substep_index: 1 } });
    stream.send({ type: 'order_confirm_card', payload: { ...newer, preview_dirty: true } });
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    const turnCard = store.getSnapshot().card;
    await answer();
    expect(turnCard).toMatchObject({ order_items: newer.order_items });
    expect(store.getSnapshot().card).toMatchObject({
      order_items: newer.order_items,
      current_substep_index: 1,
    });
  });

  // While the turn still streams, a state read may not hold its order yet, or may have been
  // asked for before its card came: the turn's end reads the state, with the step in it.
  it.each([
    ['without the turn’s order yet', { session_status: 'active' }],
    ['from before the turn’s card came', { ...card, pending_substeps: steps }],
  ])(
    'leaves the card to a turn still streaming when the answer comes back, the state %s',
    async (_name, midTurnState) => {
      const { backend, store, stream, newer, answer } = await answerOutlivedByTurn();
      await answerBeforeTurnCard(backend, stream, answer, newer, midTurnState);
      expect(store.getSnapshot()).toMatchObject({
        streaming: true,
        card: { order_items: newer.order_items, current_substep_index: 0 },
      });

      backend.routes[statePath] = () => ({ json: { ...newer, current_substep_index: 1 } });
      stream.send({ type: 'done' });
      stream.close();
      await flush();
      expect(store.getSnapshot().card).toMatchObject({
        order_items: newer.order_items,
        current_substep_index: 1,
      });
    },
  );

  // The turn's end was read before the answer came back: that read may not hold the step.
  it('reads the state again for an answer that comes back after the turn’s end was read', async () => {
    const { backend, store, stream, newer, answer } = await answerOutlivedByTurn();
    const reads: Deferred<{ json: unknown }>[] = [];
    backend.routes[statePath] = () => {
      reads.push(deferred());
      return reads[reads.length - 1].promise;
    };
    stream.send({ type: 'order_confirm_card', payload: newer });
    stream.send({ type: 'done' });
    await flush();
    await answer();
    expect(store.getSnapshot().streaming).toBe(true);
    reads[0].resolve({ json: newer });
    await flush();
    reads[1]?.resolve({ json: { ...newer, current_substep_index: 1 } });
    await flush();
    expect(reads).toHaveLength(2);
    expect(store.getSnapshot().card).toMatchObject({
      order_items: newer.order_items,
      current_substep_index: 1,
    });
  });

  // The turn's end was read, and answered, before the answer came back; its stream still open.
  it('reads the state again for an answer that comes back after the turn’s end read was answered', async () => {
    const { backend, store, stream, newer, answer } = await answerOutlivedByTurn();
    backend.routes[statePath] = () => ({ json: newer });
    stream.send({ type: 'order_confirm_card', payload: newer });
    stream.send({ type: 'done' });
    await flush();
    expect(store.getSnapshot()).toMatchObject({ streaming: true, verification: null });
    backend.routes[statePath] = () => ({ json: { ...newer, current_substep_index: 1 } });
    await answer();
    stream.close();
    await flush();
    expect(store.getSnapshot().card).toMatchObject({
      order_items: newer.order_items,
      current_substep_index: 1,
    });
  });

  // Steps that are no list would read as none, and the card would offer the order for submission
  // with its steps unanswered.
  it.each([
    ['in the answer', { pending_substeps: { 0: steps[1] }, current_substep_index: 1 }],
    [
      'in its card',
      { current_substep_index: 1, order_confirm_card: { pending_substeps: 'final_submit' } },
    ],
  ])('reads the state again on steps that are no list %s', async (_name, json) => {
    const { backend, store } = await openChat(() => ({ json: {} }));
    backend.routes[statePath] = () => ({
      json: { ...card, pending_substeps: steps, current_substep_index: 0 },
    });
    await store.refreshPurchaseState(sid, false);
    backend.routes[statePath] = () => ({
      json: { ...card, pending_substeps: steps, current_substep_index: 1 },
    });
    backend.routes[advancePath] = () => ({ json });
    await advance(store);
    await flush();
    const shown = confirmCardPayload(store.getSnapshot().card);
    expect(shown && currentSubstep(shown)?.kind).toBe('final_submit');
  });

  // A card whose index names no step would show an empty review pane in the setup's place.
  it.each([
    ['carries no steps', { ok: true }],
    ['is empty', null],
    ['names a step past its list', { pending_substeps: steps, current_substep_index: 2 }],
    ['names an entry that is no step', { pending_substeps: [null, ...steps], current_substep_index: 0 }],
  ])('reads the state again when the answer %s', async (_name, json) => {
    const { backend, store } = await openChat(() => ({ json: {} }));
    backend.routes[advancePath] = () => ({ json });
    const card = store.getSnapshot().card;
    const reads = () => backend.calls.filter((call) => call.path.endsWith('/state')).length;
    const before = reads();
    await advance(store);
    await flush();
    expect(reads()).toBe(before + 1);
    expect(store.getSnapshot().card).toEqual(card);
  });

  it.each([
    ['a refusal with a detail', { status: 409, json: { detail: '步骤已过期' } }, '步骤已过期'],
    ['a refusal with an error', { status: 400, json: { error: '无效选项' } }, '无效选项'],
    ['a refusal whose message is no text', { status: 400, json: { message: 7 } }, '确认步骤失败'],
    ['a refusal without a reason', { status: 502, json: {} }, '确认步骤失败（502）'],
    [
      'a refusal whose detail is blank',
      { status: 400, json: { detail: '  ', error: '无效选项' } },
      '无效选项',
    ],
    [
      'a refusal with only a blank message',
      { status: 503, json: { message: ' ' } },
      '确认步骤失败（503）',
    ],
  ])('shows %s', async (_name, answer, text) => {
    const { backend, store, notices } = await openChat(() => ({ json: {} }));
    backend.routes[advancePath] = () => answer;
    const card = store.getSnapshot().card;
    await advance(store);
    expect(notices).toContainEqual(['error', text]);
    expect(store.getSnapshot().card).toBe(card);
  });

  it('says a thrown request failed and stays silent on an abort', async () => {
    const { backend, store, notices } = await openChat(() => ({ json: {} }));
    backend.routes[advancePath] = () => Promise.reject(new TypeError('offline'));
    await advance(store);
    expect(notices).toContainEqual(['error', '确认步骤请求失败']);
    backend.routes[advancePath] = () =>
      Promise.reject(new DOMException('aborted', 'AbortError'));
    notices.length = 0;
    await advance(store);
    expect(notices).toEqual([]);
  });

  it('sends nothing without the operator’s login', async () => {
    const { backend, store } = await openChat(() => ({ json: {} }));
    localStorage.removeItem('token');
    await advance(store);
    expect(backend.calls.some((call) => call.path.endsWith('/confirm_substep_advance'))).toBe(
      false,
    );
  });
});

describe('results', () => {
  it('shows a recharge with its grouped amount', async () => {
    const backend = fakeBackend({
      [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
      [`POST ${base}/sessions/${sid}/tools/submit_prepay_recharge`]: () => ({
        json: { success: true, data: { total_money_fen: 123450 } },
      }),
    });
    const { store, notices } = makeChat(backend);
    store.show();
    await store.startPurchaseSession();
    await store.submitConfirmedOrder({
      confirmedMoneyFen: 123450,
      targetTool: 'submit_prepay_recharge',
    });
    const text = '预存款充值申请已提交（¥1,234.50），等待财务审核';
    expect(notices).toContainEqual(['success', text]);
    expect(store.getSnapshot().messages.at(-1)!.content).toEqual({
      kind: 'toolResult',
      toolName: 'submit_prepay_recharge',
      success: true,
      summary: text,
    });
    expect(backend.calls.at(-1)!.body).toEqual({ confirmed_money_fen: 123450 });
  });

  it('keeps the session open when the agent’s own order still needs a balance collected', async () => {
    const { backend, store } = await openChat(() => ({ json: {} }));
    void store.sendPurchaseMessage('提交吧');
    await flush();
    backend.lastStream().send({
      type: 'tool_result',
      tool_name: 'submit_purchase_form',
      success: true,
      detail: { order_no: 'D9', next_action: 'manual_payment_required', transfer_pay_fen: 1230 },
    });
    await flush();
    const state = store.getSnapshot();
    expect(state.sessionId).toBe(sid);
    expect(keys(state.messages).slice(-2)).toEqual(['success-auto-#', 'manual-payment-#']);
    expect(state.messages.at(-1)!.content).toEqual({
      kind: 'text',
      text: '订单需补差 ¥12.30，请创建收钱吧补差收款',
    });
  });

  it.each([
    ['a resubmission of the order', 700, { action: 'add', bizKey: 'A1', bizType: 1, markType: 5 }],
    [
      'a replenishment of the order',
      18,
      { action: 'remove', bizKey: 'A1', bizType: 1, markType: 2 },
    ],
  ])('marks the source order after %s', async (_name, target, mark) => {
    const { backend, store } = await openChat(() => ({
      json: { success: true, data: { order_no: 'D3', replenish_source_order_no: 'A1' } },
    }));
    backend.routes[`POST ${base}/sessions/${sid}/tools/copy_order_as_replenish`] = () => ({
      json: { success: true, data: { replenish: { unavailable_products: ['旧款'] } } },
    });
    const marks: unknown[] = [];
    const upserts: unknown[] = [];
    store.setFollowLinks({
      store: { upsertFromSubmit: (order: unknown) => upserts.push(order) } as never,
      mark: async (params) => {
        marks.push(params);
        return true;
      },
      refreshTodos: null,
    });
    await store.copyOrderAsReplenish({ orderNo: 'A1', targetOrderType: target });
    const copy = backend.calls.find((call) => call.path.endsWith('/copy_order_as_replenish'));
    expect(copy!.body).toEqual({ target_order_type: target, source_order_no: 'A1' });
    await store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    expect(marks).toEqual([mark]);
    expect(upserts).toEqual([
      expect.objectContaining({
        orderNo: 'D3',
        kind: 'order',
        customerWxId: 'cust',
        shipText: '上海',
      }),
    ]);
  });
});

describe('the texts of an accepted recharge and of a balance to collect', () => {
  it.each<[string, Record<string, unknown>, string]>([
    ['the worded tips after blank ones', { success_tips: ' ', successTips: '已提交审核' }, '已提交审核'],
    [
      'the amount after a blank one',
      { total_money_fen: '', money_fen: 123450 },
      '预存款充值申请已提交（¥1,234.50），等待财务审核',
    ],
    [
      'an amount given as numeric text',
      { total_money_fen: ' 5000 ' },
      '预存款充值申请已提交（¥50.00），等待财务审核',
    ],
    ['no amount for a flag', { total_money_fen: true }, '预存款充值申请已提交，等待财务审核'],
  ])('says %s', (_name, result, text) => {
    expect(prepaySuccessText(result)).toBe(text);
  });

  it('names the balance still to collect after a blank member', () => {
    expect(manualPaymentText({ transfer_pay_fen: ' ', transferPayFen: 1250 })).toBe(
      '订单需补差 ¥12.50，请创建收钱吧补差收款',
    );
  });
});

describe('the follow-up of a created order', () => {
  async function submitWithFollowUp(data: object) {
    const { store } = await openChat(() => ({ json: { success: true, data } }));
    const upserts: unknown[] = [];
    store.setFollowLinks({
      store: { upsertFromSubmit: (order: unknown) => upserts.push(order) } as never,
      mark: null,
      refreshTodos: null,
    });
    await store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    return { store, upserts };
  }

  it.each([
    [12.5, 12.5],
    ['12.5', 12.5],
    ['', null],
    [true, null],
    [[5], null],
    [{ yuan: 5 }, null],
  ])('takes the amount %j as %j', async (given, amountYuan) => {
    const { upserts } = await submitWithFollowUp({ order_no: 'D4', pay_money_yuan: given });
    expect(upserts).toEqual([expect.objectContaining({ orderNo: 'D4', amountYuan })]);
  });

  // A flag is a boolean: a text or number there is no "yes", on the card and in the follow-up alike.
  it.each([
    [{ need_audit: true, need_pay: true }, true, true],
    [{ needAudit: true, needPay: true }, true, true],
    [{ need_audit: false, needAudit: true }, false, false],
    [{ need_audit: '0', need_pay: 'false' }, false, false],
    [{ need_audit: 'false', need_pay: 1 }, false, false],
    [{ need_audit: 1, need_pay: '1' }, false, false],
    [{ need_audit: {}, need_pay: [] }, false, false],
  ])('reads the flags of %j as audit %j, pay %j', async (flags, needAudit, needPay) => {
    const { store, upserts } = await submitWithFollowUp({ order_no: 'D5', ...flags });
    const shown = store.getSnapshot().messages.map((message) => message.content);
    expect(shown).toContainEqual({
      kind: 'orderSuccess',
      inputs: expect.objectContaining({ orderNo: 'D5', needAudit, needPay }),
    });
    const auditStatus = needAudit ? 'pending' : 'none';
    expect(upserts).toEqual([expect.objectContaining({ needAudit, auditStatus })]);
  });
});

describe('a replenishment asked for twice before it answers', () => {
  it('makes one session, sends one request and says so once', async () => {
    const backend = fakeBackend({
      [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
      [statePath]: () => ({ json: { session_status: 'active' } }),
      [`POST ${base}/sessions/${sid}/tools/copy_order_as_replenish`]: () => ({
        json: { success: true },
      }),
    });
    const { store, notices } = makeChat(backend);
    store.show();
    const order = { orderNo: 'A1', targetOrderType: 3 };
    await Promise.all([store.copyOrderAsReplenish(order), store.copyOrderAsReplenish(order)]);
    const posted = (suffix: string) =>
      backend.calls.filter((call) => call.method === 'POST' && call.path.endsWith(suffix));
    expect(posted('/sessions')).toHaveLength(1);
    expect(posted('/copy_order_as_replenish')).toHaveLength(1);
    expect(notices.filter(([, text]) => text === '补单草稿已生成，请核对确认卡后提交')).toHaveLength(1);
  });
});

// The notices of a replenishment whose request the backend answers with the given body.
async function replenishAnswered(json: unknown) {
  const backend = fakeBackend({
    [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
    [statePath]: () => ({ json: { session_status: 'active' } }),
    [`POST ${base}/sessions/${sid}/tools/copy_order_as_replenish`]: () => ({ json }),
  });
  const { store, notices } = makeChat(backend);
  store.show();
  await store.copyOrderAsReplenish({ orderNo: 'A1', targetOrderType: 3 });
  return notices;
}

// A refused replenishment always says why: the first worded reason, else a plain failure, never
// an empty warning.
describe('a refused replenishment', () => {
  it.each([
    [{ recovery_hint: '请换一张订单' }, '请换一张订单'],
    [{ recovery_hint: { step: 1 }, erp_msg: 'ERP 拒绝' }, 'ERP 拒绝'],
    [{ recovery_hint: '  ', error_code: 4001 }, '4001'],
    [{ erp_msg: ['x'] }, '补单草稿生成失败'],
    [{}, '补单草稿生成失败'],
  ])('warns of %j with %j', async (reason, text) => {
    const notices = await replenishAnswered({ success: false, ...reason });
    expect(notices).toContainEqual(['warning', text]);
    expect(notices.filter(([, shown]) => shown.trim() === '')).toEqual([]);
  });
});

describe('a replenishment that skips products', () => {
  it.each([
    [['旧款', { id: 3 }, null, 12, ' '], '已跳过 5 个不可用商品：旧款、12'],
    [[{ id: 3 }, null, '\n'], '已跳过 3 个不可用商品'],
  ])('names the skipped products of %j that have names and counts them all', async (list, text) => {
    const notices = await replenishAnswered({
      success: true,
      data: { replenish: { unavailable_products: list } },
    });
    expect(notices).toContainEqual(['warning', text]);
  });
});

// The result card of an order made while the page was away shows on its session, read-only: its
// copy goes into a session started for it, as from the start screen, not into the ended one.
describe('a copy asked for on the result card of a read-only session', () => {
  it.each([
    ['a gift replenishment', 3],
    ['the order made again', 700],
  ])('%s starts a new session and copies into it', async (_name, targetOrderType) => {
    const next = 'S2';
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const backend = fakeBackend({
      [statePath]: () => ({ json: { session_status: 'active', draft_status: 'submitted' } }),
      [`GET ${base}/sessions/${sid}/messages`]: () => ({ json: [] }),
      [`POST ${base}/sessions`]: () => ({ json: { session_id: next, created: false } }),
      [`GET ${base}/sessions/${next}/state`]: () => ({ json: { session_status: 'active' } }),
      [`POST ${base}/sessions/${sid}/tools/copy_order_as_replenish`]: () => ({
        status: 409,
        json: { detail: '会话已结束' },
      }),
      [`POST ${base}/sessions/${next}/tools/copy_order_as_replenish`]: () => ({
        json: { success: true },
      }),
    });
    const { store, notices } = makeChat(backend);
    store.show();
    await flush();
    expect(store.getSnapshot()).toMatchObject({ sessionId: sid, sessionStatus: 'submitted' });
    await store.copyOrderAsReplenish({ orderNo: 'D1', orderId: '', targetOrderType });
    await flush();
    const copies = backend.calls.filter((call) => call.path.endsWith('/copy_order_as_replenish'));
    expect(copies.map((call) => [call.path, call.body])).toEqual([
      [
        `${base}/sessions/${next}/tools/copy_order_as_replenish`,
        { target_order_type: targetOrderType, source_order_no: 'D1' },
      ],
    ]);
    expect(store.getSnapshot()).toMatchObject({
      sessionId: next,
      replenishSource: { sid: next, orderNo: 'D1', targetOrderType },
    });
    expect(notices).toEqual([['success', '补单草稿已生成，请核对确认卡后提交']]);
  });
});

// A gift copy asked for on a result card makes a session for it, whose defaults (a customer's
// purchase to the usual address) are saved too: saved after the copy, they would turn the gift
// the card shows into a purchase while it is being submitted.
describe('a copy into a session started for it', () => {
  it('follows its session’s defaults; no save goes while its order is out', async () => {
    const lookups = deferred<void>();
    const backend = fakeBackend({
      [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: true } }),
      [statePath]: () => ({ json: { ...card, order_type: 3 } }),
      [`POST ${base}/sessions/${sid}/setup`]: () => ({ json: { session_status: 'active' } }),
      [`POST ${base}/sessions/${sid}/tools/copy_order_as_replenish`]: () => ({
        json: { success: true },
      }),
      [submitPath]: () => new Promise(() => {}),
    });
    const { store } = makeChat(backend, {
      backendRequest: async () => {
        await lookups.promise;
        return null;
      },
    });
    store.show();
    const copying = store.copyOrderAsReplenish({ orderNo: 'D1', orderId: '', targetOrderType: 3 });
    await flush();
    lookups.resolve();
    await copying;
    await flush();
    const posted = () =>
      backend.calls
        .filter((call) => call.method === 'POST')
        .map((call) => call.path.split('/').pop());
    expect(posted()).toEqual(['sessions', 'setup', 'copy_order_as_replenish']);
    void store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    await flush();
    store.changeSetup({ payType: 4 });
    await flush();
    expect(posted().slice(3)).toEqual(['submit_purchase_form']);
  });

  // The backend takes the save first: the order would be made from a draft the card never showed.
  it('is not sent while a set-up save is on its way', async () => {
    const saved = deferred<{ json: unknown }>();
    const { backend, store } = await openChat(() => ({ json: { success: true, order_no: 'D1' } }));
    backend.routes[`POST ${base}/sessions/${sid}/setup`] = () => saved.promise;
    store.changeSetup({ payType: 4 });
    await flush();
    expect(store.getSnapshot().setupSaving).toBe(true);
    const submits = () =>
      backend.calls.filter((call) => call.path.endsWith('/submit_purchase_form'));
    await store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    expect(submits()).toHaveLength(0);
    saved.resolve({ json: card });
    await flush();
    await store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    expect(submits()).toHaveLength(1);
    expect(store.getSnapshot().sessionId).toBeNull();
  });
});

describe('a replenishment asked for while a start is on its way', () => {
  it('joins the session being made instead of making a second one', async () => {
    let answerStart!: () => void;
    const startHeld = new Promise<void>((resolve) => (answerStart = resolve));
    const backend = fakeBackend({
      [`POST ${base}/sessions`]: async () => {
        await startHeld;
        return { json: { session_id: sid, created: false } };
      },
      [statePath]: () => ({ json: { session_status: 'active' } }),
      [`POST ${base}/sessions/${sid}/tools/copy_order_as_replenish`]: () => ({
        json: { success: true },
      }),
    });
    const { store } = makeChat(backend);
    store.show();
    const starting = store.startPurchaseSession();
    await flush();
    const replenishing = store.copyOrderAsReplenish({ orderNo: 'A1', targetOrderType: 3 });
    await flush();
    answerStart();
    await Promise.all([starting, replenishing]);
    const posted = (suffix: string) =>
      backend.calls.filter((call) => call.method === 'POST' && call.path.endsWith(suffix));
    expect(posted('/sessions')).toHaveLength(1);
    expect(posted(`/${sid}/tools/copy_order_as_replenish`)).toHaveLength(1);
    expect(store.getSnapshot().sessionId).toBe(sid);
  });
});

describe('a replenishment asked for another order while one runs', () => {
  it('runs after the first one, in the same session', async () => {
    const bodies: unknown[] = [];
    const backend = fakeBackend({
      [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
      [statePath]: () => ({ json: { session_status: 'active' } }),
      [`POST ${base}/sessions/${sid}/tools/copy_order_as_replenish`]: (call) => {
        bodies.push(call.body);
        return { json: { success: true } };
      },
    });
    const { store, notices } = makeChat(backend);
    store.show();
    await Promise.all([
      store.copyOrderAsReplenish({ orderNo: 'A1', targetOrderType: 3 }),
      store.copyOrderAsReplenish({ orderNo: 'B2', targetOrderType: 3 }),
    ]);
    expect(bodies).toEqual([
      { target_order_type: 3, source_order_no: 'A1' },
      { target_order_type: 3, source_order_no: 'B2' },
    ]);
    expect(backend.calls.filter((call) => call.path === `${base}/sessions`)).toHaveLength(1);
    expect(notices.filter(([, text]) => text === '补单草稿已生成，请核对确认卡后提交')).toHaveLength(2);
  });
});

describe('a submission after a turn that broke off', () => {
  it('leaves no reply awaited under the result', async () => {
    const { store, backend } = await openChat(() => ({
      json: { success: true, data: { order_no: 'D1' } },
    }));
    void store.sendPurchaseMessage('买两瓶');
    await flush();
    backend.lastStream().send({ type: 'text_chunk', content: '正在' });
    backend.lastStream().close();
    await flush();
    expect(store.getSnapshot().awaiting).toBe(true);
    await store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    expect(store.getSnapshot()).toMatchObject({ sessionId: null, awaiting: false });
  });
});

// The operator ended the session while its submission was out and started another one: the
// answer, whatever it says, acts on the submitted session alone.
describe('a submission answered after a new session was started', () => {
  const order = { confirmedTotalMoneyFen: 1200 };
  it.each([
    ['an order', { json: { success: true, data: { order_no: 'D1', order_type: 700 } } }, order],
    ['a conflict', { status: 409, json: { detail: '草稿已提交' } }, order],
    [
      'a refusal with a hint',
      { json: { success: false, erp_msg: '地址缺门牌', recovery_hint: '向客服确认门牌号' } },
      order,
    ],
    [
      'a recharge',
      { json: { success: true, data: { total_money_fen: 1200 } } },
      { confirmedMoneyFen: 1200, targetTool: 'submit_prepay_recharge' },
    ],
  ])('leaves the new session open after %s', async (_name, answer, args) => {
    let release = () => {};
    const held = () => new Promise((resolve) => (release = () => resolve(answer))) as never;
    const { store, backend } = await openChat(held);
    backend.routes[`POST ${base}/sessions/${sid}/tools/submit_prepay_recharge`] = held;
    const submitting = store.submitConfirmedOrder(args);
    await flush();
    await store.endPurchaseSession();
    const second = { json: { session_id: 'S2', created: true } };
    backend.routes[`POST ${base}/sessions`] = () => second;
    backend.routes[`GET ${base}/sessions/S2/state`] = () => ({ json: card });
    await store.startPurchaseSession();
    await store.refreshPurchaseState('S2', false);
    release();
    await submitting;
    await flush();
    expect(store.getSnapshot().sessionId).toBe('S2');
    expect(store.getSnapshot().card).toEqual(card);
    expect(sessionStorage.getItem('dorl.purchase.session.svc_cust')).toBe('S2');
    expect(backend.calls.filter((call) => call.path.endsWith('/chat'))).toEqual([]);
  });
});

describe('a payment screenshot upload answered after a new session was started', () => {
  it('tells the new session nothing of the upload', async () => {
    let release = () => {};
    const { store, backend } = await openChat(() => ({ json: {} }));
    const uploadPath = `${base}/sessions/${sid}/prepay-screenshots`;
    backend.routes[`POST ${uploadPath}`] = () =>
      new Promise((resolve) => (release = () => resolve({ json: { uploaded: ['a'] } })));
    const uploading = store.uploadScreenshots(uploadPath, [
      new File(['x'], 'a.png', { type: 'image/png' }),
    ]);
    await flush();
    await store.endPurchaseSession();
    const second = { json: { session_id: 'S2', created: true } };
    backend.routes[`POST ${base}/sessions`] = () => second;
    await store.startPurchaseSession();
    release();
    expect(await uploading).toBe(1);
    await flush();
    expect(backend.calls.filter((call) => call.path.endsWith('/chat'))).toEqual([]);
  });
});

// The recharge's own session closed, its uploader stays on screen: pictures sent through it
// belong to that recharge, and no session is there to hear of them or to be started for them.
// The session may close here, by the recharge's card, or be read as closed once the agent's turn
// made the recharge.
describe('a payment screenshot upload after the recharge closed its session', () => {
  const closings: [string, (chat: Awaited<ReturnType<typeof openChat>>) => Promise<unknown>][] = [
    [
      'by its card',
      async ({ store, backend }) => {
        backend.routes[`POST ${base}/sessions/${sid}/tools/submit_prepay_recharge`] = () => ({
          json: { success: true, data: { total_money_fen: 1200 } },
        });
        await store.submitConfirmedOrder({
          confirmedMoneyFen: 1200,
          targetTool: 'submit_prepay_recharge',
        });
        expect(store.getSnapshot().sessionId).toBeNull();
      },
    ],
    [
      'in the agent’s turn',
      async ({ store, backend }) => {
        backend.routes[statePath] = () => ({ json: { session_status: 'closed' } });
        await store.refreshPurchaseState(sid, false);
        expect(store.getSnapshot()).toMatchObject({ sessionId: sid, sessionStatus: 'closed' });
      },
    ],
  ];
  it.each(closings)('tells no agent of it and warns of nothing, closed %s', async (_how, close) => {
    const chat = await openChat(() => ({ json: {} }));
    const { store, backend, notices } = chat;
    await close(chat);
    const uploadPath = `${base}/sessions/${sid}/prepay-screenshots`;
    backend.routes[`POST ${uploadPath}`] = () => ({ json: { uploaded: ['a'] } });
    notices.length = 0;
    const uploaded = store.uploadScreenshots(uploadPath, [
      new File(['x'], 'a.png', { type: 'image/png' }),
    ]);
    expect(await uploaded).toBe(1);
    await flush();
    expect(notices).toEqual([]);
    expect(backend.calls.filter((call) => call.path.endsWith('/chat'))).toEqual([]);
  });
});

// The order's setup, even one whose last change was not saved, is no setup of the next order.
describe('a new start after an order', () => {
  it('shows nothing of that order’s setup while the new session’s defaults load', async () => {
    let defaultsRead: Promise<void> = Promise.resolve();
    const backend = fakeBackend({
      [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
      [statePath]: () => ({ json: card }),
      [`POST ${base}/sessions/${sid}/setup`]: () => ({ status: 500, json: { detail: '忙' } }),
      [submitPath]: () => ({ json: { success: true, data: { order_no: 'D1' } } }),
      [`POST ${base}/sessions/S2/setup`]: () => ({ json: { session_status: 'active' } }),
    });
    const { store } = makeChat(backend, {
      backendRequest: async () => {
        await defaultsRead;
        return null;
      },
    });
    store.show();
    await store.startPurchaseSession();
    await flush();
    const defaults = store.getSnapshot().setup;
    store.changeSetup({ payType: 4 });
    await flush();
    expect(store.getSnapshot()).toMatchObject({ setup: { payType: 4 }, setupSaveFailed: true });
    await store.refreshPurchaseState(sid, false);
    await store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    expect(store.getSnapshot().sessionId).toBeNull();

    let release = () => {};
    defaultsRead = new Promise((resolve) => (release = resolve));
    backend.routes[`POST ${base}/sessions`] = () => ({ json: { session_id: 'S2', created: true } });
    await store.startPurchaseSession();
    expect(store.getSnapshot()).toMatchObject({
      sessionId: 'S2',
      setup: null,
      setupLoading: true,
      setupSaveFailed: false,
    });
    release();
    await flush();
    expect(store.getSnapshot()).toMatchObject({ setup: defaults, setupSaveFailed: false });
  });
});

// An answer that reads the session's state again, landing while a turn streams: read then, the
// state may not hold the turn's order yet; the turn's end reads it, with the answer in it.
describe('an answer that lands while a turn streams', () => {
  const replenishPath = `POST ${base}/sessions/${sid}/tools/copy_order_as_replenish`;
  type Chat = Awaited<ReturnType<typeof openChat>>;
  // Each asks before the turn begins (or once it has, when told) and answers once `answer` is
  // called.
  const heldBack =
    (path: string, json: unknown, ask: (store: Chat['store']) => unknown, askInTurn = false) =>
    async ({ backend, store }: Chat) => {
      const answered = deferred<{ json: unknown }>();
      backend.routes[path] = () => answered.promise;
      const before = askInTurn ? null : ask(store);
      await flush();
      void store.sendPurchaseMessage('改成两件');
      await flush();
      const asked = before ?? ask(store);
      await flush();
      return async () => {
        answered.resolve({ json });
        await asked;
        await flush();
      };
    };
  const submit = (store: Chat['store']) =>
    store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
  it.each([
    [
      'a submission refused without a hint',
      heldBack(submitPath, { success: false, error_code: 'E1', erp_msg: '库存不足' }, submit),
    ],
    ['a submission without an order reference', heldBack(submitPath, { success: true }, submit)],
    [
      'a replenishment',
      heldBack(replenishPath, { success: true }, (store) =>
        store.copyOrderAsReplenish({ orderNo: 'A1', targetOrderType: 3 }),
      ),
    ],
    [
      'a step answered without its index, asked while the turn streams',
      heldBack(
        `POST ${base}/sessions/${sid}/confirm_substep_advance`,
        { ok: true },
        (store) => store.advanceSubstep({ substepId: 'sf', selectedOption: { value: true } }),
        true,
      ),
    ],
    [
      'the agent’s own submission without an order reference',
      async ({ backend, store }: Chat) => {
        void store.sendPurchaseMessage('提交吧');
        await flush();
        return async () => {
          backend.lastStream().send({
            type: 'tool_result',
            tool_name: 'submit_purchase_form',
            success: true,
            detail: {},
          });
          await flush();
        };
      },
    ],
  ])('leaves the card to the turn: %s', async (_name, begin) => {
    const chat = await openChat(() => ({ json: {} }));
    const answer = await begin(chat);
    const { backend, store } = chat;
    const stream = backend.lastStream();
    const newer = { ...card, order_items: [{ product_id: 'p', count: 2 }] };
    await answerBeforeTurnCard(backend, stream, answer, newer, { session_status: 'active' });
    expect(store.getSnapshot()).toMatchObject({
      streaming: true,
      card: { order_items: newer.order_items },
    });

    const settled = { ...newer, address_display: '北京' };
    backend.routes[statePath] = () => ({ json: settled });
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    expect(store.getSnapshot().card).toMatchObject(settled);
  });
});
