import { describe, expect, it, vi } from 'vitest';
import { deferred } from '../../test/deferred';
import type { PurchaseChatStore } from './purchaseChatStore';
import {
  aiText,
  base,
  type Call,
  demoContext,
  fakeBackend,
  flush,
  historyPath,
  makeChat,
  type ScriptedStream,
  sid,
  startedChat,
  statePath,
  texts,
  userText,
  useSignedInChatTests,
} from '../testkit';

const sessionKey = 'dorl.purchase.session.svc_cust';
const now = 1_700_000_000_000;
useSignedInChatTests(now);

describe('state answers', () => {
  async function openSession(stateAnswer: () => { status?: number; json?: unknown }) {
    sessionStorage.setItem(sessionKey, sid);
    const backend = fakeBackend({
      [statePath]: stateAnswer,
      [historyPath]: () => ({ json: [] }),
    });
    const chat = makeChat(backend);
    chat.store.show();
    await flush();
    return { backend, ...chat };
  }
  const card = { session_status: 'active', order_items: [{ product_id: 'p' }] };

  it('are dropped when a turn started while they were read', async () => {
    let release!: (value: { json: unknown }) => void;
    const { backend, store } = await openSession(() => ({ json: { session_status: 'active' } }));
    backend.routes[statePath] = () => new Promise((resolve) => (release = resolve));
    const refresh = store.refreshPurchaseState(sid, false);
    void store.sendPurchaseMessage('新一轮');
    await flush();
    release({ json: card });
    await refresh;
    expect(store.getSnapshot().card).toBeNull();
  });

  it('keep the submit locked after a failed verification until its retry succeeds', async () => {
    const { backend, store } = await openSession(() => ({ json: card }));
    backend.routes[statePath] = () => ({ status: 503, json: {} });
    expect(await store.verifyPurchaseState(sid)).toBe(false);
    expect(store.getSnapshot().verification).toEqual({ sid, status: 'failed' });
    backend.routes[statePath] = () => ({ json: card });
    expect(await store.verifyPurchaseState(sid)).toBe(true);
    expect(store.getSnapshot()).toMatchObject({
      verification: null,
      card: { order_items: [{ product_id: 'p' }] },
    });
  });
});

describe('the poll after a streamed turn', () => {
  it('only moves the watermark over what the stream already showed', async () => {
    const { backend, store } = await startedChat();
    void store.sendPurchaseMessage('买');
    await flush();
    backend.lastStream().send({ type: 'text_chunk', content: '好的' });
    backend.lastStream().send({ type: 'done' });
    backend.lastStream().close();
    await flush();
    const shown = texts(store.getSnapshot().messages);

    const polled: string[] = [];
    backend.routes[historyPath] = (call) => {
      polled.push(call.address.split('?')[1]);
      return { json: [userText(1, '买'), aiText(2, '好的')] };
    };
    await store.pollOnce();
    await store.pollOnce();
    expect(texts(store.getSnapshot().messages)).toEqual(shown);
    expect(polled).toEqual(['since_seq=0', 'since_seq=2']);
  });

  // The chat shows every stored text not the operator's as the agent's, whatever its role says.
  it('frees the composer once it shows a broken turn’s reply of a role of no kind', async () => {
    const { backend, store } = await startedChat();
    void store.sendPurchaseMessage('买');
    await flush();
    backend.lastStream().send({ type: 'text_chunk', content: '好' });
    backend.lastStream().fail(new Error('stream_channel_closed'));
    await flush();
    expect(store.getSnapshot().awaiting).toBe(true);
    const reply = { seq: 2, message_type: 'text', content: '好的，已下单', role: 'model' };
    backend.routes[historyPath] = () => ({ json: [userText(1, '买'), reply] });
    await store.pollOnce();
    expect(texts(store.getSnapshot().messages)).toContain('好的，已下单');
    expect(store.getSnapshot().awaiting).toBe(false);
  });
});

async function agentSubmitsMidStream() {
  const chat = await startedChat();
  void chat.store.sendPurchaseMessage('直接下单');
  await flush();
  chat.backend.lastStream().send({
    type: 'tool_result',
    tool_name: 'submit_purchase_form',
    success: true,
    detail: { order_no: 'D7' },
  });
  return chat;
}

