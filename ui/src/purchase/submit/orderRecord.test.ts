// An order once sent is never lost and never sent again: through a reload (a fresh page on the
// same session storage), another account shown and back, a logout and login, and two chats of one
// ERP customer, each submission reaches the backend at most once and its result shows.
import { describe, expect, it, vi } from 'vitest';
import { deferred } from '../../test/deferred';
import { createChatSet } from '../session/chatSet';
import { createFollowStore } from '../../follow/followStore';
import type { FollowLinks } from '../session/chatCore';
import { orderPending, type ChatContext } from '../session/chatState';
import { orderAnswerWindowMs } from '../session/orderRecords';
import { historyPollIntervalMs, type PurchaseChatStore } from '../session/purchaseChatStore';
import {
  aiText,
  base,
  demoContext,
  fakeBackend,
  flush,
  historyPath,
  makeChat,
  sid,
  statePath,
  type ScriptedStream,
  texts,
  useSignedInChatTests,
  userText,
} from '../testkit';

useSignedInChatTests();

const submitPath = `POST ${base}/sessions/${sid}/tools/submit_purchase_form`;
const pending = {
  session_status: 'active',
  draft_status: 'pending_confirm',
  order_items: [{ product_id: 'p' }],
};
const submitted = { session_status: 'active', draft_status: 'submitted' };
// The stored result of the accepted submission, as the history keeps it.
const storedResult = (seq: number, result: object) => ({
  seq,
  role: 'assistant',
  message_type: 'tool_result',
  tool_name: 'submit_purchase_form',
  content: { tool_name: 'submit_purchase_form', success: true, summary: '订单已提交', result },
});

const sinceOf = (address: string) =>
  new URL(address, 'http://page').searchParams.get('since_seq') ?? 0;

// The backend: the order is made when its held submission is let go (or, with the page gone,
// when the test says so); its history then keeps the result, unless told it keeps none.
function backendWorld({ keepsResult = true, result = { order_no: 'D1' } as object } = {}) {
  const world = { made: false, keepsResult, answer: () => {} };
  const backend = fakeBackend({
    [statePath]: () => ({ json: world.made ? submitted : pending }),
    // A poll asks for what follows the messages it has.
    [historyPath]: (call) => ({
      json: [
        userText(1, '要两支勾线笔'),
        aiText(2, '好的'),
        ...(world.made && world.keepsResult ? [storedResult(3, result)] : []),
      ].filter((row) => row.seq > Number(sinceOf(call.address))),
    }),
    [submitPath]: () =>
      new Promise((resolve) => {
        world.answer = () => {
          world.made = true;
          resolve({ json: { success: true, data: result } });
        };
      }),
    [`POST ${base}/sessions/${sid}/tools/copy_order_as_replenish`]: () => ({
      json: { success: true },
    }),
  });
  const submits = () => backend.calls.filter((call) => call.path.endsWith('/submit_purchase_form'));
  return { world, backend, submits };
}

// Holds the backend's answers on the route until the test lets them go.
function held(world: ReturnType<typeof backendWorld>, route: string) {
  const answer = world.backend.routes[route];
  const gate = deferred<void>();
  world.backend.routes[route] = async (call) => {
    await gate.promise;
    return answer(call);
  };
  return gate;
}

// The backend's next answer on the route is a gateway error; those after it are as before.
function failsOnce(
  world: ReturnType<typeof backendWorld>,
  route: string,
  failure: () => object = () => ({ status: 502, json: { detail: '网关错误' } }),
) {
  const answer = world.backend.routes[route];
  let failures = 1;
  world.backend.routes[route] = (call) => (failures-- > 0 ? failure() : answer(call));
}

// A page whose views each show one customer's chat from its set, as the panel does, each chat
// linked to the page's follow-ups when given.
function page(backend: ReturnType<typeof fakeBackend>, follow?: FollowLinks) {
  const chats = makeChat(backend);
  const set = createChatSet<PurchaseChatStore>();
  let shown: { customer: string; store: PurchaseChatStore } | null = null;
  const made = (context: ChatContext) => {
    const store = chats.createStore(context);
    if (follow) store.setFollowLinks(follow);
    return store;
  };
  const show = async (context: ChatContext, account = 'svc') => {
    const key = `${context.customerWxId}\n${context.erpCustomerId}`;
    const store = set.attach({ account, customer: key }, () => made(context));
    if (shown && shown.store !== store) {
      shown.store.hide();
      set.detach(shown.customer, shown.store);
    }
    store.show();
    shown = { customer: key, store };
    await flush();
    return store;
  };
  return { show, set, notices: chats.notices };
}

// The page is gone with its chats (their requests unanswered), and made anew on the same backend
// and session storage.
function reload(
  before: ReturnType<typeof page>,
  backend: ReturnType<typeof fakeBackend>,
  follow?: FollowLinks,
) {
  before.set.clear();
  return page(backend, follow);
}

const orderCards = (store: PurchaseChatStore) =>
  store
    .getSnapshot()
    .messages.flatMap((message) =>
      message.content.kind === 'orderSuccess' ? [message.content.inputs.orderNo] : [],
    );

const contextB = {
  service: demoContext.service,
  customer: { wx_id: 'li', remark_name: '李姐' },
  customerWxId: 'li',
  erpCustomerId: '43',
};
// The same ERP customer under a second chat account.
const cust2 = {
  ...demoContext,
  customer: { wx_id: 'cust2', remark_name: '王姐' },
  customerWxId: 'cust2',
};

// The page's follow-ups, marks and todos, as the chats see them, with what each was asked.
function followLinks() {
  const marks: unknown[] = [];
  const followUps = createFollowStore({
    operatorKey: expect.getState().currentTestName ?? '',
    storage: localStorage,
  });
  const todoRefreshes = vi.fn();
  const follow: FollowLinks = {
    store: followUps,
    mark: async (params) => {
      marks.push(params);
      return true;
    },
    refreshTodos: todoRefreshes,
  };
  return { marks, followUps, todoRefreshes, follow };
}

// The copied order D0's mark is taken off, D1 gets its follow-up entry and one todo refresh, and
// the chat shows D1's result.
function expectFollowedOnce(links: ReturnType<typeof followLinks>, chat: PurchaseChatStore) {
  expect(links.marks).toEqual([{ action: 'remove', bizKey: 'D0', bizType: 1, markType: 2 }]);
  expect(links.followUps.getList()).toEqual([expect.objectContaining({ orderNo: 'D1' })]);
  links.followUps.dispose();
  expect(links.todoRefreshes).toHaveBeenCalledTimes(1);
  expect(orderCards(chat)).toEqual(['D1']);
}

// The agent's stream tells of the order it made.
const agentMade = (stream: ScriptedStream, data: object) =>
  stream.send({ type: 'tool_result', tool_name: 'submit_purchase_form', success: true, data });

// The customer's chat with its session's order under review, the submission sent and held.
async function orderOut(world: ReturnType<typeof backendWorld>) {
  sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
  const first = page(world.backend);
  const a = await first.show(demoContext);
  expect(a.getSnapshot().card).not.toBeNull();
  void a.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
  await flush();
  expect(world.submits()).toHaveLength(1);
  return { first, a };
}

// A copy of order D0, sent from the card, its follow-up heard through the page's links.
async function copiedOrderOut(world: ReturnType<typeof backendWorld>) {
  const links = followLinks();
  sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
  const view = page(world.backend, links.follow);
  const a = await view.show(demoContext);
  await a.copyOrderAsReplenish({ orderNo: 'D0', targetOrderType: 18 });
  void a.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
  await flush();
  return { links, view, a };
}

// The order out, the operator logs out and in, and the customer's chat cannot read the session
// back (the backend answers its state with the status given); it shows no session.
async function readBackFailed(world: ReturnType<typeof backendWorld>, status: number) {
  const { first } = await orderOut(world);
  first.set.clear();
  const state = world.backend.routes[statePath];
  world.backend.routes[statePath] = () => ({ status, json: { detail: '读取失败' } });
  const chat = await first.show(demoContext);
  expect(chat.getSnapshot().sessionId).toBeNull();
  world.backend.routes[statePath] = state;
  return { first, chat };
}

// The operator clicks "提交订单" again, whatever the card shows.
async function submitAgain(store: PurchaseChatStore) {
  void store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
  await flush();
}

describe('an order out when the page reloads', () => {
  it('is offered to no one while the backend makes it, and its result shows when it is made', async () => {
    const world = backendWorld();
    const { first } = await orderOut(world);
    const a = await reload(first, world.backend).show(demoContext);
    expect(a.getSnapshot()).toMatchObject({ sessionId: sid, orderOut: true });
    await submitAgain(a);
    expect(world.submits()).toHaveLength(1);
    // The backend makes the order the page no longer waits for; the state read with the poll
    // tells, and the history the result.
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    await flush();
    expect(orderCards(a)).toEqual(['D1']);
    expect(a.getSnapshot()).toMatchObject({ sessionStatus: 'submitted', orderOut: false });
    await submitAgain(a);
    expect(world.submits()).toHaveLength(1);
  });

  const paymentDue = {
    order_no: 'D1',
    next_action: 'manual_payment_required',
    transfer_pay_fen: 1230,
  };
  it.each([
    ['its result', true, ['D1'], 'orderSuccess', undefined],
    [
      'its result with a payment to take',
      true,
      ['D1'],
      '订单需补差 ¥12.30，请创建收钱吧补差收款',
      paymentDue,
    ],
    ['no result', false, [], '订单已提交，请到「订单」页查看订单结果', undefined],
  ])('made while the page was away with %s in the history, is shown, not dropped', async (
    _name,
    keepsResult,
    cards,
    last,
    result,
  ) => {
    const world = backendWorld({ keepsResult, ...(result ? { result } : {}) });
    // Its session was opened for review from a draft.
    sessionStorage.setItem(
      'dorl.purchase.pregen.review.svc_cust',
      JSON.stringify({ sessionId: sid, expiresAt: null }),
    );
    const { first } = await orderOut(world);
    world.world.made = true;
    const view = reload(first, world.backend);
    let a = await view.show(demoContext);
    // Shown once, and again after a look at more customers than keep their chats anyway.
    for (const others of [[], ['li', 'zhao', 'qian', 'sun']]) {
      for (const other of others)
        await view.show({ ...contextB, customer: { wx_id: other }, customerWxId: other });
      if (others.length > 0) a = await view.show(demoContext);
      expect(a.getSnapshot()).toMatchObject({
        sessionId: sid,
        sessionStatus: 'submitted',
        // Without its number the order is not settled: what it owes waits for the history.
        orderOut: !keepsResult,
        review: null,
      });
      const shown = texts(a.getSnapshot().messages);
      expect(shown.slice(0, 2)).toEqual(['要两支勾线笔', '好的']);
      expect(shown.at(-1)).toBe(last);
      expect(orderCards(a)).toEqual(cards);
    }
    expect(world.submits()).toHaveLength(1);
  });

  // Named by nothing (its answer lost with the page, no result in the history or the state), the
  // order made is waited for only as long as its answer could take: the chat then stops reading
  // its ended session, and the record goes.
  it('made while the page was away, named nowhere, is read no more once its answer is overdue', async () => {
    const world = backendWorld({ keepsResult: false });
    const { first } = await orderOut(world);
    world.world.made = true;
    const a = await reload(first, world.backend).show(demoContext);
    expect(a.getSnapshot()).toMatchObject({ sessionStatus: 'submitted', orderOut: true });
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 2 * historyPollIntervalMs);
    await flush();
    expect(a.getSnapshot()).toMatchObject({ sessionId: sid, orderOut: false });
    expect(sessionStorage.getItem(`dorl.purchase.order.svc_${sid}`)).toBeNull();
    const reads = world.backend.calls.length;
    await vi.advanceTimersByTimeAsync(5 * historyPollIntervalMs);
    expect(world.backend.calls).toHaveLength(reads);
    expect(texts(a.getSnapshot().messages).at(-1)).toBe('订单已提交，请到「订单」页查看订单结果');
  });

  // The wait counts from when it went, or, for a record stamped later than the clock now reads
  // (the clock was set back since), from the first look.
  it.each([
    ['', 0],
    [', also with the clock set back an hour since it went,', 3_600_000],
  ])(
    'is offered again once its answer is long overdue%s and the session shows no order',
    async (_name, back) => {
      const world = backendWorld();
      const { first } = await orderOut(world);
      vi.setSystemTime(Date.now() - back);
      const a = await reload(first, world.backend).show(demoContext);
      expect(a.getSnapshot().orderOut).toBe(true);
      await vi.advanceTimersByTimeAsync(20 * historyPollIntervalMs);
      expect(a.getSnapshot()).toMatchObject({ orderOut: false, sessionId: sid });
      expect(a.getSnapshot().card).not.toBeNull();
    },
  );
});

describe.each([
  ['another service account is shown and back', (view: ReturnType<typeof page>) => view.show(contextB, 'svc2')],
  ['the operator logs out and in', async (view: ReturnType<typeof page>) => view.set.clear()],
])('an order out when %s', (_name, leave) => {
  it.each([
    ['answered while away', true],
    ['answered once back', false],
  ])('is sent once and its result shows on its customer, %s', async (_how, whileAway) => {
    const world = backendWorld();
    const { first, a } = await orderOut(world);
    await leave(first);
    if (whileAway) world.world.answer();
    await flush();
    expect(first.notices).toEqual([]);
    const again = await first.show(demoContext);
    expect(again).not.toBe(a);
    if (!whileAway) {
      expect(again.getSnapshot()).toMatchObject({ sessionId: sid, orderOut: true });
      await submitAgain(again);
      world.world.answer();
      await flush();
    }
    expect(orderCards(again)).toEqual(['D1']);
    expect(again.getSnapshot()).toMatchObject({ sessionId: null, orderOut: false });
    expect(first.notices).toEqual([['success', '订单已提交（D1）']]);
    expect(world.submits()).toHaveLength(1);
  });
});

