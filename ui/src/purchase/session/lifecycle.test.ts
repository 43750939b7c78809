import { describe, expect, it, vi } from 'vitest';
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
  texts,
  userText,
  useSignedInChatTests,
} from '../testkit';
import type { PurchaseChatStore } from './purchaseChatStore';

const sessionKey = 'dorl.purchase.session.svc_cust';
const reviewKey = 'dorl.purchase.pregen.review.svc_cust';
const awaitingKey = 'dorl.purchase.awaiting.svc_cust';
const now = 1_700_000_000_000;
useSignedInChatTests(now);

function restoringBackend(history: unknown[], stateAnswer: unknown = { session_status: 'active' }) {
  return fakeBackend({
    [statePath]: () => ({ json: stateAnswer }),
    [historyPath]: () => ({ json: { messages: history } }),
  });
}

describe('a reload', () => {
  it('during a streamed turn awaits the reply until the poll brings it', async () => {
    sessionStorage.setItem(sessionKey, sid);
    sessionStorage.setItem(
      awaitingKey,
      JSON.stringify({ sessionId: sid, sentAt: now - 5000, watermark: 2 }),
    );
    const backend = restoringBackend([aiText(1, '你好'), userText(2, '买两瓶')]);
    const { store } = makeChat(backend);
    store.show();
    await flush();
    expect(store.getSnapshot()).toMatchObject({ sessionId: sid, awaiting: true, busy: false });
    expect(texts(store.getSnapshot().messages)).toEqual(['你好', '买两瓶']);

    backend.routes[historyPath] = (call) => {
      expect(call.address).toContain('since_seq=2');
      return { json: [userText(2, '买两瓶'), aiText(3, '好的')] };
    };
    await vi.advanceTimersByTimeAsync(4000);
    await flush();
    expect(store.getSnapshot().awaiting).toBe(false);
    expect(texts(store.getSnapshot().messages)).toEqual(['你好', '买两瓶', '好的']);
    expect(sessionStorage.getItem(awaitingKey)).toBeNull();
  });

  it('removes a marker of another session and shows the welcome for an empty history', async () => {
    sessionStorage.setItem(sessionKey, sid);
    sessionStorage.setItem(
      awaitingKey,
      JSON.stringify({ sessionId: 'OLD', sentAt: now, watermark: 0 }),
    );
    const { store } = makeChat(restoringBackend([{ seq: 1, message_type: 'media_seed' }]));
    store.show();
    await flush();
    expect(store.getSnapshot().awaiting).toBe(false);
    expect(store.getSnapshot().messages.map((message) => message.key)).toEqual(['welcome']);
    expect(sessionStorage.getItem(awaitingKey)).toBeNull();
  });

  it('shows the welcome for a history whose stored texts hold no words', async () => {
    sessionStorage.setItem(sessionKey, sid);
    const seed = { seq: 3, role: 'system', message_type: 'system_seed', content: { text: ' ' } };
    const { store } = makeChat(restoringBackend([aiText(1, ' \n'), userText(2, ''), seed]));
    store.show();
    await flush();
    const worded = store
      .getSnapshot()
      .messages.filter((message) => message.content.kind !== 'text' || message.content.text.trim());
    expect(worded.map((message) => message.key)).toEqual(['welcome']);
  });

  it('re-offers an option question the operator has not answered', async () => {
    sessionStorage.setItem(sessionKey, sid);
    const ask = {
      seq: 1,
      message_type: 'tool_call',
      content: {
        tool_name: 'ask_kefu_options',
        args: { question: '规格？', options: ['大', '小'] },
      },
    };
    const { store } = makeChat(restoringBackend([ask]));
    store.show();
    await flush();
    const last = store.getSnapshot().messages.at(-1)!;
    expect(last.key).toBe('kefu-options-kefu_options');
    expect(texts([last])).toEqual(['规格？\n\n1. 大\n2. 小\n\n请直接回复选项内容']);
  });

  it.each([
    ['a 404', 404, null],
    ['a 410', 410, null],
    ['a read-only session', 200, null],
    ['a 401', 401, sid],
    ['a time-out', 504, sid],
  ])('after %s leaves the stored session as %s', async (_name, status, kept) => {
    sessionStorage.setItem(sessionKey, sid);
    sessionStorage.setItem(reviewKey, JSON.stringify({ sessionId: sid, expiresAt: null }));
    const backend = fakeBackend({
      [statePath]: () => ({
        status,
        json: status === 200 ? { session_status: 'closed' } : { detail: 'x' },
      }),
    });
    const { store } = makeChat(backend);
    store.show();
    await flush();
    expect(store.getSnapshot()).toMatchObject({ sessionId: null, busy: false });
    expect(sessionStorage.getItem(sessionKey)).toBe(kept);
    expect(sessionStorage.getItem(reviewKey) !== null).toBe(kept !== null);
  });

  it('keeps the stored session when the hand-off throws', async () => {
    sessionStorage.setItem(sessionKey, sid);
    const backend = fakeBackend({});
    backend.fetchImpl.mockRejectedValue(
      Object.assign(new Error('handoff'), { name: 'CredentialHandoffError' }),
    );
    const { store } = makeChat(backend);
    store.show();
    await flush();
    expect(sessionStorage.getItem(sessionKey)).toBe(sid);
  });
});

