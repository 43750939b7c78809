// The page's chats: a customer's chat is kept while among the last customers shown; beyond them it
// outlives its views while its work is out, while it holds what its view did not show yet, or
// while its screen holds what its stored session cannot bring back, and goes once none holds. A
// change of service account or the login ending drops them all, with their work.
import { describe, expect, it, vi } from 'vitest';
import { deferred, type Deferred } from '../../test/deferred';
import {
  aiText,
  base,
  demoContext,
  fakeBackend,
  flush,
  historyPath,
  jsonResponse,
  makeChat,
  sid,
  statePath,
  useSignedInChatTests,
} from '../testkit';
import { createChatSet, keptShownCustomers } from './chatSet';
import { messageText, type ChatContext } from './chatState';
import { historyPollIntervalMs, type PurchaseChatStore } from './purchaseChatStore';

useSignedInChatTests();

const submitPath = `POST ${base}/sessions/${sid}/tools/submit_purchase_form`;
const customer = (wxid: string, erp: string): ChatContext => ({
  ...demoContext,
  customer: { wx_id: wxid, remark_name: wxid },
  customerWxId: wxid,
  erpCustomerId: erp,
});
const contextB = customer('li', '43');
const contextC = customer('zhao', '44');
const contextD = customer('qian', '45');