// The message for the customer on the result card says where the order ships to, as the card it
// was submitted from did, however the result reaches the operator.
describe('the result of an order sent from a card with its ship-to text', () => {
  type Shown = (
    world: ReturnType<typeof backendWorld>,
    sent: Awaited<ReturnType<typeof orderOut>>,
  ) => Promise<PurchaseChatStore>;
  const ways: [string, Shown][] = [
    [
      'by the chat that sent it',
      async (world, { a }) => {
        world.world.answer();
        await flush();
        return a;
      },
    ],
    [
      'after a logout and login',
      async (world, { first }) => {
        first.set.clear();
        world.world.answer();
        await flush();
        return first.show(demoContext);
      },
    ],
    [
      'from the history after a reload',
      async (world, { first }) => {
        world.world.made = true;
        return reload(first, world.backend).show(demoContext);
      },
    ],
  ];
  it.each(ways)('keeps it when shown %s', async (_name, shown) => {
    const ship = '林晓雨 13800000000 杭州市西湖区文三路 1 号';
    const world = backendWorld();
    world.backend.routes[statePath] = () => ({
      json: world.world.made ? submitted : { ...pending, address_display: ship },
    });
    const a = await shown(world, await orderOut(world));
    const results = a
      .getSnapshot()
      .messages.flatMap((message) =>
        message.content.kind === 'orderSuccess' ? [message.content.inputs] : [],
      );
    expect(results).toEqual([expect.objectContaining({ orderNo: 'D1', shipText: ship })]);
  });

  // The record of the order is gone (another chat took its answer) or there never was one (the
  // agent made it in a turn the page no longer heard): the session's state still tells where its
  // card said the order ships to.
  type Unrecorded = (world: ReturnType<typeof backendWorld>) => Promise<PurchaseChatStore>;
  const unrecorded: [string, Unrecorded][] = [
    [
      'by the chat that sent it, after another chat of the session took its answer',
      async (world) => {
        sessionStorage.setItem('dorl.purchase.session.svc_cust2', sid);
        const { first } = await orderOut(world);
        await first.show(cust2);
        world.world.answer();
        await flush();
        return first.show(demoContext);
      },
    ],
    [
      'on a page reloaded while the agent made it in its turn',
      async (world) => {
        sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
        const first = page(world.backend);
        const a = await first.show(demoContext);
        void a.sendPurchaseMessage('直接提交');
        await flush();
        world.world.made = true;
        return reload(first, world.backend).show(demoContext);
      },
    ],
  ];
  it.each(unrecorded)('keeps it when shown %s', async (_name, shown) => {
    const ship = '林晓雨 13800000000 杭州市西湖区文三路 1 号';
    const world = backendWorld();
    world.backend.routes[statePath] = () => ({
      json: { ...(world.world.made ? submitted : pending), address_display: ship },
    });
    const a = await shown(world);
    await flush();
    const results = a
      .getSnapshot()
      .messages.flatMap((message) =>
        message.content.kind === 'orderSuccess' ? [message.content.inputs] : [],
      );
    expect(results).toEqual([expect.objectContaining({ orderNo: 'D1', shipText: ship })]);
  });
});

// A server error may come after the order was made (a gateway that gave up waiting for the ERP):
// like a lost connection, it leaves the session's state to tell, and the card is offered again
// only once that shows no order past the order's minute. A refusal is offered again at once.
describe('a submission answered with an error status', () => {
  it.each([
    ['a gateway time-out after the order was made', 504, true],
    ['a server error with no order made', 502, false],
    ['a refusal', 400, false],
  ])('%s sends the order again only when it was not made', async (_name, status, made) => {
    const world = backendWorld();
    world.backend.routes[submitPath] = () => {
      world.world.made = made;
      return { status, json: { detail: '请求失败' } };
    };
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const view = page(world.backend);
    const a = await view.show(demoContext);
    for (let click = 0; click < 3; click += 1) await submitAgain(a);
    // A server error leaves the order out unless the session's state, read at once, shows it made.
    const uncertain = status >= 500;
    expect(world.submits()).toHaveLength(uncertain ? 1 : 3);
    expect(a.getSnapshot().orderOut).toBe(uncertain && !made);
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 2 * historyPollIntervalMs);
    await flush();
    expect(a.getSnapshot()).toMatchObject({ orderOut: false, submitting: null });
    expect(orderCards(a)).toEqual(made ? ['D1'] : []);
    await submitAgain(a);
    expect(world.submits()).toHaveLength(made ? 1 : uncertain ? 2 : 4);
    // The order the state showed made is said as its answer would have said it.
    expect(view.notices[0]).toEqual(made ? ['success', '订单已提交（D1）'] : ['error', '请求失败']);
    const successes = view.notices.filter(([kind]) => kind === 'success');
    expect(successes).toEqual(made ? [['success', '订单已提交（D1）']] : []);
  });
});

// What the page may go through while the operator is on another customer.
type Away = (view: ReturnType<typeof page>, world: ReturnType<typeof backendWorld>) =>
  Promise<ReturnType<typeof page>>;
const aways: [string, Away][] = [
  ['the page reloads', async (view, world) => reload(view, world.backend)],
  [
    'another account is shown and back',
    async (view) => {
      await view.show(contextB, 'svc2');
      return view;
    },
  ],
  [
    'the operator logs out and in',
    async (view) => {
      view.set.clear();
      return view;
    },
  ],
  [
    'the operator stays on the other customer a minute',
    async (view) => {
      await vi.advanceTimersByTimeAsync(orderAnswerWindowMs);
      return view;
    },
  ],
];

// The operator is back on the customer, and again after another look at B.
async function lookBackTwice(
  view: ReturnType<typeof page>,
  check: (chat: PurchaseChatStore) => void | Promise<void>,
) {
  for (let look = 0; look < 2; look += 1) {
    if (look > 0) await view.show(contextB);
    await check(await view.show(demoContext));
  }
}

// The operator goes on to the next customer while the order is out, and its answer lands there:
// the answer waits in the record, not in the hidden chat's memory, for the operator to come back,
// whatever the page's memory went through meanwhile.
describe('an order answered while another customer is shown', () => {
  it.each(aways)('shows its result and notice once when its customer is back after %s', async (
    _name,
    away,
  ) => {
    const world = backendWorld();
    const { first } = await orderOut(world);
    await first.show(contextB);
    world.world.answer();
    await flush();
    expect(first.notices).toEqual([]);
    const view = await away(first, world);
    const said = () => [...first.notices, ...(view === first ? [] : view.notices)];
    let a = await view.show(demoContext);
    // Shown once, and no more after another look at B and back.
    for (let look = 0; look < 2; look += 1) {
      if (look > 0) {
        await view.show(contextB);
        a = await view.show(demoContext);
      }
      expect(orderCards(a)).toEqual(['D1']);
      expect(said()).toEqual([['success', '订单已提交（D1）']]);
      expect(a.getSnapshot()).toMatchObject({ sessionId: null, orderOut: false });
    }
    expect(world.submits()).toHaveLength(1);
  });
});

// The other chat's agent asked to submit, its turn's stream open, and the first chat shown.
async function agentAskedInOther(world: ReturnType<typeof backendWorld>, follow?: FollowLinks) {
  sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
  sessionStorage.setItem('dorl.purchase.session.svc_cust2', sid);
  const view = page(world.backend, follow);
  const other = await view.show(cust2);
  void other.sendPurchaseMessage('直接提交');
  await flush();
  const stream = world.backend.lastStream();
  const a = await view.show(demoContext);
  return { view, other, stream, a };
}

describe('an order out in one chat of an ERP customer under two chat accounts', () => {
  it('is not sent again from the other, which shows the order once it is made', async () => {
    const world = backendWorld();
    sessionStorage.setItem('dorl.purchase.session.svc_cust2', sid);
    const { first, a } = await orderOut(world);
    const other = await first.show(cust2);
    expect(other).not.toBe(a);
    expect(other.getSnapshot()).toMatchObject({ sessionId: sid, orderOut: true });
    await submitAgain(other);
    expect(world.submits()).toHaveLength(1);
    world.world.answer();
    await flush();
    // The chat in view takes the answer; the one that sent it, shown again, reads the session's
    // state and history.
    expect(orderCards(other)).toEqual(['D1']);
    expect(other.getSnapshot()).toMatchObject({ sessionId: null, orderOut: false });
    expect(await first.show(demoContext)).toBe(a);
    await flush();
    expect(orderCards(a)).toEqual(['D1']);
    expect(a.getSnapshot()).toMatchObject({ sessionStatus: 'submitted', orderOut: false });
    expect(first.notices).toEqual([['success', '订单已提交（D1）']]);
    await submitAgain(a);
    expect(world.submits()).toHaveLength(1);
  });

  // The other chat's agent, asked before the card was clicked, begins the order too, and its
  // stream breaks off, or the backend refuses its submission (the card's is being made): the
  // card's answer is still on its way, so neither the minute nor the refusal decides.
  it.each<[string, (stream: ScriptedStream) => void]>([
    ['broke off', (stream) => stream.fail(new Error('reset'))],
    [
      'was refused',
      (stream) => {
        stream.send({
          type: 'tool_result',
          tool_name: 'submit_purchase_form',
          success: false,
          erp_msg: '订单正在提交',
        });
        stream.send({ type: 'done' });
        stream.close();
      },
    ],
  ])('is offered again by neither while its answer is on its way, after an agent turn of the other %s', async (
    _,
    ends,
  ) => {
    const world = backendWorld();
    const { view, other, stream, a } = await agentAskedInOther(world);
    await submitAgain(a);
    expect(world.submits()).toHaveLength(1);
    stream.send({ type: 'tool_start', tool_name: 'submit_purchase_form' });
    ends(stream);
    await flush();
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 3 * historyPollIntervalMs);
    expect(await view.show(cust2)).toBe(other);
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    expect(other.getSnapshot().orderOut).toBe(true);
    await submitAgain(other);
    expect(world.submits()).toHaveLength(1);
    world.world.answer();
    await flush();
    expect(orderCards(other)).toEqual(['D1']);
    expect(world.submits()).toHaveLength(1);
  });

  // The card's order owes what it owes whichever other request of its session went meanwhile:
  // the agent's only begun, or its result naming the order (the backend's own) come first.
  it.each<[string, (stream: ScriptedStream) => void]>([
    ['begun it too meanwhile', () => {}],
    [
      'told of it first',
      (stream) => agentMade(stream, { order_no: 'D1', replenish_source_order_no: 'D0' }),
    ],
  ])('is followed once made, the agent of the other having %s', async (_name, agentGoesOn) => {
    const world = backendWorld({ result: { order_no: 'D1', replenish_source_order_no: 'D0' } });
    const { marks, followUps, todoRefreshes, follow } = followLinks();
    const { stream, a } = await agentAskedInOther(world, follow);
    await a.copyOrderAsReplenish({ orderNo: 'D0', targetOrderType: 18 });
    await submitAgain(a);
    expect(world.submits()).toHaveLength(1);
    stream.send({ type: 'tool_start', tool_name: 'submit_purchase_form' });
    agentGoesOn(stream);
    await flush();
    world.world.answer();
    await flush();
    expect(orderCards(a)).toEqual(['D1']);
    expect(marks).toEqual([{ action: 'remove', bizKey: 'D0', bizType: 1, markType: 2 }]);
    expect(followUps.getList()).toEqual([expect.objectContaining({ orderNo: 'D1' })]);
    followUps.dispose();
    expect(todoRefreshes).toHaveBeenCalledTimes(1);
  });

  // Both requests went while the operator was on another customer, and the backend made the
  // order from one of them: whichever answer lands second, the customer's chat shows the order
  // made once it is back, with what it owes done once.
  const agentRefused = (stream: ScriptedStream) =>
    stream.send({
      type: 'tool_result',
      tool_name: 'submit_purchase_form',
      success: false,
      erp_msg: '订单已提交',
    });
  const duplicate = { detail: '重复提交' };
  it.each<[string, { status?: number; json: unknown } | null, string[][]]>([
    [
      'the card refused as a duplicate after the agent made it',
      { status: 409, json: duplicate },
      [],
    ],
    ['the card refused after the agent made it', { status: 400, json: duplicate }, []],
    [
      'the card turned down after the agent made it',
      { json: { success: false, erp_msg: '重复提交' } },
      [],
    ],
    ['the agent refused after the card made it', null, [['success', '订单已提交（D1）']]],
  ])('shows the order made when %s', async (_name, cardAnswer, said) => {
    const result = { order_no: 'D1', replenish_source_order_no: 'D0' };
    const world = backendWorld({ result });
    if (cardAnswer)
      world.backend.routes[submitPath] = () =>
        new Promise((resolve) => {
          world.world.answer = () => resolve(cardAnswer);
        });
    const links = followLinks();
    const { view, stream, a } = await agentAskedInOther(world, links.follow);
    await a.copyOrderAsReplenish({ orderNo: 'D0', targetOrderType: 18 });
    await submitAgain(a);
    stream.send({ type: 'tool_start', tool_name: 'submit_purchase_form' });
    await view.show(contextB);
    const before = view.notices.length;
    world.world.made = true;
    if (cardAnswer) agentMade(stream, result);
    await flush();
    world.world.answer();
    await flush();
    if (!cardAnswer) agentRefused(stream);
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    expect(await view.show(demoContext)).toBe(a);
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    expectFollowedOnce(links, a);
    expect(view.notices.slice(before)).toEqual(said);
    expect(a.getSnapshot().orderOut).toBe(false);
    await submitAgain(a);
    expect(world.submits()).toHaveLength(1);
  });
});