describe('a session the agent closed by its own submission mid-stream', () => {
  it('leaves no verification mark to hold back the next session’s resyncs', async () => {
    const { backend, store } = await agentSubmitsMidStream();
    backend.lastStream().send({ type: 'done' });
    backend.lastStream().close();
    await flush();
    expect(store.getSnapshot()).toMatchObject({ sessionId: null, verification: null });

    await store.startPurchaseSession();
    await flush();
    const reads = () => backend.calls.filter((call) => call.path.endsWith('/state')).length;
    const before = reads();
    await store.resyncPurchaseState('visibility');
    expect(reads()).toBe(before + 1);
  });

  it.each([
    ['ends without its last event', (stream: ScriptedStream) => stream.close()],
    ['breaks off', (stream: ScriptedStream) => stream.fail(new Error('reset'))],
  ])('awaits no reply when the stream then %s', async (_name, end) => {
    const { backend, store } = await agentSubmitsMidStream();
    backend.lastStream().send({ type: 'text_chunk', content: '已为您下单' });
    end(backend.lastStream());
    await flush();
    expect(store.getSnapshot()).toMatchObject({
      sessionId: null,
      streaming: false,
      awaiting: false,
    });
  });
});

describe('a card the same stream sends after the agent’s own submission', () => {
  const card = {
    session_status: 'active',
    order_items: [{ product_id: 'p', product_name: '洗发水', quantity: 1 }],
    total_money_fen: 1200,
  };
  it.each([
    ['order_confirm_card', { type: 'order_confirm_card', payload: card }],
    ['duplicate_order_confirm_card', { type: 'duplicate_order_confirm_card', payload: card }],
    ['state_update', { type: 'state_update', state: card }],
  ])('(%s) shows neither then nor in the session started next', async (_type, event) => {
    const { backend, store } = await agentSubmitsMidStream();
    backend.lastStream().send(event);
    await flush();
    expect(store.getSnapshot()).toMatchObject({ sessionId: null, card: null });

    backend.routes[`POST ${base}/sessions`] = () => ({ json: { session_id: 'S2', created: false } });
    await store.startPurchaseSession();
    await flush();
    expect(store.getSnapshot()).toMatchObject({ sessionId: 'S2', card: null });
  });
});

describe('a late reply to a timed-out turn that a poll showed', () => {
  it('is no longer awaited when the page comes back into view', async () => {
    const { backend, store } = await startedChat();
    void store.sendPurchaseMessage('问一');
    await flush();
    await vi.advanceTimersByTimeAsync(60000);
    backend.routes[historyPath] = () => ({ json: [userText(1, '问一'), aiText(2, '迟到的答一')] });
    await store.pollOnce();
    expect(texts(store.getSnapshot().messages)).toContain('迟到的答一');
    backend.routes[historyPath] = () => ({ json: [] });
    store.onVisible();
    await flush();
    expect(store.getSnapshot().awaiting).toBe(false);
  });
});

// The operator was told to send again: the turn's marker may not make the chat await its reply
// when it is shown again, while the poll still brings a reply that comes late.
describe('a turn that timed out, its chat shown again', () => {
  type Chat = Awaited<ReturnType<typeof startedChat>>;
  const showAgain: [string, (chat: Chat) => PurchaseChatStore][] = [
    [
      'kept while another customer was shown',
      ({ store }) => {
        store.hide();
        store.show();
        return store;
      },
    ],
    [
      'the page hidden and in view again',
      ({ store }) => {
        store.onVisible();
        return store;
      },
    ],
    [
      'dropped and made anew from its stored session',
      ({ store, createStore }) => {
        store.dispose();
        const made = createStore(demoContext);
        made.show();
        return made;
      },
    ],
  ];
  it.each(showAgain)('(%s) sends the message again at once', async (_how, again) => {
    const chat = await startedChat();
    chat.backend.routes[historyPath] = () => ({ json: [] });
    void chat.store.sendPurchaseMessage('问一');
    await flush();
    await vi.advanceTimersByTimeAsync(60000);
    const store = again(chat);
    await flush();
    expect(store.getSnapshot()).toMatchObject({ awaiting: false, streaming: false });
    void store.sendPurchaseMessage('问一');
    await flush();
    expect(chat.backend.streams).toHaveLength(2);
    expect(store.getSnapshot().streaming).toBe(true);
  });
});