it('polls nothing after the chat is gone, however late the restore answers', async () => {
  sessionStorage.setItem(sessionKey, sid);
  let release!: (answer: { json: unknown }) => void;
  const backend = fakeBackend({
    [statePath]: () => new Promise((resolve) => (release = resolve)),
    [historyPath]: () => ({ json: [] }),
  });
  const { store } = makeChat(backend);
  store.show();
  await flush();
  store.dispose();
  release({ json: { session_status: 'active' } });
  await flush();
  await vi.advanceTimersByTimeAsync(12000);
  expect(backend.calls.filter((call) => call.address.includes('since_seq'))).toEqual([]);
});

describe('a customer change', () => {
  it('shows the next customer a chat of their own and brings the first one’s back', async () => {
    sessionStorage.setItem(sessionKey, sid);
    const backend = restoringBackend([userText(1, '给王姐的单')]);
    const { store, createStore } = makeChat(backend);
    store.show();
    await flush();
    store.setComposerText('半句话');
    store.dispose();
    const other = createStore({
      ...demoContext,
      customer: { remark_name: '李哥' },
      customerWxId: 'other',
      erpCustomerId: '43',
    });
    other.show();
    await flush();
    expect(other.getSnapshot()).toMatchObject({ sessionId: null, messages: [], composerText: '' });
    other.dispose();

    const again = createStore(demoContext);
    again.show();
    await flush();
    expect(again.getSnapshot()).toMatchObject({ sessionId: sid, composerText: '' });
    expect(texts(again.getSnapshot().messages)).toEqual(['给王姐的单']);
  });

  it('brings a draft’s session back under review for its customer', async () => {
    const backend = restoringBackend([userText(1, '草稿')]);
    const { store, createStore } = makeChat(backend);
    store.show();
    await store.openPurchaseSession(sid, { customerWxId: 'cust', expiresAt: now + 60000 });
    store.dispose();
    const again = createStore(demoContext);
    again.show();
    await flush();
    expect(again.getSnapshot()).toMatchObject({
      sessionId: sid,
      review: { sessionId: sid, expiresAt: now + 60000 },
    });
  });
});

describe('a draft under review', () => {
  it('opens with its entry note and follows a changed expiry', async () => {
    const backend = restoringBackend([userText(1, '草稿')]);
    const { store } = makeChat(backend);
    store.show();
    await store.openPurchaseSession(sid, {
      customerWxId: 'cust',
      expiresAt: now + 60000,
      signalSummary: '复购信号',
      createdAt: null,
    });
    expect(texts(store.getSnapshot().messages)[0]).toBe(
      '【系统预生成草稿】客户 cust · 复购信号。请核对草稿内容，确认或修正后提交。',
    );
    store.updateReviewExpiry(now + 120000);
    expect(store.getSnapshot().review).toEqual({ sessionId: sid, expiresAt: now + 120000 });
    expect(JSON.parse(sessionStorage.getItem(reviewKey)!)).toEqual({
      sessionId: sid,
      expiresAt: new Date(now + 120000).toISOString(),
    });
  });
});

describe('a restore that ends after a follow-up located an order', () => {
  it('keeps the card the locate rebuilt, under the notice', async () => {
    sessionStorage.setItem(sessionKey, sid);
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const backend = restoringBackend([userText(1, '买两瓶')]);
    backend.routes[statePath] = async () => {
      await held;
      return { json: { session_status: 'active' } };
    };
    const { store } = makeChat(backend);
    store.setFollowLinks({
      store: {
        getByOrderNo: (orderNo: string) => ({ orderNo, customerWxId: 'cust', customerName: '王姐' }),
      } as never,
      mark: null,
      refreshTodos: null,
    });
    store.show();
    store.showLocate(
      { orderNo: 'D1', customerName: '王姐', customerWxId: 'cust', switched: true, ts: 1 },
      () => false,
    );
    await vi.advanceTimersByTimeAsync(500);
    release();
    await flush();
    expect(store.getSnapshot().sessionId).toBe(sid);
    expect(texts(store.getSnapshot().messages)).toEqual([
      '买两瓶',
      '按订单号为你恢复了这张卡（D1），状态以订单现况为准。',
      'orderSuccess',
    ]);
    expect(store.getSnapshot().locateNotice).not.toBeNull();
  });
});