// The agent places the order in its turn: the page hears it, or its stream breaks before the
// result arrives, or the page reloads before the turn told of it.
describe('the agent’s own order', () => {
  // The customer's chat on its stored session, the agent asked to submit, its turn's stream open.
  async function askedToSubmit() {
    const world = backendWorld();
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const view = page(world.backend);
    const a = await view.show(demoContext);
    void a.sendPurchaseMessage('直接提交');
    await flush();
    return { world, view, a, stream: world.backend.lastStream() };
  }
  // The agent makes the order and leaves ¥12.30 to collect.
  function agentMadeLeavingPayment(world: ReturnType<typeof backendWorld>, stream: ScriptedStream) {
    stream.send({ type: 'tool_start', tool_name: 'submit_purchase_form' });
    world.world.made = true;
    agentMade(stream, {
      order_no: 'D1',
      next_action: 'manual_payment_required',
      transfer_pay_fen: 1230,
    });
    stream.send({ type: 'done' });
  }
  it('made after the page reloaded before the turn told of it, shows on the reloaded page', async () => {
    const { world, view: first } = await askedToSubmit();
    // The turn goes on at the backend without the page, and makes the order.
    world.world.made = true;
    const again = await reload(first, world.backend).show(demoContext);
    expect(again.getSnapshot()).toMatchObject({ sessionId: sid, sessionStatus: 'submitted' });
    expect(orderCards(again)).toEqual(['D1']);
  });

  it('heard whole, with a payment still to take, shows once as its session turns read-only', async () => {
    const { world, a, stream } = await askedToSubmit();
    agentMadeLeavingPayment(world, stream);
    await flush();
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    expect(a.getSnapshot()).toMatchObject({ sessionId: sid, sessionStatus: 'submitted' });
    expect(orderCards(a)).toEqual(['D1']);
  });

  // The operator asked, went on to the next customer, and the agent's result landed there, its
  // session closed by it, or kept open for a payment still to take.
  it.each(
    aways.flatMap(([name, away]) => [
      [`${name}`, away, {}] as const,
      [`${name}, a payment still to take`, away, { next_action: 'manual_payment_required' }] as const,
    ]),
  )('made while another customer is shown, shows once when its customer is back after %s', async (
    _name,
    away,
    payment,
  ) => {
    const { world, view, stream } = await askedToSubmit();
    await view.show(contextB);
    stream.send({ type: 'tool_start', tool_name: 'submit_purchase_form' });
    world.world.made = true;
    agentMade(stream, { order_no: 'D1', ...payment });
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    await lookBackTwice(await away(view, world), (a) => {
      expect(orderCards(a)).toEqual(['D1']);
      expect(a.getSnapshot().orderOut).toBe(false);
    });
    expect(world.submits()).toHaveLength(0);
  });

  // Its history keeps no result: only what the page kept tells the order and what to collect.
  it.each(aways)('left open for a payment while another customer is shown, no result in its history, shows once back after %s', async (
    _name,
    away,
  ) => {
    const { world, view, stream } = await askedToSubmit();
    world.world.keepsResult = false;
    await view.show(contextB);
    agentMadeLeavingPayment(world, stream);
    stream.close();
    await flush();
    await lookBackTwice(await away(view, world), async (a) => {
      await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
      expect(orderCards(a)).toEqual(['D1']);
      const payments = texts(a.getSnapshot().messages).filter((text) => text.includes('¥12.30'));
      expect(payments).toHaveLength(1);
    });
  });

  it('refused, with nothing else of the session out, is offered again at once', async () => {
    const { world, a, stream } = await askedToSubmit();
    stream.send({ type: 'tool_start', tool_name: 'submit_purchase_form' });
    stream.send({
      type: 'tool_result',
      tool_name: 'submit_purchase_form',
      success: false,
      erp_msg: '库存不足',
    });
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    expect(a.getSnapshot().orderOut).toBe(false);
    await submitAgain(a);
    expect(world.submits()).toHaveLength(1);
  });

  it('made after the reloaded page restored its session, shows and is offered no more', async () => {
    const { world, view: first } = await askedToSubmit();
    const again = await reload(first, world.backend).show(demoContext);
    expect(again.getSnapshot().card).not.toBeNull();
    // The turn the page no longer hears makes the order; the poll brings its stored result.
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    await flush();
    expect(again.getSnapshot()).toMatchObject({ sessionId: sid, sessionStatus: 'submitted' });
    expect(orderCards(again)).toEqual(['D1']);
  });

  it.each([
    ['breaks', (stream: { fail(error: unknown): void }) => stream.fail(new Error('reset'))],
    ['closes before its end', (stream: { close(): void }) => stream.close()],
  ])('shows its result from the history when the stream %s', async (_name, end) => {
    const { world, a, stream } = await askedToSubmit();
    stream.send({ type: 'tool_start', tool_name: 'submit_purchase_form' });
    await flush();
    world.world.made = true;
    end(stream);
    await flush();
    expect(orderCards(a)).toEqual(['D1']);
    expect(a.getSnapshot()).toMatchObject({ sessionStatus: 'submitted', orderOut: false });
  });

  // The stream broke after the agent began to submit, and nothing of the page is still waiting
  // for that order: its minute passes as for an order sent from the card whose answer was lost.
  it.each([
    ['not made: its card is offered again', false],
    ['made, named nowhere: its session is read no more', true],
  ])('whose turn broke off before its result, once its minute is past, is %s', async (
    _name,
    made,
  ) => {
    const { world, a, stream } = await askedToSubmit();
    world.world.keepsResult = false;
    stream.send({ type: 'tool_start', tool_name: 'submit_purchase_form' });
    await flush();
    world.world.made = made;
    stream.fail(new Error('reset'));
    await flush();
    // Within its minute it is not offered again.
    if (!made) expect(a.getSnapshot().orderOut).toBe(true);
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 3 * historyPollIntervalMs);
    await flush();
    expect(a.getSnapshot().orderOut).toBe(false);
    if (!made) expect(a.getSnapshot().card).not.toBeNull();
    const reads = world.backend.calls.length;
    await vi.advanceTimersByTimeAsync(5 * historyPollIntervalMs);
    if (made) expect(world.backend.calls).toHaveLength(reads);
  });
});

// The backend made the order and its state says so before the submission's answer reaches the
// page: read by the chat that sent it, or by another chat of the session shown meanwhile.
describe('an order its session shows made before its answer arrives', () => {
  it.each([
    ['the chat that sent it', false],
    ['another chat of the session', true],
  ])('shows one result, read by %s', async (_name, byOther) => {
    const world = backendWorld();
    sessionStorage.setItem('dorl.purchase.session.svc_cust2', sid);
    const { first, a } = await orderOut(world);
    const other = byOther ? await first.show(cust2) : null;
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    await flush();
    // The chat that read it ended holds nothing back; one that did not keeps the card locked.
    expect((other ?? a).getSnapshot()).toMatchObject({ sessionStatus: 'submitted', orderOut: false });
    if (other) expect(a.getSnapshot()).toMatchObject({ sessionStatus: 'active', orderOut: true });
    world.world.answer();
    await flush();
    expect(orderCards(a)).toEqual(['D1']);
    if (other) expect(orderCards(other)).toEqual(['D1']);
    expect(world.submits()).toHaveLength(1);
  });

  it('shows one result in the chat of the next login, whose restore read the session first', async () => {
    const world = backendWorld();
    const { first } = await orderOut(world);
    first.set.clear();
    world.world.made = true;
    const again = await first.show(demoContext);
    expect(again.getSnapshot()).toMatchObject({ sessionStatus: 'submitted', orderOut: false });
    // The chat that went with the login hears the answer after all.
    world.world.answer();
    await flush();
    expect(orderCards(again)).toEqual(['D1']);
    expect(world.submits()).toHaveLength(1);
  });
});

// A backend holding the order longer than its minute (no time-out between the page and it, or the
// machine asleep meanwhile): while its answer is on its way the order is out still, for every chat
// of the session, and what it owes is done when the answer comes.
describe('an order whose answer takes longer than its minute', () => {
  it.each([
    ['the chat that sent it', false],
    ['another chat of the session', true],
  ])('is offered again by no chat and followed once, read meanwhile by %s', async (
    _name,
    byOther,
  ) => {
    const world = backendWorld({ result: { order_no: 'D1', replenish_source_order_no: 'D0' } });
    sessionStorage.setItem('dorl.purchase.session.svc_cust2', sid);
    const { links, view, a } = await copiedOrderOut(world);
    const reading = byOther ? await view.show(cust2) : a;
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 3 * historyPollIntervalMs);
    expect(reading.getSnapshot().orderOut).toBe(true);
    await submitAgain(reading);
    expect(world.submits()).toHaveLength(1);
    world.world.answer();
    await flush();
    expectFollowedOnce(links, reading);
  });
});

// The backend ends the session while its order's answer is on its way (it closed it with the
// order, or it expired meanwhile): the order may be made all the same, and its answer still
// finds what it owes.
describe('an order whose session reads as ended before its answer', () => {
  it.each([['closed'], ['expired']])('is followed once when made, its session read as %s', async (
    status,
  ) => {
    const world = backendWorld({ result: { order_no: 'D1', replenish_source_order_no: 'D0' } });
    const { links, a } = await copiedOrderOut(world);
    world.backend.routes[statePath] = () => ({ json: { session_status: status } });
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    await a.refreshPurchaseState(sid, false);
    await flush();
    expect(a.getSnapshot().sessionStatus).toBe(status);
    world.world.answer();
    await flush();
    expectFollowedOnce(links, a);
  });
});

// The answer of an order whose chat went with the login waits for a chat of its session: one that
// opens the session from its draft (not as its customer's stored session), or the customer's own
// chat, the answer arriving while it reads its stored session back.
describe('an order answered after its chat went with the login', () => {
  type Opening = (view: ReturnType<typeof page>, world: ReturnType<typeof backendWorld>) =>
    Promise<PurchaseChatStore>;
  const fromTheDraft: Opening = async (view, world) => {
    world.world.answer();
    await flush();
    const other = await view.show(cust2);
    await other.openPurchaseSession(sid, { customerWxId: 'cust' });
    return other;
  };
  const whileRestoring: Opening = async (view, world) => {
    const stateRead = held(world, statePath);
    const again = await view.show(demoContext);
    world.world.answer();
    await flush();
    stateRead.resolve();
    return again;
  };
  it.each([
    ['another chat opening the session from its draft', fromTheDraft],
    ['its customer’s chat reading the session back as it comes', whileRestoring],
  ])('is taken by %s', async (_name, open) => {
    const world = backendWorld();
    world.backend.routes[submitPath] = () =>
      new Promise((resolve) => {
        world.world.answer = () => resolve({ status: 422, json: { detail: '库存不足' } });
      });
    const { first } = await orderOut(world);
    first.set.clear();
    const chat = await open(first, world);
    // Past the time an answer can take: the one kept is no less there.
    await vi.advanceTimersByTimeAsync(20 * historyPollIntervalMs);
    expect(chat.getSnapshot()).toMatchObject({ sessionId: sid, orderOut: false });
    expect(first.notices).toEqual([['error', '库存不足']]);
    await submitAgain(chat);
    expect(world.submits()).toHaveLength(2);
  });

  // The customer's next chat could not read its session back: the answer landing after still
  // shows there, once.
  it.each([
    ['a server error', 502],
    ['the session gone', 404],
  ])('is taken by its customer’s chat whose read-back met %s', async (_name, status) => {
    const world = backendWorld();
    const { first } = await orderOut(world);
    first.set.clear();
    const state = world.backend.routes[statePath];
    world.backend.routes[statePath] = () => ({ status, json: { detail: '读取失败' } });
    expect((await first.show(demoContext)).getSnapshot().sessionId).toBeNull();
    world.backend.routes[statePath] = state;
    world.world.answer();
    await flush();
    await lookBackTwice(first, (chat) => expect(orderCards(chat)).toEqual(['D1']));
    expect(first.notices).toEqual([['success', '订单已提交（D1）']]);
    expect(world.submits()).toHaveLength(1);
  });

  // The answer is a server error, which may come after the order was made: the customer's chat
  // reads the session's state as the chat that sent it would, in view or once back, and shows
  // the order made, or offers the card again once the order's minute passes with none made.
  it.each([
    ['made, in view', true, false],
    ['made, its customer shown again', true, true],
    ['not made, in view', false, false],
    ['not made, its customer shown again', false, true],
  ])('answered with a server error after its read-back failed, %s, is read from the session', async (
    _name,
    made,
    away,
  ) => {
    const world = backendWorld();
    world.backend.routes[submitPath] = () =>
      new Promise((resolve) => {
        world.world.answer = () => {
          world.world.made = made;
          resolve({ status: made ? 504 : 502, json: { detail: '网关超时' } });
        };
      });
    const { first } = await readBackFailed(world, 502);
    if (away) await first.show(contextB);
    world.world.answer();
    await flush();
    if (away) await first.show(demoContext);
    if (made) {
      await lookBackTwice(first, (chat) => {
        expect(orderCards(chat)).toEqual(['D1']);
        expect(chat.getSnapshot()).toMatchObject({ sessionStatus: 'submitted', orderOut: false });
      });
    } else {
      const chat = await first.show(demoContext);
      expect(chat.getSnapshot()).toMatchObject({ sessionId: sid, orderOut: true });
      await submitAgain(chat);
      expect(world.submits()).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 2 * historyPollIntervalMs);
      expect(chat.getSnapshot()).toMatchObject({ orderOut: false, card: expect.anything() });
      await submitAgain(chat);
    }
    // Not made, its failure (met by the dropped chat) is said as the card is offered again.
    expect(first.notices).toEqual(made ? [['success', '订单已提交（D1）']] : [['error', '网关超时']]);
    expect(world.submits()).toHaveLength(made ? 1 : 2);
  });

  // The answer lands while another customer is shown: the page going through anything meanwhile,
  // the customer's chat shows it once back.
  it.each(
    [
      ['a server error', 502],
      ['the session gone', 404],
    ].flatMap(([name, status]) =>
      aways.map(([awayName, away]) => [`${name}, ${awayName}`, status as number, away] as const),
    ),
  )('met by the read-back as %s, then answered out of view, shows once back', async (
    _name,
    status,
    away,
  ) => {
    const world = backendWorld();
    const { first } = await orderOut(world);
    first.set.clear();
    const state = world.backend.routes[statePath];
    world.backend.routes[statePath] = () => ({ status, json: { detail: '读取失败' } });
    await first.show(demoContext);
    world.backend.routes[statePath] = state;
    await first.show(contextB);
    world.world.answer();
    await flush();
    const view = await away(first, world);
    const said = () => [...first.notices, ...(view === first ? [] : view.notices)];
    await lookBackTwice(view, (chat) => expect(orderCards(chat)).toEqual(['D1']));
    expect(said()).toEqual([['success', '订单已提交（D1）']]);
    expect(world.submits()).toHaveLength(1);
  });

  // Read before the order was made, the session is closed by its answer; read after, it shows
  // as read-only, its answer in it. Either way 开始代购 is on offer.
  it.each([
    ['still open', false, null],
    ['made', true, sid],
  ])('made, answered as the next chat reads back the session %s, leaves 开始代购 on offer', async (
    _name,
    madeFirst,
    left,
  ) => {
    const world = backendWorld();
    const { first } = await orderOut(world);
    first.set.clear();
    world.world.made = madeFirst;
    const historyRead = held(world, historyPath);
    const again = await first.show(demoContext);
    world.world.answer();
    await flush();
    historyRead.resolve();
    await flush();
    expect(again.getSnapshot()).toMatchObject({ busy: false, restoring: false, sessionId: left });
    expect(orderCards(again)).toEqual(['D1']);
  });
});