// A reload while the reply streamed: the history read on restore already holds it, so later
// polls, which ask only for what came after, never see it to end the turn's marker.
describe('a turn answered while its chat was gone, the chat made anew from its stored session', () => {
  const storedSince = (stored: { seq: number }[]) => (call: Call) => {
    const since = Number(new URL(call.address, 'http://page').searchParams.get('since_seq') ?? 0);
    return { json: stored.filter((row) => row.seq > since) };
  };

  it('does not await the shown reply when the page comes back into view', async () => {
    const chat = await startedChat();
    void chat.store.sendPurchaseMessage('问一');
    await flush();
    chat.store.dispose();
    chat.backend.routes[historyPath] = storedSince([userText(1, '问一'), aiText(2, '答一')]);
    const store = chat.createStore(demoContext);
    store.show();
    await flush();
    expect(store.getSnapshot()).toMatchObject({ awaiting: false, streaming: false });
    expect(texts(store.getSnapshot().messages)).toContain('答一');
    await vi.advanceTimersByTimeAsync(10000);
    store.onVisible();
    await flush();
    expect(store.getSnapshot().awaiting).toBe(false);
    void store.sendPurchaseMessage('问二');
    await flush();
    expect(chat.backend.streams).toHaveLength(2);
  });

  // Sent again at once after a time-out: the backend, still on the first, has not stored the
  // second question yet, and the reply it holds is the first one's.
  it('still awaits a later message whose question the history does not hold yet', async () => {
    const chat = await startedChat();
    chat.backend.routes[historyPath] = () => ({ json: [] });
    void chat.store.sendPurchaseMessage('问一');
    await flush();
    await vi.advanceTimersByTimeAsync(60000);
    void chat.store.sendPurchaseMessage('问二');
    await flush();
    chat.store.dispose();
    const stored = [userText(1, '问一'), aiText(2, '答一')];
    chat.backend.routes[historyPath] = storedSince(stored);
    const store = chat.createStore(demoContext);
    store.show();
    await flush();
    store.onVisible();
    await flush();
    expect(store.getSnapshot().awaiting).toBe(true);
    stored.push(userText(3, '问二'), aiText(4, '答二'));
    await store.pollOnce();
    expect(store.getSnapshot().awaiting).toBe(false);
    expect(texts(store.getSnapshot().messages).filter((text) => text === '答二')).toHaveLength(1);
  });
});

describe('a new session started while the closed one’s turn still streams', () => {
  it('gets nothing of that turn', async () => {
    const { backend, store } = await startedChat();
    void store.sendPurchaseMessage('直接下单');
    await flush();
    const stream = backend.lastStream();
    stream.send({
      type: 'tool_result',
      tool_name: 'submit_prepay_recharge',
      success: true,
      detail: { total_money_fen: 1000 },
    });
    await flush();
    expect(store.getSnapshot().sessionId).toBeNull();
    backend.routes[`POST ${base}/sessions`] = () => ({ json: { session_id: 'S2', created: false } });
    await store.startPurchaseSession();
    await flush();
    stream.send({ type: 'tool_start', tool_name: 'preview_purchase_form' });
    stream.fail(new Error('reset'));
    await flush();
    expect(store.getSnapshot()).toMatchObject({
      sessionId: 'S2',
      streaming: false,
      awaiting: false,
    });
    expect(store.getSnapshot().messages.map((message) => message.key)).toEqual(['welcome']);
  });
});

// Its poll stops once the session reads as closed: no reply of it is read any more, and what was
// queued for it is never sent, so neither may hold the chat (kept, while hidden, for good).
describe('a session read as closed while a reply is awaited and a text waits for it', () => {
  it('awaits nothing more, sends nothing, and leaves the chat idle', async () => {
    const { backend, store } = await startedChat();
    backend.routes[historyPath] = () => ({ json: [] });
    void store.sendPurchaseMessage('还在吗');
    await flush();
    backend.lastStream().fail(new Error('reset'));
    await flush();
    store.queueQuickMessage('请用原话作备注');
    expect(store.getSnapshot().awaiting).toBe(true);

    backend.routes[statePath] = () => ({ json: { session_status: 'closed' } });
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(store.getSnapshot()).toMatchObject({ sessionStatus: 'closed', awaiting: false });
    expect(store.idle()).toBe(true);
    expect(backend.calls.filter((call) => call.path.endsWith('/chat'))).toHaveLength(1);
  });

  // Read as closed while the turn ran, the turn's stream then breaking and the read after it
  // failing: no poll would ever end the wait.
  it('awaits nothing when the session read as closed before its turn broke off', async () => {
    const { backend, store } = await startedChat();
    void store.sendPurchaseMessage('还在吗');
    await flush();
    backend.routes[statePath] = () => ({ json: { session_status: 'closed' } });
    backend.lastStream().send({ type: 'tool_result', tool_name: 'lookup_order', success: true });
    await flush();
    backend.routes[statePath] = () => ({ status: 502 });
    backend.lastStream().fail(new Error('reset'));
    await flush();
    store.queueQuickMessage('请用原话作备注');
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(store.getSnapshot()).toMatchObject({ sessionStatus: 'closed', awaiting: false });
    expect(sessionStorage.getItem('dorl.purchase.awaiting.svc_cust')).toBeNull();
    expect(store.idle()).toBe(true);
  });
});