// A page whose views each show one customer's chat from the set, as the panel does.
function page() {
  let answerSubmit: () => void = () => {};
  const backend = fakeBackend({
    [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
    [statePath]: () => ({ json: { session_status: 'active', order_items: [{ product_id: 'p' }] } }),
    [historyPath]: () => ({ json: [] }),
    [submitPath]: () =>
      new Promise((resolve) => {
        answerSubmit = () => resolve({ json: { success: true, data: { order_no: 'D1' } } });
      }),
  });
  // The shell hides the page with the chat window minimised.
  let pageHidden = false;
  const chats = makeChat(backend, {
    isHidden: () => pageHidden,
    // The customer has one temp-saved order, which the setup preselects.
    backendRequest: async (path) =>
      path.includes('tempSaveOrder') ? [{ orderId: 7, orderNo: 'T7' }] : null,
  });
  const set = createChatSet<PurchaseChatStore>();
  let shown: { customer: string; store: PurchaseChatStore } | null = null;
  const show = async (context: ChatContext, account = 'svc') => {
    const key = `${context.customerWxId}\n${context.erpCustomerId}`;
    const store = set.attach({ account, customer: key }, () => chats.createStore(context));
    if (shown) {
      shown.store.hide();
      set.detach(shown.customer, shown.store);
    }
    store.show();
    shown = { customer: key, store };
    await flush();
    return store;
  };
  const hidePage = () => (pageHidden = true);
  const showPage = async () => {
    pageHidden = false;
    shown?.store.onVisible();
    await flush();
  };
  return {
    backend,
    set,
    show,
    hidePage,
    showPage,
    notices: chats.notices,
    answerSubmit: () => answerSubmit(),
  };
}
type View = ReturnType<typeof page>;

// Enough other customers shown that the first one's chat is no longer among the last shown.
async function passBy(view: View) {
  for (const other of [contextB, contextC, contextD].slice(0, keptShownCustomers))
    await view.show(other);
}

const orderCards = (store: PurchaseChatStore) =>
  store
    .getSnapshot()
    .messages.flatMap((message) =>
      message.content.kind === 'orderSuccess' ? [message.content.inputs.orderNo] : [],
    );

async function submitting(view: ReturnType<typeof page>) {
  const store = await view.show(demoContext);
  await store.startPurchaseSession();
  await store.refreshPurchaseState(sid, false);
  void store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
  await flush();
  return store;
}

async function ordered(a: PurchaseChatStore, view: ReturnType<typeof page>) {
  await a.refreshPurchaseState(sid, false);
  const submitted = a.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
  await flush();
  view.answerSubmit();
  await submitted;
}

describe('a customer’s chat', () => {
  it('keeps an order answered while others were shown, silently, until its customer is back', async () => {
    const view = page();
    const a = await submitting(view);
    await view.show(contextB);
    await view.show(contextC);
    view.answerSubmit();
    await flush();
    expect(view.notices).toEqual([]);
    await view.show(contextB);
    const again = await view.show(demoContext);
    expect(again).toBe(a);
    expect(orderCards(again)).toEqual(['D1']);
    expect(again.getSnapshot()).toMatchObject({ sessionId: null, submitting: null });
  });

  it('is kept as it was by the last view (the sidebar collapsed and expanded)', async () => {
    const view = page();
    const a = await submitting(view);
    view.answerSubmit();
    await flush();
    a.hide();
    view.set.detach(`cust\n42`, a);
    expect(view.set.attach({ account: 'svc', customer: `cust\n42` }, () => a)).toBe(a);
    expect(orderCards(a)).toEqual(['D1']);
  });

  it('is kept whatever it holds while among the last customers shown', async () => {
    const view = page();
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const a = await view.show(demoContext);
    for (const other of [contextB, contextC].slice(0, keptShownCustomers - 1)) {
      await view.show(other);
      await view.show(other);
    }
    expect(await view.show(demoContext)).toBe(a);
  });

  it('with nothing out goes once other customers pushed it out of the last shown, and is made anew', async () => {
    const view = page();
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const a = await view.show(demoContext);
    expect(a.getSnapshot().sessionId).toBe(sid);
    await passBy(view);
    const again = await view.show(demoContext);
    expect(again).not.toBe(a);
    expect(again.getSnapshot().sessionId).toBe(sid);
  });

  // What the stored session cannot bring back keeps the chat; once it is gone, the chat goes too.
  it.each([
    ['the stored session only', async () => {}, false],
    ['a text typed and not sent', async (a: PurchaseChatStore) => a.setComposerText('再来两瓶'), true],
    [
      'a text typed and cleared',
      async (a: PurchaseChatStore) => {
        a.setComposerText('再来两瓶');
        a.setComposerText('');
      },
      false,
    ],
    ['an order’s success card', ordered, true],
    [
      'an edit of the card',
      async (a: PurchaseChatStore) =>
        a.changeCardEdits({ remark: { source: '换色号', value: '换成 02 号色' } }),
      true,
    ],
    [
      'a replenishment waiting for its order',
      async (a: PurchaseChatStore) => {
        await a.copyOrderAsReplenish({ orderNo: 'D0', orderId: '', targetOrderType: 700 });
      },
      true,
    ],
    [
      'a message the backend refused',
      async (a: PurchaseChatStore, view: View) => {
        void a.sendPurchaseMessage('再来两瓶');
        await flush();
        view.backend.lastStream().fail(Object.assign(new Error('refused'), { status: 500 }));
      },
      true,
    ],
    [
      'an order’s success card, then a new session',
      async (a: PurchaseChatStore, view: ReturnType<typeof page>) => {
        await ordered(a, view);
        await a.startPurchaseSession();
      },
      false,
    ],
  ] as const)('with %s on screen, across another customer and back', async (_name, put, kept) => {
    const view = page();
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const a = await view.show(demoContext);
    await put(a, view);
    await flush();
    await passBy(view);
    const again = await view.show(demoContext);
    expect(again === a).toBe(kept);
  });

  // The temp-saved order picked is kept in the page only: a chat made anew preselects it again.
  it.each([
    ['cleared', [null], true],
    ['cleared and picked again', [null, 7], false],
  ] as const)('with the preselected temp order %s, across another customer and back', async (_name, picks, kept) => {
    const view = page();
    view.backend.routes[statePath] = () => ({ json: { session_status: 'active' } });
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const a = await view.show(demoContext);
    expect(a.getSnapshot().setup?.tempOrderId).toBe(7);
    picks.forEach((tempOrderId) => a.changeSetup({ tempOrderId }));
    await passBy(view);
    const again = await view.show(demoContext);
    expect(again === a).toBe(kept);
    expect(again.getSnapshot().setup?.tempOrderId).toBe(picks.at(-1));
  });

  it('with the temp order cleared, then a new session, goes across another customer', async () => {
    const view = page();
    view.backend.routes[statePath] = () => ({ json: { session_status: 'active' } });
    const a = await view.show(demoContext);
    await a.startPurchaseSession();
    await flush();
    a.changeSetup({ tempOrderId: null });
    await a.startPurchaseSession();
    await flush();
    expect(a.getSnapshot().setup?.tempOrderId).toBe(7);
    await passBy(view);
    expect(await view.show(demoContext)).not.toBe(a);
  });

  // The operator clicks through customers faster than their stored sessions are read back: what
  // those reads bring is what a chat made anew reads again, so none of the chats passed by stays.
  it('passed by while its stored session is read, goes once it is read', async () => {
    const view = page();
    const answers: (() => void)[] = [];
    view.backend.routes[statePath] = () =>
      new Promise((resolve) => answers.push(() => resolve({ json: { session_status: 'active' } })));
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const a = await view.show(demoContext);
    await passBy(view);
    answers.splice(0).forEach((each) => each());
    await flush();
    const again = await view.show(demoContext);
    expect(again).not.toBe(a);
    answers.splice(0).forEach((each) => each());
    await flush();
    expect(again.getSnapshot()).toMatchObject({ sessionId: sid, busy: false });
  });

  // The stored session read back while another customer is shown is gone: the chat goes, and
  // its customer's record with it, so the customer shown again reads it no more.
  it('passed by while its stored session is read, forgets it once it reads as gone', async () => {
    const view = page();
    const answers: (() => void)[] = [];
    view.backend.routes[statePath] = () =>
      new Promise((resolve) => answers.push(() => resolve({ status: 404 })));
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const a = await view.show(demoContext);
    await passBy(view);
    answers.splice(0).forEach((each) => each());
    await flush();
    expect(sessionStorage.getItem('dorl.purchase.session.svc_cust')).toBeNull();
    const again = await view.show(demoContext);
    expect(again).not.toBe(a);
    expect(answers).toEqual([]);
    expect(again.getSnapshot()).toMatchObject({ sessionId: null, busy: false });
  });

  // A change the operator made while the models were still read, failing while another customer
  // is shown: the chat never settled in view, yet its notice is said when the customer is back.
  it('passed by with a setup change still saving, says its failure when back', async () => {
    const view = page();
    const models: (() => void)[] = [];
    const saves: (() => void)[] = [];
    view.backend.routes[`GET ${base}/models`] = () =>
      new Promise((resolve) => models.push(() => resolve({ status: 500 })));
    view.backend.routes[`POST ${base}/sessions/${sid}/setup`] = () =>
      new Promise((resolve) => saves.push(() => resolve({ status: 500 })));
    view.backend.routes[statePath] = () => ({ json: { session_status: 'active' } });
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const a = await view.show(demoContext);
    expect(a.getSnapshot().setup).not.toBeNull();
    a.changeSetup({ payType: 4 });
    await flush();
    await view.show(contextB);
    models.splice(0).forEach((each) => each());
    await flush();
    saves.splice(0).forEach((each) => each());
    await flush();
    expect(view.notices).toEqual([]);
    await view.show(demoContext);
    expect(view.notices).toEqual([['error', '基础设置保存失败（500）']]);
  });

  // What the operator asked for while the models were still read, refused while another customer
  // is shown: the chat never settled in view, yet shows the refusal when the customer is back.
  it.each([
    [
      'a start',
      `POST ${base}/sessions`,
      (a: PurchaseChatStore): void => void a.startPurchaseSession(),
      '创建代购会话失败（500）',
    ],
    [
      'a draft entered',
      `GET ${base}/sessions/S9/state`,
      (a: PurchaseChatStore): void =>
        void a.openPurchaseSession('S9', { customerWxId: 'cust' }),
      '无法加载该会话记录',
    ],
  ] as const)('passed by with %s refused, shows the refusal when back', async (_name, path, ask, said) => {
    const view = page();
    const held: (() => void)[] = [];
    const refused = () =>
      new Promise<{ status: number }>((resolve) => held.push(() => resolve({ status: 500 })));
    view.backend.routes[`GET ${base}/models`] = refused;
    view.backend.routes[path] = refused;
    const a = await view.show(demoContext);
    ask(a);
    await flush();
    await view.show(contextB);
    held.splice(0).forEach((each) => each());
    await flush();
    expect((await view.show(demoContext)).getSnapshot().loadError).toBe(said);
  });

  // A message the operator sent while the models were still read, its answer refused before it
  // began while another customer is shown: the backend holds neither, so only the chat kept
  // shows the message and why it went unanswered when the customer is back.
  it.each([
    [
      'refused',
      (answer: Deferred<Response>) => answer.resolve(jsonResponse(500, {})),
      '请求失败（500）',
    ],
    [
      'not sent',
      (answer: Deferred<Response>) => answer.reject(new TypeError('Failed to fetch')),
      '网络异常，请稍后重试',
    ],
  ] as const)('passed by with a message %s before its answer began, shows it when back', async (
    _name,
    settle,
    said,
  ) => {
    const view = page();
    const models: (() => void)[] = [];
    view.backend.routes[`GET ${base}/models`] = () =>
      new Promise((resolve) => models.push(() => resolve({ status: 500 })));
    const answer = deferred<Response>();
    view.backend.streamImpl.mockImplementationOnce(() => answer.promise);
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const a = await view.show(demoContext);
    void a.sendPurchaseMessage('再来两瓶');
    await flush();
    await view.show(contextB);
    settle(answer);
    await flush();
    models.splice(0).forEach((each) => each());
    await flush();
    const texts = (await view.show(demoContext)).getSnapshot().messages.map(messageText);
    expect(texts.slice(-2)).toEqual(['再来两瓶', said]);
  });

  type Step = (view: View) => unknown;
  const awayAndBack: [string, Step, Step][] = [
    ['another customer is shown', (view) => view.show(contextB), (view) => view.show(demoContext)],
    ['the window is minimised', (view) => view.hidePage(), (view) => view.showPage()],
  ];

  it.each(awayAndBack)('kept for its screen while %s, reads nothing, and takes up its poll when back', async (_how, away, back) => {
    const view = page();
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const a = await view.show(demoContext);
    a.setComposerText('再来两瓶');
    const reads = () => view.backend.calls.filter((call) => call.path.includes(`/${sid}/`)).length;
    await away(view);
    const before = reads();
    await vi.advanceTimersByTimeAsync(10 * historyPollIntervalMs);
    expect(reads()).toBe(before);
    await back(view);
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    expect(view.backend.calls.at(-1)?.address).toContain(`/${sid}/messages?since_seq=`);
    expect(await view.show(demoContext)).toBe(a);
  });

  it('kept and hidden with its poll out, reads nothing when that poll is answered', async () => {
    const view = page();
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    let answerPoll: () => void = () => {};
    view.backend.routes[statePath] = () => ({ json: { session_status: 'active' } });
    view.backend.routes[historyPath] = (call) =>
      call.address.includes('since_seq')
        ? new Promise((resolve) => (answerPoll = () => resolve({ json: [aiText(3, '好的')] })))
        : { json: [] };
    const a = await view.show(demoContext);
    a.setComposerText('再来两瓶');
    await vi.advanceTimersByTimeAsync(historyPollIntervalMs);
    await view.show(contextB);
    const reads = () => view.backend.calls.filter((call) => call.path.includes(`/${sid}/`));
    const before = reads().length;
    answerPoll();
    await vi.advanceTimersByTimeAsync(10 * historyPollIntervalMs);
    expect(reads().slice(before)).toEqual([]);
    expect(await view.show(demoContext)).toBe(a);
  });

  // The agent's answer came in by that poll, its order with it: back in view, the chat reads the
  // state the answer left, once, not only at the next slow beat after. Shown while the window is
  // minimised it is not in view yet.
  const awayMeanwhileAndBack: [string, Step, Step, Step][] = [
    ...awayAndBack.map(([how, away, back]): [string, Step, Step, Step] => [how, away, () => {}, back]),
    [
      'the window is minimised, another customer shown and the window restored before it',
      (view) => view.hidePage(),
      (view) => view.show(contextB),
      async (view) => {
        await view.showPage();
        await view.show(demoContext);
      },
    ],
    [
      'another customer is shown, then the window minimised and it shown before the window is restored',
      (view) => view.show(contextB),
      async (view) => {
        view.hidePage();
        await view.show(demoContext);
        await vi.advanceTimersByTimeAsync(3 * historyPollIntervalMs);
      },
      (view) => view.showPage(),
    ],
  ];
  it.each(awayMeanwhileAndBack)('back after its hidden poll took in messages while %s, reads the state they left once', async (_how, away, meanwhile, back) => {
    const view = page();
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    let ordered = false;
    let polls = 0;
    let answerPoll: () => void = () => {};
    view.backend.routes[statePath] = () => ({
      json: { session_status: 'active', ...(ordered ? { order_items: [{ product_id: 'p' }] } : {}) },
    });
    view.backend.routes[historyPath] = (call) => {
      if (!call.address.includes('since_seq') || ++polls !== 2) return { json: [] };
      return new Promise((resolve) => (answerPoll = () => resolve({ json: [aiText(3, '好的')] })));
    };
    const a = await view.show(demoContext);
    a.setComposerText('再来两瓶');
    await vi.advanceTimersByTimeAsync(2 * historyPollIntervalMs);
    const stateReads = () => view.backend.calls.filter((call) => call.path.endsWith('/state')).length;
    await away(view);
    ordered = true;
    answerPoll();
    await flush();
    const before = stateReads();
    await meanwhile(view);
    expect(stateReads()).toBe(before);
    await back(view);
    await flush();
    expect(stateReads()).toBe(before + 1);
    expect(a.getSnapshot().card).not.toBeNull();
  });

  it.each([
    ['another service account is shown', (view: ReturnType<typeof page>) => view.show(contextB, 'svc2')],
    ['the login ends', (view: ReturnType<typeof page>) => view.set.clear()],
  ])('goes when %s, while its order runs on to the customer’s next chat', async (_name, leave) => {
    const view = page();
    const a = await submitting(view);
    const submit = view.backend.calls.find((call) => call.path.endsWith('/submit_purchase_form'));
    await leave(view);
    expect(submit?.init.signal?.aborted).not.toBe(true);
    view.answerSubmit();
    await flush();
    expect(view.notices).toEqual([]);
    const again = await view.show(demoContext);
    expect(again).not.toBe(a);
    expect(orderCards(again)).toEqual(['D1']);
    expect(view.notices).toEqual([['success', '订单已提交（D1）']]);
  });
});