// An order made again from a replenishment marks the order it was copied from, and an order with a
// number joins the follow-ups, once: by the chat that hears its answer, or, the page gone, by the
// page that learns of the order made (the answer kept for it, the session's state, its history),
// never by both.
describe.each([
  ['made again after its rejection', 700, { action: 'add', bizKey: 'D0', bizType: 1, markType: 5 }],
  ['replenished', 18, { action: 'remove', bizKey: 'D0', bizType: 1, markType: 2 }],
])('the order copied from, %s, its new order out as the page goes', (_name, target, mark) => {
  type Learning = (
    world: ReturnType<typeof backendWorld>,
    first: ReturnType<typeof page>,
    follow: FollowLinks,
  ) => Promise<void>;
  const reloadedMade: Learning = async (world, first, follow) => {
    world.world.made = true;
    await reload(first, world.backend, follow).show(demoContext);
  };
  // How the page learns of it; the order's number is known when the history keeps its result,
  // unless the row says otherwise.
  const ways: [string, { keepsResult?: boolean; named?: boolean }, Learning][] = [
    [
      'the chat that sent it reads it made before its answer, no result in the history',
      { keepsResult: false, named: true },
      async (world) => {
        world.world.made = true;
        await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
        await flush();
        world.world.answer();
        await flush();
      },
    ],
    ['the reloaded page reads it made, its result in the history', {}, reloadedMade],
    [
      'the reloaded page reads it made, no result in the history',
      { keepsResult: false },
      reloadedMade,
    ],
    [
      'the reloaded page reads it made before its history names it, which it does later',
      {},
      async (world, first, follow) => {
        world.world.made = true;
        world.world.keepsResult = false;
        const a = await reload(first, world.backend, follow).show(demoContext);
        expect(follow.refreshTodos).not.toHaveBeenCalled();
        world.world.keepsResult = true;
        await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
        await flush();
        // The result takes the place of the word that the order was made.
        expect(orderCards(a)).toEqual(['D1']);
        expect(texts(a.getSnapshot().messages)).not.toContain('订单已提交，请到「订单」页查看订单结果');
      },
    ],
    [
      'the reloaded page restores it out, and reads it made later',
      {},
      async (world, first, follow) => {
        await reload(first, world.backend, follow).show(demoContext);
        world.world.made = true;
        await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
        await flush();
      },
    ],
    [
      'the reloaded page restores it out, the clock set back since it went, and reads it made',
      {},
      async (world, first, follow) => {
        vi.setSystemTime(Date.now() - 3_600_000);
        await reload(first, world.backend, follow).show(demoContext);
        await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
        world.world.made = true;
        await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
        await flush();
      },
    ],
    [
      'its chat went with the login and heard the answer, and the page reloaded',
      {},
      async (world, first, follow) => {
        first.set.clear();
        world.world.answer();
        await flush();
        await reload(first, world.backend, follow).show(demoContext);
      },
    ],
    [
      'the next login’s chat reads it made before the chat that went hears the answer',
      {},
      async (world, first) => {
        first.set.clear();
        world.world.made = true;
        await first.show(demoContext);
        world.world.answer();
        await flush();
      },
    ],
  ];
  it.each(ways)('is marked and followed once when %s', async (_how, options, learn) => {
    const world = backendWorld({
      ...options,
      result: { order_no: 'D1', replenish_source_order_no: 'D0' },
    });
    const { marks, followUps, todoRefreshes, follow } = followLinks();
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const first = page(world.backend, follow);
    const a = await first.show(demoContext);
    await a.copyOrderAsReplenish({ orderNo: 'D0', targetOrderType: target });
    void a.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    await flush();
    expect(world.submits()).toHaveLength(1);
    await learn(world, first, follow);
    // Without a result in the history or an answer, the order's number is not known here: what
    // it owes waits for it.
    const numbered = options.named ?? options.keepsResult !== false;
    expect(marks).toEqual(numbered ? [mark] : []);
    expect(followUps.getList()).toEqual(
      numbered ? [expect.objectContaining({ orderNo: 'D1', customerWxId: 'cust', kind: 'order' })] : [],
    );
    followUps.dispose();
    expect(todoRefreshes).toHaveBeenCalledTimes(numbered ? 1 : 0);
    expect(world.submits()).toHaveLength(1);
  });
});

// A new session starting while an order of the chat is out: its answer landing meanwhile shows
// in the new session, not wiped by its start.
describe('an order answered while a new session is starting', () => {
  type WayIn = (
    world: ReturnType<typeof backendWorld>,
  ) => Promise<{ view: ReturnType<typeof page>; chat: PurchaseChatStore; start: () => void }>;
  const afterFailedReadBack =
    (status: number): WayIn =>
    async (world) => {
      const { first, chat } = await readBackFailed(world, status);
      return { view: first, chat, start: () => void chat.startPurchaseSession() };
    };
  const copy = (chat: PurchaseChatStore) => () =>
    void chat.copyOrderAsReplenish({ orderNo: 'D9', targetOrderType: 18 });
  const copyWhileOut: WayIn = async (world) => {
    const { first, a } = await orderOut(world);
    return { view: first, chat: a, start: copy(a) };
  };
  // The session read as made before the answer: its result card, from the history, is copied.
  const copyFromReadonly: WayIn = async (world) => {
    const { first, a } = await orderOut(world);
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    await flush();
    expect(a.getSnapshot().sessionStatus).toBe('submitted');
    return { view: first, chat: a, start: copy(a) };
  };
  it.each<[string, WayIn, boolean]>([
    ['开始代购 after the read-back met a server error', afterFailedReadBack(502), false],
    ['开始代购 after the read-back found the session gone', afterFailedReadBack(404), false],
    ['a copy asked for while the order is out', copyWhileOut, true],
    ['a copy of the result of its session read as made', copyFromReadonly, true],
  ])('shows its result once after %s', async (_name, wayIn, copied) => {
    const world = backendWorld();
    world.backend.routes[`POST ${base}/sessions`] = () => ({
      json: { session_id: 'S2', created: true },
    });
    world.backend.routes[`POST ${base}/sessions/S2/tools/copy_order_as_replenish`] = () => ({
      json: { success: true },
    });
    const { view, chat, start } = await wayIn(world);
    const created = held(world, `POST ${base}/sessions`);
    start();
    await flush();
    world.world.answer();
    await flush();
    created.resolve();
    await flush();
    const { messages, sessionId } = chat.getSnapshot();
    expect(sessionId).toBe('S2');
    expect(orderCards(chat)).toEqual(['D1']);
    expect(messages.filter((message) => message.key === 'welcome')).toHaveLength(1);
    const submittedSaid = view.notices.filter(([, text]) => text === '订单已提交（D1）');
    expect(submittedSaid).toEqual([['success', '订单已提交（D1）']]);
    const copies = world.backend.calls.filter((call) =>
      call.path.endsWith('/copy_order_as_replenish'),
    );
    expect(copies.map((call) => call.path.split('/')[6])).toEqual(copied ? ['S2'] : []);
    expect(world.submits()).toHaveLength(1);
  });
});

// The operator asks for a replenishment (from the follow-ups, or an older result card) while the
// session's order is on its way: the draft being ordered takes no copy, which the order would
// make with it or its session close over; the copy gets a session of its own.
describe('a replenishment asked for while an order of the session is out', () => {
  it('goes into a new session, and the order out still shows its result', async () => {
    const world = backendWorld();
    const copyOf = (session: string) => `${base}/sessions/${session}/tools/copy_order_as_replenish`;
    world.backend.routes[`POST ${base}/sessions`] = () => ({
      json: { session_id: 'S2', created: true },
    });
    world.backend.routes[`POST ${copyOf('S2')}`] = () => ({ json: { success: true } });
    const { first, a } = await orderOut(world);
    await a.copyOrderAsReplenish({ orderNo: 'D9', targetOrderType: 18 });
    const copies = world.backend.calls.filter((call) =>
      call.path.endsWith('/copy_order_as_replenish'),
    );
    expect(copies.map((call) => call.path)).toEqual([copyOf('S2')]);
    expect(a.getSnapshot()).toMatchObject({ sessionId: 'S2' });
    world.world.answer();
    await flush();
    expect(orderCards(a)).toEqual(['D1']);
    expect(a.getSnapshot()).toMatchObject({ sessionId: 'S2' });
    expect(first.notices).toContainEqual(['success', '订单已提交（D1）']);
    expect(sessionStorage.getItem('dorl.purchase.session.svc_cust')).toBe('S2');
    expect(world.submits()).toHaveLength(1);
  });

  // The new session has no order of its own on its way: its card is not shown as being sent and
  // the agent may be asked about it, a second copy goes into it, not into a third session, and
  // its own order goes when submitted.
  it('opens a session that is not held by the order out', async () => {
    const world = backendWorld();
    const copyOf = (session: string) => `${base}/sessions/${session}/tools/copy_order_as_replenish`;
    let made = 1;
    world.backend.routes[`POST ${base}/sessions`] = () => ({
      json: { session_id: `S${++made}`, created: true },
    });
    world.backend.routes[`POST ${copyOf('S2')}`] = () => ({ json: { success: true } });
    world.backend.routes[`GET ${base}/sessions/S2/state`] = () => ({ json: pending });
    world.backend.routes[`POST ${base}/sessions/S2/tools/submit_purchase_form`] = () => ({
      json: { success: true, data: { order_no: 'D2' } },
    });
    const { a } = await orderOut(world);
    await a.copyOrderAsReplenish({ orderNo: 'D9', targetOrderType: 18 });
    expect(a.getSnapshot()).toMatchObject({ sessionId: 'S2' });
    expect(orderPending(a.getSnapshot())).toBe(false);
    await a.copyOrderAsReplenish({ orderNo: 'D8', targetOrderType: 700 });
    const copies = world.backend.calls.filter((call) =>
      call.path.endsWith('/copy_order_as_replenish'),
    );
    expect(copies.map((call) => call.path)).toEqual([copyOf('S2'), copyOf('S2')]);
    await flush();
    expect(a.getSnapshot()).toMatchObject({ sessionId: 'S2', card: expect.anything() });
    await submitAgain(a);
    expect(world.submits().map((call) => call.path.split('/')[6])).toEqual([sid, 'S2']);
    expect(orderCards(a)).toEqual(['D2']);
    world.world.answer();
    await flush();
    expect(orderCards(a)).toEqual(['D2', 'D1']);
    expect(world.submits()).toHaveLength(2);
  });
});