// The operator asks for the order's state again (the card's "重新核实") while the poll that brings
// the awaited reply is out: the reply shows, and nothing may keep awaiting it beside it.
describe('a reply brought by a poll out while the order state was read again', () => {
  const stored = [userText(1, '问一'), aiText(2, '答一')];
  const storedAbove = (call: Call) => {
    const since = Number(new URL(call.address, 'http://page').searchParams.get('since_seq'));
    return { json: stored.filter((row) => row.seq > since) };
  };
  const repliesShown = (store: PurchaseChatStore) =>
    texts(store.getSnapshot().messages).filter((text) => text === '答一');

  async function pollOutWhileStateRead(state: unknown) {
    const { backend, store } = await startedChat();
    backend.routes[historyPath] = storedAbove;
    backend.routes[statePath] = () => ({ status: 502 });
    void store.sendPurchaseMessage('问一');
    await flush();
    backend.lastStream().fail(new Error('reset'));
    await flush();
    expect(store.getSnapshot()).toMatchObject({
      awaiting: true,
      verification: { sid, status: 'failed' },
    });

    const pollAnswer = deferred<{ json: unknown }>();
    backend.routes[historyPath] = () => pollAnswer.promise;
    const polling = store.pollOnce();
    await flush();
    backend.routes[statePath] = () => ({ json: state });
    await store.verifyPurchaseState(sid);
    pollAnswer.resolve({ json: stored });
    await polling;
    await flush();
    backend.routes[historyPath] = storedAbove;
    return { backend, store };
  }

  it('is no longer awaited once it shows', async () => {
    const { backend, store } = await pollOutWhileStateRead({ session_status: 'active' });
    await vi.advanceTimersByTimeAsync(12000);
    expect(repliesShown(store)).toHaveLength(1);
    store.onVisible();
    await flush();
    expect(store.getSnapshot().awaiting).toBe(false);
    void store.sendPurchaseMessage('问二');
    await flush();
    expect(backend.streams).toHaveLength(2);
  });

  // No poll follows that one.
  it('shows when the read found the session closed', async () => {
    const { store } = await pollOutWhileStateRead({ session_status: 'closed' });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(store.getSnapshot()).toMatchObject({ sessionStatus: 'closed', awaiting: false });
    expect(repliesShown(store)).toHaveLength(1);
  });
});

// The agent answers a refused order's relay; a poll bringing only the stored relay, whatever its
// role word, brings no reply yet.
describe('a relayed refusal whose turn broke off', () => {
  it('is awaited until the agent’s reply is stored', async () => {
    const { backend, store } = await startedChat();
    backend.routes[historyPath] = () => ({ json: [] });
    const said = '【系统事件】客服刚在确认卡上点击了「提交订单」，但被系统拦截：缺备注。';
    store.queueQuickMessage(said, 'system_relay');
    await flush();
    backend.lastStream().fail(new Error('reset'));
    await flush();
    expect(store.getSnapshot().awaiting).toBe(true);
    const relay = {
      seq: 1,
      role: 'system',
      message_type: 'text',
      content: { text: said, source: 'system_relay' },
    };
    backend.routes[historyPath] = () => ({ json: [relay] });
    await store.pollOnce();
    expect(store.getSnapshot().awaiting).toBe(true);
    backend.routes[historyPath] = () => ({ json: [relay, aiText(2, '请把换货说明发给我')] });
    await store.pollOnce();
    expect(store.getSnapshot().awaiting).toBe(false);
  });
});