// The stored session's restore is slow; meanwhile the operator enters a draft, or a follow-up's
// replenish starts a session. The restore then answers for a session no longer wanted.
describe('a restore answered after another session was opened', () => {
  it.each([
    ['a draft entered', (store: PurchaseChatStore) => store.openPurchaseSession('S2', null)],
    [
      'a replenish that started one',
      (store: PurchaseChatStore) =>
        store.copyOrderAsReplenish({ orderNo: 'D1', targetOrderType: 700 }),
    ],
  ])('leaves the session of %s open', async (_name, act) => {
    sessionStorage.setItem(sessionKey, sid);
    let release = () => {};
    const backend = restoringBackend([aiText(1, '旧会话')]);
    backend.routes[statePath] = () =>
      new Promise((resolve) => (release = () => resolve({ json: { session_status: 'active' } })));
    const other = `${base}/sessions/S2`;
    backend.routes[`GET ${other}/state`] = () => ({ json: { session_status: 'active' } });
    backend.routes[`GET ${other}/messages`] = () => ({ json: { messages: [aiText(1, '新会话')] } });
    backend.routes[`POST ${base}/sessions`] = () => ({ json: { session_id: 'S2', created: false } });
    backend.routes[`POST ${other}/tools/copy_order_as_replenish`] = () => ({ json: {} });
    const { store } = makeChat(backend);
    store.show();
    await flush();
    await act(store);
    await flush();
    release();
    await flush();
    expect(store.getSnapshot()).toMatchObject({ sessionId: 'S2', busy: false, restoring: false });
    expect(texts(store.getSnapshot().messages)).not.toContain('旧会话');
    expect(sessionStorage.getItem(sessionKey)).toBe('S2');
  });
});

// The operator enters a draft before the chat has a session, and the chat's own way to one (the
// stored session's restore, a start) is answered before the draft's session is read.
describe('a draft entered while the chat was getting a session', () => {
  it.each([
    ['a restore', true, (store: PurchaseChatStore) => store.show()],
    ['a start', false, (store: PurchaseChatStore) => void store.startPurchaseSession()],
  ])('leaves %s answered first to the draft', async (_name, stored, getSession) => {
    if (stored) sessionStorage.setItem(sessionKey, sid);
    const held: (() => void)[] = [];
    const hold = <T>(answer: T) => new Promise<T>((resolve) => held.push(() => resolve(answer)));
    const backend = restoringBackend([aiText(1, '旧会话')]);
    backend.routes[statePath] = () => hold({ json: { session_status: 'active' } });
    backend.routes[`POST ${base}/sessions`] = () =>
      hold({ json: { session_id: 'NEW', created: false } });
    const other = `${base}/sessions/S2`;
    backend.routes[`GET ${other}/state`] = () => hold({ json: { session_status: 'active' } });
    backend.routes[`GET ${other}/messages`] = () => ({ json: { messages: [aiText(1, '草稿会话')] } });
    const { store } = makeChat(backend);
    getSession(store);
    await flush();
    const entering = store.openPurchaseSession('S2', { expiresAt: now + 60_000 });
    await flush();
    expect(held).toHaveLength(2);
    held[0]();
    await flush();
    held[1]();
    await entering;
    await flush();
    expect(store.getSnapshot()).toMatchObject({
      sessionId: 'S2',
      busy: false,
      review: { sessionId: 'S2' },
    });
    expect(texts(store.getSnapshot().messages)).toContain('草稿会话');
    expect(sessionStorage.getItem(sessionKey)).toBe('S2');
  });
});

// The operator ends the session and, while the backend is slow to forget it, enters a draft.
describe('an end answered after a draft was entered', () => {
  it('leaves the draft session open with its stored record and review', async () => {
    sessionStorage.setItem(sessionKey, sid);
    let release = () => {};
    const backend = restoringBackend([aiText(1, '旧会话')]);
    backend.routes[`DELETE ${base}/sessions/${sid}`] = () =>
      new Promise((resolve) => (release = () => resolve({ json: {} })));
    const other = `${base}/sessions/S2`;
    backend.routes[`GET ${other}/state`] = () => ({ json: { session_status: 'active' } });
    backend.routes[`GET ${other}/messages`] = () => ({ json: { messages: [aiText(1, '草稿会话')] } });
    const { store } = makeChat(backend);
    store.show();
    await flush();
    expect(store.getSnapshot().sessionId).toBe(sid);

    const ending = store.endPurchaseSession();
    await flush();
    await store.openPurchaseSession('S2', { expiresAt: now + 60_000 });
    release();
    await ending;
    await flush();
    expect(store.getSnapshot()).toMatchObject({
      sessionId: 'S2',
      ending: false,
      review: { sessionId: 'S2' },
    });
    expect(texts(store.getSnapshot().messages)).toContain('草稿会话');
    expect(sessionStorage.getItem(sessionKey)).toBe('S2');
    expect(sessionStorage.getItem(reviewKey)).toContain('S2');
  });
});

describe('a start answered without a usable session id', () => {
  // ".." in a request path would reach another endpoint.
  it.each([[{}], [['S2']], [true], [null], ['  '], ['.'], ['..']])(
    'with session_id %j says so and keeps no session',
    async (sessionId) => {
      const backend = fakeBackend({
        [`POST ${base}/sessions`]: () => ({ json: { session_id: sessionId } }),
      });
      const { store } = makeChat(backend);
      store.show();
      await flush();
      await store.startPurchaseSession();
      await flush();
      expect(store.getSnapshot()).toMatchObject({
        sessionId: null,
        busy: false,
        loadError: '服务端未返回 session_id',
      });
      expect(sessionStorage.getItem(sessionKey)).toBeNull();
    },
  );
});