// A failed step's retry asks the agent to act again, which could make the order out once more.
describe('the retry of a failed step while an order of the session is out', () => {
  type Chat = (
    world: ReturnType<typeof backendWorld>,
    sent: Awaited<ReturnType<typeof orderOut>>,
  ) => Promise<PurchaseChatStore>;
  const chats: [string, Chat][] = [
    ['the chat that sent it', async (_world, { a }) => a],
    [
      'the chat of the reloaded page',
      (world, { first }) => reload(first, world.backend).show(demoContext),
    ],
  ];
  it.each(chats)('asks nothing of the agent in %s, also once the order is made', async (
    _name,
    chatOf,
  ) => {
    const world = backendWorld();
    const chat = await chatOf(world, await orderOut(world));
    expect(chat.getSnapshot().orderOut).toBe(true);
    chat.retryStep();
    await flush();
    world.world.answer();
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    await flush();
    expect(chat.getSnapshot().orderOut).toBe(false);
    expect(world.backend.streams).toHaveLength(0);
  });
});

// A card's quick action clicked while the reply of a broken turn is awaited waits in the queue;
// the operator submits meanwhile. The action asks the agent to change the order, so it does not go
// while the order is out: not at all once the order is made, after its answer when it is not, and
// once the order's minute is past when no answer came. The session's other chat does the same.
describe('an ask of the agent waiting for a reply as the order goes', () => {
  // The backend: a reply to "在吗" once the test says so, and the submission held.
  function world(answer: { status?: number; json: unknown }) {
    const made = backendWorld();
    const history = made.backend.routes[historyPath];
    const reply = { given: false, letGo: () => {} };
    made.backend.routes[historyPath] = async (call) => {
      const rows = (await history(call)).json as { seq: number }[];
      const since = Number(sinceOf(call.address));
      const replied = reply.given ? [userText(3, '在吗'), aiText(4, '在的')] : [];
      return { json: [...rows, ...replied.filter((row) => row.seq > since)] };
    };
    made.backend.routes[submitPath] = () =>
      new Promise((resolve) => {
        reply.letGo = () => {
          // A made order shows in the session's state from then on.
          made.world.made = answer === madeAnswer;
          resolve(answer);
        };
      });
    return { ...made, reply };
  }

  // The chat asks, its turn's stream breaks, and a quick action is clicked as the reply is awaited.
  async function askWhileAwaiting(chat: PurchaseChatStore, made: ReturnType<typeof world>) {
    void chat.sendPurchaseMessage('在吗');
    await flush();
    made.backend.lastStream().close();
    await flush();
    expect(chat.getSnapshot().awaiting).toBe(true);
    chat.queueQuickMessage('换成买赠活动');
  }

  // The chat of the customer shown asks, and submits as the reply is awaited; the reply comes.
  async function orderWhileAsking(made: ReturnType<typeof world>) {
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const a = await page(made.backend).show(demoContext);
    await askWhileAwaiting(a, made);
    void a.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    await flush();
    made.reply.given = true;
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    await flush();
    return a;
  }

  const madeAnswer = { json: { success: true, data: { order_no: 'D1' } } };
  const refused = { status: 422, json: { detail: '库存不足' } };
  const answers = [
    ['made', madeAnswer, 0],
    ['refused by the ERP', refused, 1],
  ] as const;
  const title = 'goes, the order %s, only after its answer and only to a session still open';
  it.each(answers)(title, async (_name, answer, after) => {
    const made = world(answer);
    const a = await orderWhileAsking(made);
    expect(a.getSnapshot().awaiting).toBe(false);
    expect(made.backend.streams).toHaveLength(1);
    made.reply.letGo();
    await flush();
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    expect(made.backend.streams).toHaveLength(1 + after);
    expect(made.submits()).toHaveLength(1);
  });

  it.each(answers)('goes from the other chat of the session, its order %s, as from it', async (
    _name,
    answer,
    after,
  ) => {
    const made = world(answer);
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    sessionStorage.setItem('dorl.purchase.session.svc_cust2', sid);
    const view = page(made.backend);
    const other = await view.show(cust2);
    await askWhileAwaiting(other, made);
    const a = await view.show(demoContext);
    void a.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    await flush();
    made.reply.given = true;
    expect(await view.show(cust2)).toBe(other);
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    await flush();
    expect(other.getSnapshot()).toMatchObject({ awaiting: false, orderOut: true });
    expect(made.backend.streams).toHaveLength(1);
    made.reply.letGo();
    await flush();
    expect(made.backend.streams).toHaveLength(1 + after);
    expect(made.submits()).toHaveLength(1);
  });

  // No answer and no order in the session's state: the order is over once its minute is past.
  it('goes once an order lost on the way is past its minute, not before', async () => {
    const made = world(refused);
    made.backend.routes[submitPath] = () => Promise.reject(new TypeError('network'));
    const a = await orderWhileAsking(made);
    expect(a.getSnapshot()).toMatchObject({ awaiting: false, orderOut: true });
    expect(made.backend.streams).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 2 * historyPollIntervalMs);
    await flush();
    expect(a.getSnapshot().orderOut).toBe(false);
    expect(made.backend.streams).toHaveLength(2);
    expect(made.submits()).toHaveLength(1);
  });
});

// The backend starts the session S2 for a copy or 开始代购, and takes the copy into it.
function startsS2(world: ReturnType<typeof backendWorld>) {
  world.backend.routes[`POST ${base}/sessions`] = () => ({
    json: { session_id: 'S2', created: true },
  });
  world.backend.routes[`POST ${base}/sessions/S2/tools/copy_order_as_replenish`] = () => ({
    json: { success: true },
  });
  world.backend.routes[`GET ${base}/sessions/S2/state`] = () => ({ json: pending });
  world.backend.routes[`GET ${base}/sessions/S2/messages`] = () => ({ json: [] });
}

// The chat starts S2, and the order's answer lands as the backend makes it, or once it is open.
async function startsWhileOut(
  world: ReturnType<typeof backendWorld>,
  start: () => void,
  landsAsStartWaits = true,
) {
  const created = held(world, `POST ${base}/sessions`);
  start();
  await flush();
  if (landsAsStartWaits) world.world.answer();
  await flush();
  created.resolve();
  await flush();
  if (!landsAsStartWaits) world.world.answer();
  await flush();
}

// The backend makes the order, or not, then its request ends with no answer to tell of it.
function endsUnanswered(
  world: ReturnType<typeof backendWorld>,
  fails: () => Promise<object>,
  made = true,
) {
  world.backend.routes[submitPath] = () =>
    new Promise((resolve, reject) => {
      world.world.answer = () => {
        world.world.made = made;
        fails().then(resolve, reject);
      };
    });
}
const gatewayTimeOut = () => Promise.resolve({ status: 504, json: { detail: '网关超时' } });
const lostConnection = () => Promise.reject(new TypeError('network'));

const saidMade = (view: ReturnType<typeof page>) =>
  view.notices.filter(([, text]) => text === '订单已提交（D1）');

const sessionReads = (world: ReturnType<typeof backendWorld>) =>
  world.backend.calls.filter((call) => call.path.includes(`/sessions/${sid}/`)).length;

// A chat moves on to a new session (a copy, or 开始代购) while an order of the session it had is
// out: whatever comes of that order still reaches the operator's screen, once.
describe('an order out on the session a chat left for a new one', () => {
  // A chat that did not send the order holds its session: the chat of the next login, or the
  // customer's chat under the other account shown meanwhile.
  const nextLogin = async (view: ReturnType<typeof page>) => view.set.clear();
  const otherAccount = async () => {};
  it.each([
    ['the chat of the next login', 'as the start waits', demoContext, nextLogin],
    ['the chat of the next login', 'once the new session is open', demoContext, nextLogin],
    ['the other account’s chat', 'as the start waits', cust2, otherAccount],
    ['the other account’s chat', 'once the new session is open', cust2, otherAccount],
  ])('shows its answer once in %s copying into a new session, landing %s', async (
    _name,
    landing,
    context,
    before,
  ) => {
    const world = backendWorld();
    startsS2(world);
    sessionStorage.setItem('dorl.purchase.session.svc_cust2', sid);
    const { first } = await orderOut(world);
    await before(first);
    const chat = await first.show(context);
    expect(chat.getSnapshot()).toMatchObject({ sessionId: sid, orderOut: true });
    const copy = () => void chat.copyOrderAsReplenish({ orderNo: 'D9', targetOrderType: 18 });
    await startsWhileOut(world, copy, landing === 'as the start waits');
    expect(chat.getSnapshot().sessionId).toBe('S2');
    expect(orderCards(chat)).toEqual(['D1']);
    await first.show(contextB);
    expect(orderCards(await first.show(context))).toEqual(['D1']);
    expect(saidMade(first)).toHaveLength(1);
    expect(world.submits()).toHaveLength(1);
  });

  // No answer will come: the session left tells what came of the order, read without opening it,
  // and is read no more once it told.
  it.each([
    ['a gateway time-out', 'made', gatewayTimeOut, true],
    ['a lost connection', 'made', lostConnection, true],
    ['a gateway time-out', 'not made', gatewayTimeOut, false],
  ])('shows what came of it when its request met %s, the order %s, after the chat copied into a new session', async (
    _name,
    _made,
    fails,
    made,
  ) => {
    const world = backendWorld();
    startsS2(world);
    endsUnanswered(world, fails, made);
    const { first, a } = await orderOut(world);
    await a.copyOrderAsReplenish({ orderNo: 'D9', targetOrderType: 18 });
    expect(a.getSnapshot().sessionId).toBe('S2');
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 3 * historyPollIntervalMs);
    await lookBackTwice(first, (chat) => {
      expect(orderCards(chat)).toEqual(made ? ['D1'] : []);
      expect(chat.getSnapshot().sessionId).toBe('S2');
    });
    expect(saidMade(first)).toHaveLength(made ? 1 : 0);
    expect(sessionStorage.getItem(`dorl.purchase.order.svc_${sid}`)).toBeNull();
    const reads = sessionReads(world);
    await vi.advanceTimersByTimeAsync(5 * historyPollIntervalMs);
    expect(sessionReads(world)).toBe(reads);
  });

  it('shows it when a gateway time-out lands as 开始代购 of the chat whose read-back failed waits', async () => {
    const world = backendWorld();
    startsS2(world);
    endsUnanswered(world, gatewayTimeOut);
    const { first, chat } = await readBackFailed(world, 502);
    await startsWhileOut(world, () => void chat.startPurchaseSession());
    expect(chat.getSnapshot().sessionId).toBe('S2');
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    await lookBackTwice(first, (shown) => expect(orderCards(shown)).toEqual(['D1']));
    expect(saidMade(first)).toHaveLength(1);
  });

  // The agent began the order in its turn; the copy's new session ends that turn before its result.
  it('shows the agent’s order made after a copy started a new session during its turn', async () => {
    const world = backendWorld();
    startsS2(world);
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const view = page(world.backend);
    const a = await view.show(demoContext);
    void a.sendPurchaseMessage('直接提交');
    await flush();
    world.backend.lastStream().send({ type: 'tool_start', tool_name: 'submit_purchase_form' });
    await flush();
    expect(a.getSnapshot().orderOut).toBe(true);
    await a.copyOrderAsReplenish({ orderNo: 'D9', targetOrderType: 18 });
    expect(a.getSnapshot().sessionId).toBe('S2');
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(3 * historyPollIntervalMs);
    await lookBackTwice(view, (chat) => expect(orderCards(chat)).toEqual(['D1']));
  });

  // The chat copied into S2 and the operator went on to B; the page then dropped the chat, and
  // the customer's next chat mounts on S2, which is all its stored session names.
  const endings: [string, (world: ReturnType<typeof backendWorld>) => void, boolean][] = [
    ['its answer lands', () => {}, true],
    [
      'the order is made with no answer coming',
      (world) => endsUnanswered(world, lostConnection),
      true,
    ],
    [
      'the order is lost with no answer coming',
      (world) => endsUnanswered(world, lostConnection, false),
      false,
    ],
  ];
  const cases = aways.flatMap(([away, leave]) =>
    endings.map(([end, ends, made]) => [end, away, ends, made, leave] as const),
  );
  it.each(cases)(
    'shows what came of it once when %s on another customer and %s',
    async (_end, _away, ends, made, leave) => {
      const world = backendWorld();
      startsS2(world);
      ends(world);
      const { first, a } = await orderOut(world);
      await a.copyOrderAsReplenish({ orderNo: 'D9', targetOrderType: 18 });
      expect(a.getSnapshot().sessionId).toBe('S2');
      await first.show(contextB);
      world.world.answer();
      await flush();
      const view = await leave(first, world);
      await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
      await lookBackTwice(view, async (chat) => {
        // Past the minute an order lost on the way is waited for.
        await vi.advanceTimersByTimeAsync(orderAnswerWindowMs);
        expect(orderCards(chat)).toEqual(made ? ['D1'] : []);
        expect(chat.getSnapshot().sessionId).toBe('S2');
      });
      const said = view === first ? saidMade(first) : [...saidMade(first), ...saidMade(view)];
      expect(said).toHaveLength(made ? 1 : 0);
      expect(world.submits()).toHaveLength(1);
      // Nothing of the session left stays stored once its order showed.
      const entries = Object.keys(sessionStorage).map((key) => [key, sessionStorage.getItem(key)]);
      expect(entries.filter((entry) => entry.join(' ').includes(sid))).toEqual([]);
    },
  );
});

describe('an order of an ERP customer under two chat accounts, seen in the one that did not send it', () => {
  // The chat that sent it heard only the time-out; the other account's chat, on screen, reads the
  // order made from the session's state.
  it('says the order made once when a gateway time-out came after it was made', async () => {
    const world = backendWorld();
    endsUnanswered(world, gatewayTimeOut);
    sessionStorage.setItem('dorl.purchase.session.svc_cust2', sid);
    const { first } = await orderOut(world);
    const other = await first.show(cust2);
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    expect(orderCards(other)).toEqual(['D1']);
    const a = await first.show(demoContext);
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    expect(orderCards(a)).toEqual(['D1']);
    expect(saidMade(first)).toHaveLength(1);
  });

  // The other account's chat could not read the session back; the sending chat took the answer.
  it('shows the order made in the other account’s chat whose read-back failed, as a new chat would', async () => {
    const world = backendWorld();
    sessionStorage.setItem('dorl.purchase.session.svc_cust2', sid);
    const { first } = await orderOut(world);
    const state = world.backend.routes[statePath];
    world.backend.routes[statePath] = () => ({ status: 502, json: { detail: '读取失败' } });
    const other = await first.show(cust2);
    expect(other.getSnapshot().sessionId).toBeNull();
    world.backend.routes[statePath] = state;
    const a = await first.show(demoContext);
    world.world.answer();
    await flush();
    expect(orderCards(a)).toEqual(['D1']);
    expect(await first.show(cust2)).toBe(other);
    await flush();
    expect(other.getSnapshot()).toMatchObject({ sessionId: sid, sessionStatus: 'submitted' });
    expect(orderCards(other)).toEqual(['D1']);
    expect(saidMade(first)).toHaveLength(1);
  });
});

// The chat copied into a new session while its order was out; the request ended unanswered and
// the operator was on another customer past the order's minute. Back on the customer, the left
// session's state shows the order made, but one read of its history meets a gateway error.
describe('an order of a left session read once its minute is past, its history read failing once', () => {
  it.each([
    ['a gateway time-out', gatewayTimeOut],
    ['a lost connection', lostConnection],
  ])('shows its result and is followed once, its request having met %s', async (_name, fails) => {
    const world = backendWorld({ result: { order_no: 'D1', replenish_source_order_no: 'D0' } });
    startsS2(world);
    endsUnanswered(world, fails);
    const { links, view, a } = await copiedOrderOut(world);
    await a.copyOrderAsReplenish({ orderNo: 'D9', targetOrderType: 18 });
    expect(a.getSnapshot().sessionId).toBe('S2');
    await view.show(contextB);
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + historyPollIntervalMs);
    failsOnce(world, historyPath);
    expect(await view.show(demoContext)).toBe(a);
    await vi.advanceTimersByTimeAsync(3 * historyPollIntervalMs);
    expect(texts(a.getSnapshot().messages)).not.toContain('订单已提交，请到「订单」页查看订单结果');
    expect(saidMade(view)).toHaveLength(1);
    expectFollowedOnce(links, a);
  });
});

// The chat copied into a new session while its order was out, then the operator opened a draft's
// session for review while the order's request met a gateway time-out (the ERP making the order),
// or while the left session's next read fell due. The operator stays on the customer: the order
// made shows, said once.
describe('an order of a left session while the chat opens a draft’s session', () => {
  it.each([
    ['its request meets a gateway time-out', false],
    ['its session’s next read falls due', true],
  ])('shows once to the operator staying on the customer, when %s as the draft’s session is read', async (
    _name,
    answeredBefore,
  ) => {
    const world = backendWorld();
    startsS2(world);
    endsUnanswered(world, gatewayTimeOut, false);
    world.backend.routes[`GET ${base}/sessions/S3/state`] = () => ({ json: pending });
    world.backend.routes[`GET ${base}/sessions/S3/messages`] = () => ({ json: [] });
    const { first, a } = await orderOut(world);
    await a.copyOrderAsReplenish({ orderNo: 'D9', targetOrderType: 18 });
    expect(a.getSnapshot().sessionId).toBe('S2');
    if (answeredBefore) {
      world.world.answer();
      await flush();
    }
    const stateRead = held(world, `GET ${base}/sessions/S3/state`);
    const opening = a.openPurchaseSession('S3', { customerWxId: 'cust' });
    await flush();
    if (!answeredBefore) world.world.answer();
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    world.world.made = true;
    stateRead.resolve();
    await opening;
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs / 2);
    expect(a.getSnapshot().sessionId).toBe('S3');
    expect(orderCards(a)).toEqual(['D1']);
    expect(saidMade(first)).toHaveLength(1);
  });
});

// After a logout and login the customer's chat could not read its session back, and the order's
// request then met a gateway time-out after the ERP made it; the first read of the session after
// that time-out fails too. The operator stays on the customer: the chat reads the session again
// and shows the order made.
describe('an order answered with a gateway time-out to a chat whose read-back failed', () => {
  it('shows the order made to the operator staying on the customer, one more read failing', async () => {
    const world = backendWorld();
    endsUnanswered(world, gatewayTimeOut);
    const { first, chat } = await readBackFailed(world, 502);
    failsOnce(world, statePath);
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs);
    expect(orderCards(chat)).toEqual(['D1']);
    expect(saidMade(first)).toHaveLength(1);
  });
});

// The chat copied into a new session while its order was out, the request met a gateway time-out,
// and the session left is gone: past the order's minute the chat no longer reads it, however often
// the operator looks back at the customer, and its record goes.
describe('an order out on a left session that is gone', () => {
  it.each([
    ['not found', 404],
    ['gone', 410],
  ])('is read no more past its minute, its state answering %s', async (_name, status) => {
    const world = backendWorld();
    startsS2(world);
    endsUnanswered(world, gatewayTimeOut, false);
    const { first, a } = await orderOut(world);
    await a.copyOrderAsReplenish({ orderNo: 'D9', targetOrderType: 18 });
    world.backend.routes[statePath] = () => ({ status, json: { detail: '会话不存在' } });
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 3 * historyPollIntervalMs);
    const reads = sessionReads(world);
    for (let look = 0; look < 5; look += 1) {
      await first.show(contextB);
      await vi.advanceTimersByTimeAsync(orderAnswerWindowMs);
      await first.show(demoContext);
      await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    }
    expect(sessionReads(world)).toBe(reads);
    expect(sessionStorage.getItem(`dorl.purchase.order.svc_${sid}`)).toBeNull();
  });
});
// The operator stays on the customer while the order's request outlasts the page's wait: the
// session's state shows the order made first (in the sending chat, or in the customer's chat under
// the other account), then the request fails. The order is said made, not failed.
describe('an order its session shows made before its request fails', () => {
  const showsMade = [
    ['the sending chat', demoContext],
    ['the other account’s chat', cust2],
  ] as const;
  it.each([
    ...showsMade.flatMap(([where, context]) =>
      [
        ['a lost connection', lostConnection],
        ['a gateway time-out', gatewayTimeOut],
      ].map(([name, fails]) => [where, name, context, fails, false] as const),
    ),
    // Its failure unseen: the sending chat is hidden, then the page reloads.
    ['the other account’s chat', 'a gateway time-out, the page then reloading', cust2, gatewayTimeOut, true] as const,
  ])('shown made in %s, is said made once, its request then meeting %s', async (
    _where,
    _name,
    context,
    fails,
    reloads,
  ) => {
    const world = backendWorld();
    endsUnanswered(world, fails as () => Promise<object>);
    sessionStorage.setItem('dorl.purchase.session.svc_cust2', sid);
    const { first } = await orderOut(world);
    const shown = await first.show(context);
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(shown)).toEqual(['D1']);
    world.world.answer();
    await flush();
    const view = reloads ? reload(first, world.backend) : first;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    const a = await view.show(demoContext);
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(a)).toEqual(['D1']);
    expect([...first.notices, ...(reloads ? view.notices : [])]).toEqual([
      ['success', '订单已提交（D1）'],
    ]);
    expect(world.submits()).toHaveLength(1);
  });

  // The request fails as the order is made, before any chat read the session's state: in view,
  // or while the operator is on another customer.
  it.each(
    [false, true].flatMap((away) =>
      [
        ['a lost connection', lostConnection],
        ['a gateway time-out', gatewayTimeOut],
      ].map(([name, fails]) => [name, away, fails] as const),
    ),
  )('failing with %s as it is made, is said made, not failed (on another customer: %s)', async (
    _name,
    away,
    fails,
  ) => {
    const world = backendWorld();
    endsUnanswered(world, fails as () => Promise<object>);
    const { first, a } = await orderOut(world);
    if (away) await first.show(contextB);
    world.world.made = true;
    world.world.answer();
    await flush();
    const back = away ? await first.show(demoContext) : a;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(back)).toEqual(['D1']);
    expect(first.notices).toEqual([['success', '订单已提交（D1）']]);
    expect(world.submits()).toHaveLength(1);
  });

  // The page loses the sending chat before its request ends: with the page, or by a logout (the
  // request then failing in the dropped chat).
  it.each<[string, Away]>([
    ['the page reloads', async (view, world) => reload(view, world.backend)],
    [
      'a logout and login, its request then meeting a gateway time-out',
      async (view, world) => {
        view.set.clear();
        world.world.answer();
        await flush();
        return view;
      },
    ],
    [
      'a logout and login, its request then meeting a lost connection',
      async (view, world) => {
        endsUnanswered(world, lostConnection);
        view.set.clear();
        world.world.answer();
        await flush();
        return view;
      },
    ],
  ])('shown made by the sending chat, is said made once back on the customer after %s', async (
    _name,
    away,
  ) => {
    const world = backendWorld();
    endsUnanswered(world, gatewayTimeOut);
    const { first, a } = await orderOut(world);
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(a)).toEqual(['D1']);
    const view = await away(first, world);
    const chat = await view.show(demoContext);
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(chat)).toEqual(['D1']);
    expect([...first.notices, ...(view === first ? [] : view.notices)]).toEqual([
      ['success', '订单已提交（D1）'],
    ]);
    expect(world.submits()).toHaveLength(1);
  });

  // The other account's agent makes it too and tells of it (its result brings no notice), and the
  // card's request then fails: no failure is said, the card shows once, whichever came first.
  const agentTells = [
    ['read made by the sending chat first', true, false, false, [['success', '订单已提交（D1）']]],
    ['told by the agent first, the sending chat in view', false, false, false, []],
    ['told by the agent first, the operator on another customer', false, true, false, []],
    [
      'named by the state first, the agent telling while the operator is on another customer',
      true,
      true,
      true,
      [['success', '订单已提交（D1）']],
    ],
  ] as const;
  it.each(agentTells)('made by the agent too, %s, is not said failed', async (
    _name,
    readsFirst,
    away,
    namedByState,
    said,
  ) => {
    const world = backendWorld({ keepsResult: !namedByState });
    endsUnanswered(world, gatewayTimeOut);
    if (namedByState)
      world.backend.routes[statePath] = () => ({
        json: world.world.made ? { ...submitted, order_no: 'D1' } : pending,
      });
    const { view, stream, a } = await agentAskedInOther(world);
    await submitAgain(a);
    stream.send({ type: 'tool_start', tool_name: 'submit_purchase_form' });
    world.world.made = true;
    if (readsFirst) await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    if (away) await view.show(contextB);
    agentMade(stream, { order_no: 'D1' });
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    world.world.answer();
    await flush();
    const back = away ? await view.show(demoContext) : a;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(back)).toEqual(['D1']);
    expect(view.notices).toEqual(said);
    expect(world.submits()).toHaveLength(1);
  });

  // The state shows the order made, and neither it nor the history names it: the chat says where
  // to look, and nothing more, also once the order is past its minute; its session is read no more.
  it.each([
    ['a lost connection', lostConnection],
    ['a gateway time-out', gatewayTimeOut],
  ])('named nowhere, is said neither failed nor made twice, its request then meeting %s', async (
    _name,
    fails,
  ) => {
    const world = backendWorld({ keepsResult: false });
    endsUnanswered(world, fails);
    const { first, a } = await orderOut(world);
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(texts(a.getSnapshot().messages)).toContain('订单已提交，请到「订单」页查看订单结果');
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 3 * historyPollIntervalMs);
    expect(texts(a.getSnapshot().messages)).toContain('订单已提交，请到「订单」页查看订单结果');
    expect(first.notices).toEqual([]);
    const reads = sessionReads(world);
    await vi.advanceTimersByTimeAsync(5 * 60_000);
    await first.show(contextB);
    await vi.advanceTimersByTimeAsync(5 * 60_000);
    expect(sessionReads(world)).toBe(reads);
    expect(sessionStorage.getItem(`dorl.purchase.order.svc_${sid}`)).toBeNull();
  });

  // Named nowhere when its request fails, named by the history a little later.
  it('named only after its request failed, is said made once and followed once', async () => {
    const world = backendWorld({
      keepsResult: false,
      result: { order_no: 'D1', replenish_source_order_no: 'D0' },
    });
    endsUnanswered(world, gatewayTimeOut);
    const { links, view, a } = await copiedOrderOut(world);
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    world.world.answer();
    await flush();
    world.world.keepsResult = true;
    await vi.advanceTimersByTimeAsync(3 * historyPollIntervalMs);
    expectFollowedOnce(links, a);
    expect(view.notices.filter(([, text]) => text.startsWith('订单已提交'))).toEqual([
      ['success', '订单已提交（D1）'],
    ]);
    expect(sessionStorage.getItem(`dorl.purchase.order.svc_${sid}`)).toBeNull();
  });

  // 复制补单 on the result card starts S2 while the first request is still out; S2's own order
  // then meets a server error.
  it('leaves the customer’s next order its own failure', async () => {
    const world = backendWorld();
    startsS2(world);
    endsUnanswered(world, gatewayTimeOut);
    world.backend.routes[`POST ${base}/sessions/S2/tools/submit_purchase_form`] = () => ({
      status: 502,
      json: { detail: '网关错误' },
    });
    const { first, a } = await orderOut(world);
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    await a.copyOrderAsReplenish({ orderNo: 'D1', targetOrderType: 18 });
    expect(a.getSnapshot().sessionId).toBe('S2');
    await flush();
    await submitAgain(a);
    world.world.answer();
    await flush();
    const said = first.notices.filter(([, text]) => text.includes('订单已提交') || text === '网关错误');
    expect(said).toEqual([
      ['error', '网关错误'],
      ['success', '订单已提交（D1）'],
    ]);
    const entries = Object.keys(sessionStorage).map((key) => [key, sessionStorage.getItem(key)]);
    expect(entries.filter((entry) => entry.join(' ').includes(sid))).toEqual([]);
  });
});

// The state shows the order made first; then its request's own answer comes, in the sending chat
// or while the customer's chat under the other account is shown: the answer is said once, a
// refusal as such, and the result card is neither doubled nor wiped.
describe('an order its session shows made, then answered', () => {
  const answers = [
    ['made', { json: { success: true, data: { order_no: 'D1' } } }, ['success', '订单已提交（D1）']],
    ['a gateway time-out', { status: 504, json: { detail: '网关超时' } }, ['success', '订单已提交（D1）']],
    ['refused as a duplicate', { status: 409, json: { detail: '重复提交' } }, ['error', '重复提交']],
    ['refused', { status: 400, json: { detail: '重复提交' } }, ['error', '重复提交']],
  ] as const;
  it.each(
    answers.flatMap(([name, answer, said]) =>
      [false, true].map((elsewhere) => [name, elsewhere, answer, said] as const),
    ),
  )('%s (the other account’s chat shown meanwhile: %s)', async (_name, elsewhere, answer, said) => {
    const world = backendWorld();
    world.backend.routes[submitPath] = () =>
      new Promise((resolve) => {
        world.world.answer = () => resolve(answer);
      });
    sessionStorage.setItem('dorl.purchase.session.svc_cust2', sid);
    const { first, a } = await orderOut(world);
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(a)).toEqual(['D1']);
    const other = elsewhere ? await first.show(cust2) : null;
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    if (other) expect(orderCards(other)).toEqual(['D1']);
    const back = other ? await first.show(demoContext) : a;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(back)).toEqual(['D1']);
    expect(first.notices).toEqual([said]);
    expect(back.getSnapshot()).toMatchObject({ orderOut: false, submitting: null });
    expect(sessionStorage.getItem(`dorl.purchase.order.svc_${sid}`)).toBeNull();
  });
});

// The order made, told of by the state, the history or the agent before the card's own request
// ends: what the operator sees of it stays whole and true.
describe('an order told of before its card’s request ends', () => {
  const paymentDue = { order_no: 'D1', next_action: 'manual_payment_required', transfer_pay_fen: 1230 };
  it.each([
    ['made', { json: { success: true, data: paymentDue } }],
    ['a gateway time-out', { status: 504, json: { detail: '网关超时' } }],
  ] as const)('shows its payment note once, read made first, its request then %s', async (_name, answer) => {
    const world = backendWorld({ result: paymentDue });
    world.backend.routes[submitPath] = () =>
      new Promise((resolve) => {
        world.world.answer = () => resolve(answer);
      });
    const { first, a } = await orderOut(world);
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(a)).toEqual(['D1']);
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(a)).toEqual(['D1']);
    const notes = texts(a.getSnapshot().messages).filter((text) => text.startsWith('订单需补差'));
    expect(notes).toEqual(['订单需补差 ¥12.30，请创建收钱吧补差收款']);
    expect(first.notices).toEqual([['success', '订单已提交（D1）']]);
  });

  // The failure's own read of the session finds it made, but its history read fails once.
  it.each([
    ['a gateway error', () => ({ status: 502, json: { detail: '网关错误' } })],
    ['a lost connection', lostConnection],
  ])('says no failure for an order the state shows made when the failure’s history read meets %s', async (
    _name,
    failure,
  ) => {
    const world = backendWorld();
    endsUnanswered(world, gatewayTimeOut);
    const { first, a } = await orderOut(world);
    failsOnce(world, historyPath, failure);
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(3 * historyPollIntervalMs);
    expect(orderCards(a)).toEqual(['D1']);
    expect(first.notices).toEqual([['success', '订单已提交（D1）']]);
    expect(world.submits()).toHaveLength(1);
  });

  // The sending chat reads the order made while its request is still out; the other account's
  // chat of the session, hidden, cannot read the state just then (a flaky gateway).
  it('is not sent again from the other account’s chat while its request is still out', async () => {
    const world = backendWorld();
    sessionStorage.setItem('dorl.purchase.session.svc_cust2', sid);
    const { first } = await orderOut(world);
    const other = await first.show(cust2);
    expect(other.getSnapshot()).toMatchObject({ sessionId: sid, orderOut: true });
    const a = await first.show(demoContext);
    const state = world.backend.routes[statePath];
    let reads = 0;
    world.backend.routes[statePath] = (call) =>
      world.world.made && reads++ > 0 ? { status: 502, json: { detail: '网关错误' } } : state(call);
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(a)).toEqual(['D1']);
    const back = await first.show(cust2);
    await submitAgain(back);
    expect(world.submits()).toHaveLength(1);
  });

  // Two chats of the session read the order made, one after the other, while its request is out.
  it.each([
    ['the other account’s chat, the sending chat having read it first', demoContext, cust2],
    ['the sending chat, the other account’s chat having read it first', cust2, demoContext],
  ] as const)('%s: unlocks and stops reading the session while the order’s request is still out', async (
    _name,
    readsFirst,
    readsLater,
  ) => {
    const world = backendWorld();
    sessionStorage.setItem('dorl.purchase.session.svc_cust2', sid);
    const { first } = await orderOut(world);
    const other = await first.show(cust2);
    expect(other.getSnapshot()).toMatchObject({ sessionId: sid, orderOut: true });
    const early = await first.show(readsFirst);
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(early)).toEqual(['D1']);
    expect(early.getSnapshot().orderOut).toBe(false);
    const back = await first.show(readsLater);
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(back)).toEqual(['D1']);
    expect(back.getSnapshot()).toMatchObject({ sessionStatus: 'submitted', orderOut: false });
    const reads = sessionReads(world);
    await vi.advanceTimersByTimeAsync(3 * 60_000);
    expect(sessionReads(world)).toBe(reads);
    // Its request answered at last: the chat in view says it once and reads no more.
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(back)).toEqual(['D1']);
    expect(saidMade(first)).toHaveLength(1);
    expect(back.getSnapshot().orderOut).toBe(false);
    const settled = sessionReads(world);
    await vi.advanceTimersByTimeAsync(3 * 60_000);
    expect(sessionReads(world)).toBe(settled);
  });

  // The request fails as the order is made, and the state read that follows fails too: the
  // failure is said, as nothing tells the order was made, until the next read does.
  it.each([
    ['a gateway time-out', gatewayTimeOut, '网关超时'],
    ['a lost connection', lostConnection, '提交请求失败'],
  ] as const)('said failed when its state cannot be read either, is said made once it can, its request meeting %s', async (
    _name,
    fails,
    failure,
  ) => {
    const world = backendWorld();
    endsUnanswered(world, fails);
    const { first, a } = await orderOut(world);
    failsOnce(world, statePath);
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(3 * historyPollIntervalMs);
    expect(orderCards(a)).toEqual(['D1']);
    expect(first.notices).toEqual([
      ['error', failure],
      ['success', '订单已提交（D1）'],
    ]);
    expect(world.submits()).toHaveLength(1);
  });

  // The agent's result shows the order first; the card's own success answer then lands in the
  // chat that sent it, still on screen.
  it('told by the agent first, its card’s request then made, is said where it was sent', async () => {
    const world = backendWorld();
    const { view, stream, a } = await agentAskedInOther(world);
    await submitAgain(a);
    stream.send({ type: 'tool_start', tool_name: 'submit_purchase_form' });
    world.world.made = true;
    agentMade(stream, { order_no: 'D1' });
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    expect(orderCards(a)).toEqual(['D1']);
    world.world.answer();
    await flush();
    expect(view.notices).toEqual([['success', '订单已提交（D1）']]);
    expect(orderCards(a)).toEqual(['D1']);
    expect(sessionStorage.getItem(`dorl.purchase.order.svc_${sid}`)).toBeNull();
    const other = await view.show(cust2);
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(other)).toEqual(['D1']);
    expect(view.notices).toEqual([['success', '订单已提交（D1）']]);
  });

  // The agent's order leaves a payment to take (its result card shown, the session open); the
  // state then reads it submitted while neither it nor the history names it: the chat adds no
  // word of where to look beside the result it shows, with the card's request out or not.
  it.each([
    ['no card request', null],
    ['the card’s request then made', () => Promise.resolve({ json: { success: true, data: { order_no: 'D1' } } })],
    ['the card’s request then meeting a gateway time-out', gatewayTimeOut],
  ] as const)('left open for a payment, its result shown, adds no word of where to look (%s)', async (
    _name,
    cardAnswers,
  ) => {
    const world = backendWorld({ keepsResult: false });
    if (cardAnswers) endsUnanswered(world, cardAnswers);
    const { view, stream, a } = await agentAskedInOther(world);
    if (cardAnswers) await submitAgain(a);
    stream.send({ type: 'tool_start', tool_name: 'submit_purchase_form' });
    world.world.made = true;
    agentMade(stream, { order_no: 'D1', next_action: 'manual_payment_required', transfer_pay_fen: 1230 });
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    if (cardAnswers) world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 3 * historyPollIntervalMs);
    expect(orderCards(a)).toEqual(['D1']);
    expect(texts(a.getSnapshot().messages)).not.toContain('订单已提交，请到「订单」页查看订单结果');
    expect(view.notices.filter(([kind]) => kind === 'error')).toEqual([]);
    expect(world.submits()).toHaveLength(cardAnswers ? 1 : 0);
  });
});

// The order of a session the chat left is made, its request fails, and the session's history
// cannot be read from then on (its state still can), the operator staying on the chat.
describe('an order of a left session whose history stays unreadable', () => {
  it.each([
    ['a gateway time-out', 502, gatewayTimeOut],
    ['a gateway time-out', 410, gatewayTimeOut],
    ['a lost connection', 502, lostConnection],
  ] as const)('is read no more past its minute, its request having met %s, its history answering %i', async (
    _name,
    status,
    fails,
  ) => {
    const world = backendWorld();
    startsS2(world);
    endsUnanswered(world, fails);
    const { a } = await orderOut(world);
    await a.copyOrderAsReplenish({ orderNo: 'D9', targetOrderType: 18 });
    expect(a.getSnapshot().sessionId).toBe('S2');
    world.backend.routes[historyPath] = () => ({ status, json: { detail: '读取失败' } });
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 3 * historyPollIntervalMs);
    const reads = sessionReads(world);
    await vi.advanceTimersByTimeAsync(5 * 60_000);
    expect(sessionReads(world) - reads).toBe(0);
  });
});

// The sending chat stays on its session; the order is made, its request fails, and the session's
// history cannot be read for a while (its state can): the chat shows the session ended and the
// order made at once, and says it with its number once the history reads again.
describe('an order made whose history cannot be read for a while, its chat in view', () => {
  it.each([
    ['a gateway time-out', gatewayTimeOut],
    ['a lost connection', lostConnection],
  ])('is shown made and said once, its request having met %s', async (_name, fails) => {
    const world = backendWorld();
    endsUnanswered(world, fails);
    const { first, a } = await orderOut(world);
    const history = world.backend.routes[historyPath];
    world.backend.routes[historyPath] = () => ({ status: 502, json: { detail: '读取失败' } });
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 60_000);
    expect(first.notices).toEqual([]);
    expect(a.getSnapshot().sessionStatus).toBe('submitted');
    expect(texts(a.getSnapshot().messages)).toContain('订单已提交，请到「订单」页查看订单结果');
    world.backend.routes[historyPath] = history;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(a)).toEqual(['D1']);
    expect(first.notices).toEqual([['success', '订单已提交（D1）']]);
    expect(a.getSnapshot().orderOut).toBe(false);
    expect(world.submits()).toHaveLength(1);
  });
});


// A recharge made, its request then failing: told once, as its answer would have told it, also
// when the agent of the other account's chat tells of it too, or before the history holds it.
describe('a recharge made, its request then failing', () => {
  const rechargePath = `POST ${base}/sessions/${sid}/tools/submit_prepay_recharge`;
  const rechargeText = '预存款充值申请已提交（¥12.00），等待财务审核';
  // The history holds the recharge once it is made, unless told it lags.
  function rechargeWorld(fails: () => Promise<object> = gatewayTimeOut) {
    const world = backendWorld();
    const lags = { history: false };
    world.backend.routes[historyPath] = (call) => ({
      json: [
        userText(1, '充值'),
        ...(world.world.made && !lags.history
          ? [
              {
                ...storedResult(3, { total_money_fen: 1200 }),
                tool_name: 'submit_prepay_recharge',
                content: {
                  tool_name: 'submit_prepay_recharge',
                  success: true,
                  summary: '已提交',
                  result: { total_money_fen: 1200 },
                },
              },
            ]
          : []),
      ].filter((row) => row.seq > Number(sinceOf(call.address))),
    });
    world.backend.routes[rechargePath] = () =>
      new Promise((resolve, reject) => {
        world.world.answer = () => {
          world.world.made = true;
          fails().then(resolve, reject);
        };
      });
    return { world, lags };
  }
  const recharge = (store: PurchaseChatStore) =>
    store.submitConfirmedOrder({ confirmedMoneyFen: 1200, targetTool: 'submit_prepay_recharge' });
  const rechargeRows = (store: PurchaseChatStore) =>
    store
      .getSnapshot()
      .messages.flatMap((message) =>
        message.content.kind === 'toolResult' ? [message.content.summary] : [],
      );
  async function rechargeOut(world: ReturnType<typeof backendWorld>) {
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const view = page(world.backend);
    const a = await view.show(demoContext);
    void recharge(a);
    await flush();
    return { view, a };
  }

  it.each([
    ['a gateway time-out', gatewayTimeOut],
    ['a lost connection', lostConnection],
  ])('is said made once, never failed, and offered no more, its request meeting %s', async (
    _name,
    fails,
  ) => {
    const { world } = rechargeWorld(fails);
    const { view, a } = await rechargeOut(world);
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 3 * historyPollIntervalMs);
    for (let click = 0; click < 3; click += 1) {
      void recharge(a);
      await flush();
    }
    const recharges = world.backend.calls.filter((call) => call.path.endsWith('/submit_prepay_recharge'));
    expect(recharges).toHaveLength(1);
    expect(rechargeRows(a)).toEqual([rechargeText]);
    expect(view.notices).toEqual([['success', rechargeText]]);
    expect(a.getSnapshot()).toMatchObject({ orderOut: false, submitting: null });
    const reads = sessionReads(world);
    await vi.advanceTimersByTimeAsync(5 * 60_000);
    expect(sessionReads(world)).toBe(reads);
  });

  it('made by the agent too, read made by the sending chat first, is said and shown once', async () => {
    const { world } = rechargeWorld();
    const { view, stream, a } = await agentAskedInOther(world);
    void recharge(a);
    await flush();
    stream.send({ type: 'tool_start', tool_name: 'submit_prepay_recharge' });
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    stream.send({
      type: 'tool_result',
      tool_name: 'submit_prepay_recharge',
      success: true,
      data: { total_money_fen: 1200 },
    });
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(view.notices).toEqual([['success', rechargeText]]);
    expect(rechargeRows(a)).toEqual([rechargeText]);
  });

  it('read made before the history holds it, is said once the history does', async () => {
    const { world, lags } = rechargeWorld();
    lags.history = true;
    const { view, a } = await rechargeOut(world);
    world.world.answer();
    await flush();
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    lags.history = false;
    await vi.advanceTimersByTimeAsync(3 * historyPollIntervalMs);
    expect(view.notices).toEqual([['success', rechargeText]]);
    expect(rechargeRows(a)).toEqual([rechargeText]);
    expect(texts(a.getSnapshot().messages)).not.toContain('订单已提交，请到「订单」页查看订单结果');
  });
});

// The order's request fails unmade while its chat is hidden or gone: the operator hears why once
// the card is offered again, in the customer's chat then on screen (a refusal is the control).
describe('an order not made, its request failing while its chat is out of view', () => {
  const onB: Away = async (view) => {
    await view.show(contextB);
    return view;
  };
  const stay: Away = async (view) => view;
  const logout: Away = async (view) => {
    view.set.clear();
    return view;
  };
  const refused = () => Promise.resolve({ status: 400, json: { detail: '网关超时' } });
  it.each<[string, () => Promise<object>, Away, Away]>([
    ['a gateway time-out on another customer', gatewayTimeOut, onB, stay],
    ['a gateway time-out on more customers than keep their chats', gatewayTimeOut, async (view) => {
      for (const other of ['li', 'zhao', 'qian', 'sun', 'zhou'])
        await view.show({ ...contextB, customer: { wx_id: other }, customerWxId: other });
      return view;
    }, stay],
    ['a gateway time-out after a logout', gatewayTimeOut, logout, stay],
    ['a lost connection after a logout', lostConnection, logout, stay],
    ['a refusal (400) after a logout', refused, logout, stay],
    ['a gateway time-out while another account is shown', gatewayTimeOut, async (view) => {
      await view.show(contextB, 'svc2');
      return view;
    }, stay],
    ['a gateway time-out on another customer, the page then reloading', gatewayTimeOut, onB,
      async (view, world) => reload(view, world.backend)],
  ])('says the failure once back on the customer, %s', async (_name, fails, away, after) => {
    const world = backendWorld();
    endsUnanswered(world, fails, false);
    const { first } = await orderOut(world);
    const gone = await away(first, world);
    world.world.answer();
    await flush();
    const view = await after(gone, world);
    const a = await view.show(demoContext);
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 2 * historyPollIntervalMs);
    expect(a.getSnapshot()).toMatchObject({ orderOut: false, sessionId: sid });
    await submitAgain(a);
    expect(world.submits()).toHaveLength(2);
    // The operator who clicked 提交订单 hears why the card is offered again.
    const said = fails === lostConnection ? '提交请求失败' : '网关超时';
    expect([...first.notices, ...(view === first ? [] : view.notices)]).toEqual([['error', said]]);
  });
});

// The failure kept for later is not said once the page said the order made after all.
describe('an order failing unmade while its chat is hidden, made a moment later', () => {
  it('is not said failed after the other account’s chat said it made', async () => {
    const world = backendWorld();
    endsUnanswered(world, gatewayTimeOut, false);
    sessionStorage.setItem('dorl.purchase.session.svc_cust2', sid);
    const { first } = await orderOut(world);
    const b = await first.show(cust2);
    world.world.answer();
    await flush();
    world.world.made = true;
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(b)).toEqual(['D1']);
    expect(first.notices).toEqual([['success', '订单已提交（D1）']]);
    const a = await first.show(demoContext);
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    expect(orderCards(a)).toEqual(['D1']);
    expect(first.notices).toEqual([['success', '订单已提交（D1）']]);
  });
});


// The order's request fails unmade (a gateway time-out), the operator on the customer, or away on
// another.
async function failedUnmade(away: boolean) {
  const world = backendWorld();
  endsUnanswered(world, gatewayTimeOut, false);
  const { first } = await orderOut(world);
  if (away) await first.show(contextB);
  world.world.answer();
  await flush();
  return { world, first };
}

// The session the chat holds open is gone (the backend dropped it) after its order failed unmade:
// gone, it made no order, and past the order's minute the card is offered again with the failure.
describe('an order failing unmade whose open session is then gone', () => {
  it.each([
    ['in view', 404, false],
    ['in view', 410, false],
    ['on another customer when it fails', 404, true],
  ])('is said failed and offered again, %s, the session answering %s', async (
    _name,
    status,
    away,
  ) => {
    const { world, first } = await failedUnmade(away);
    const gone = () => ({ status, json: { detail: '会话不存在' } });
    world.backend.routes[statePath] = gone;
    world.backend.routes[historyPath] = gone;
    const a = await first.show(demoContext);
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 3 * historyPollIntervalMs);
    expect(a.getSnapshot().orderOut).toBe(false);
    expect(first.notices).toEqual([['error', '网关超时']]);
    expect(sessionStorage.getItem(`dorl.purchase.order.svc_${sid}`)).toBeNull();
  });
});

// The page reloads after an order's request failed unmade, and the customer's chat cannot read
// its session back: gone, the session made no order, and past its minute the failure is said; for
// a read failing, nothing tells. Either way the chat reads it back once a poll at most.
describe('an order failing unmade whose session cannot be read back after a reload', () => {
  const failure = [['error', '网关超时']];
  it.each([
    ['gone (404), the operator away when it fails', 404, true, failure],
    ['gone (410), the operator away when it fails', 410, true, failure],
    ['gone (404), the operator on the customer when it fails', 404, false, failure],
    ['failing (502), the operator away when it fails', 502, true, []],
  ])('reads it back once a poll at most, its session %s', async (_name, status, away, said) => {
    const { world, first } = await failedUnmade(away);
    let reads = 0;
    // Past 100 reads the backend answers no more, so that a page reading without end halts.
    const counted = () => {
      reads += 1;
      return reads > 100 ? new Promise<object>(() => {}) : Promise.resolve({ status, json: {} });
    };
    world.backend.routes[statePath] = counted;
    world.backend.routes[historyPath] = counted;
    const view = reload(first, world.backend);
    await view.show(demoContext);
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 3 * historyPollIntervalMs);
    expect(reads).toBeLessThan(40);
    expect([...first.notices, ...view.notices]).toEqual(said);
    // Gone, nothing of the session is kept; failing, it is read again later.
    const kept = [`dorl.purchase.order.svc_${sid}`, 'dorl.purchase.session.svc_cust'];
    for (const key of kept) expect(sessionStorage.getItem(key) === null).toBe(said.length > 0);
  });
});

// A read-back of the gone session ends while the operator is on another customer; the operator
// comes back once the order is past its minute: that look back tells the failure.
describe('an order failing unmade whose session is gone, its read-back ending out of view', () => {
  it('is told failed on the first look back past its minute', async () => {
    const { world, first } = await failedUnmade(true);
    const gate = deferred<void>();
    let reads = 0;
    const gone = async () => {
      reads += 1;
      if (reads === 2) await gate.promise;
      return { status: 404, json: { detail: '会话不存在' } };
    };
    world.backend.routes[statePath] = gone;
    world.backend.routes[historyPath] = gone;
    const view = reload(first, world.backend);
    await view.show(demoContext);
    expect(reads).toBe(2);
    await view.show(contextB);
    gate.resolve();
    await flush();
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + historyPollIntervalMs);
    const a = await view.show(demoContext);
    await vi.advanceTimersByTimeAsync(3 * historyPollIntervalMs);
    expect([...first.notices, ...view.notices]).toEqual([['error', '网关超时']]);
    expect(a.getSnapshot().orderOut).toBe(false);
    expect(sessionStorage.getItem(`dorl.purchase.order.svc_${sid}`)).toBeNull();
  });
});

// After a reload the customer's stored session cannot be read back for a while (502),
// then reads again. However long it failed, the chat in view ends up on what came of the order:
// not made, the failure said once and the card offered again; made, its result and word once.
describe('a stored session read back again after failing for a while', () => {
  it.each([
    ['unmade, failing within its minute, the operator staying', false, 2, false],
    ['unmade, failing past its minute, the operator looking back', false, 20, true],
    ['made, failing within its minute, the operator staying', true, 2, false],
    ['made, failing past its minute, the operator looking back', true, 20, true],
  ])('%s', async (_name, made, polls, looksBack) => {
    const world = backendWorld();
    endsUnanswered(world, gatewayTimeOut, false);
    const { first } = await orderOut(world);
    await first.show(contextB);
    // Unmade, its request fails out of view; made, the page goes before its answer comes.
    if (made) world.world.made = true;
    else world.world.answer();
    await flush();
    const state = world.backend.routes[statePath];
    world.backend.routes[statePath] = () => ({ status: 502, json: { detail: '网关错误' } });
    const view = reload(first, world.backend);
    let a = await view.show(demoContext);
    await vi.advanceTimersByTimeAsync(polls * historyPollIntervalMs);
    world.backend.routes[statePath] = state;
    if (looksBack) {
      await view.show(contextB);
      a = await view.show(demoContext);
    }
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + 3 * historyPollIntervalMs);
    const said = [...first.notices, ...view.notices];
    expect(said).toEqual(made ? [['success', '订单已提交（D1）']] : [['error', '网关超时']]);
    expect(orderCards(a)).toEqual(made ? ['D1'] : []);
    expect(a.getSnapshot()).toMatchObject({ sessionId: sid, orderOut: false });
    expect(sessionStorage.getItem(`dorl.purchase.order.svc_${sid}`)).toBeNull();
    expect(world.submits()).toHaveLength(1);
  });
});

// Past its minute, the page reloads, and the customer's chat reads its session back as
// gone while the operator has gone on to another customer; the page then loses that chat (a
// reload, or more customers than keep their chats). Back on the customer, the failure kept for
// the order is said once, the card offered.
describe('a gone session read back out of view past its minute, its chat then lost', () => {
  const others = ['li', 'zhao', 'qian', 'sun'];
  it.each([
    ['the page reloading', true],
    ['more customers shown than keep their chats', false],
  ])('says the failure once back on the customer, %s', async (_name, reloads) => {
    const { world, first } = await failedUnmade(true);
    await vi.advanceTimersByTimeAsync(orderAnswerWindowMs + historyPollIntervalMs);
    const gate = deferred<void>();
    const gone = async () => {
      await gate.promise;
      return { status: 404, json: { detail: '会话不存在' } };
    };
    world.backend.routes[statePath] = gone;
    world.backend.routes[historyPath] = gone;
    const away = reload(first, world.backend);
    await away.show(demoContext);
    await away.show(contextB);
    gate.resolve();
    await flush();
    let view = away;
    if (reloads) view = reload(away, world.backend);
    else
      for (const other of others)
        await view.show({ ...contextB, customer: { wx_id: other }, customerWxId: other });
    const a = await view.show(demoContext);
    await vi.advanceTimersByTimeAsync(3 * historyPollIntervalMs);
    const said = [...first.notices, ...away.notices, ...(reloads ? view.notices : [])];
    expect(said).toEqual([['error', '网关超时']]);
    expect(a.getSnapshot().orderOut).toBe(false);
  });
});
