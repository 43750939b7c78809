// Work that outlives its view: an answer for a customer no longer shown changes only that
// customer's chat and stored records, never the chat of the customer on screen.
import { describe, expect, it } from 'vitest';
import { createVoiceInput } from '../chat/voiceInput';
import {
  base,
  demoContext,
  FakeRecorder,
  fakeBackend,
  flush,
  historyPath,
  makeChat,
  sid,
  statePath,
  useSignedInChatTests,
} from '../testkit';

const keyA = 'dorl.purchase.session.svc_cust';
const keyB = 'dorl.purchase.session.svc_other';
const sidB = 'S2';
const contextB = {
  ...demoContext,
  customer: { wx_id: 'other', remark_name: '李哥' },
  customerWxId: 'other',
  erpCustomerId: '43',
};
const card = { session_status: 'active', order_items: [{ product_id: 'p' }] };

useSignedInChatTests();

// An answer the test releases when it wants.
function held<T>() {
  let release!: (value: T) => void;
  const promise = new Promise<T>((resolve) => (release = resolve));
  return { promise, release };
}

// Customer B has a stored session of its own, restored when B is shown.
function twoCustomers() {
  sessionStorage.setItem(keyB, sidB);
  const backend = fakeBackend({
    [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
    [statePath]: () => ({ json: card }),
    [historyPath]: () => ({ json: [] }),
    [`GET ${base}/sessions/${sidB}/state`]: () => ({ json: { session_status: 'active' } }),
    [`GET ${base}/sessions/${sidB}/messages`]: () => ({
      json: [{ seq: 1, role: 'user', message_type: 'text', content: '李哥的单' }],
    }),
  });
  const upserts: { customerWxId: string }[] = [];
  const chat = makeChat(backend);
  // Another customer shown: the first one's chat is hidden, with its work running on, and the new
  // one's is made.
  const showB = () => {
    chat.store.hide();
    const shown = chat.createStore(contextB);
    shown.show();
    return shown;
  };
  chat.store.setFollowLinks({
    store: { upsertFromSubmit: (record: { customerWxId: string }) => upserts.push(record) } as never,
    mark: null,
    refreshTodos: null,
  });
  return { backend, upserts, showB, ...chat };
}

const bOnScreen = (snapshot: ReturnType<ReturnType<typeof makeChat>['store']['getSnapshot']>) => {
  expect(snapshot.sessionId).toBe(sidB);
  expect(snapshot.messages.map((message) => message.key)).toEqual(['replay-text-1-user']);
  expect(snapshot.card).toBeNull();
};

describe('an answer for the customer shown before', () => {
  it('of a restore leaves the new customer’s chat alone', async () => {
    sessionStorage.setItem(keyA, sid);
    const { backend, store, showB } = twoCustomers();
    const answer = held<{ json: unknown }>();
    backend.routes[statePath] = () => answer.promise;
    store.show();
    await flush();
    const b = showB();
    await flush();
    answer.release({ json: card });
    await flush();
    bOnScreen(b.getSnapshot());
    expect(sessionStorage.getItem(keyA)).toBe(sid);
  });

  it('of a draft being opened leaves the new customer’s chat alone', async () => {
    const { backend, store, showB } = twoCustomers();
    const answer = held<{ json: unknown }>();
    backend.routes[statePath] = () => answer.promise;
    store.show();
    const opening = store.openPurchaseSession(sid, { customerWxId: 'cust', expiresAt: null });
    await flush();
    const b = showB();
    await flush();
    answer.release({ json: card });
    await opening;
    await flush();
    bOnScreen(b.getSnapshot());
    expect(b.getSnapshot()).toMatchObject({ review: null, loadError: null, busy: false });
  });

  it('of a new session is kept for its own customer only', async () => {
    const { backend, store, showB } = twoCustomers();
    const answer = held<{ json: unknown }>();
    backend.routes[`POST ${base}/sessions`] = () => answer.promise;
    store.show();
    const starting = store.startPurchaseSession();
    await flush();
    const b = showB();
    await flush();
    answer.release({ json: { session_id: sid } });
    await starting;
    await flush();
    bOnScreen(b.getSnapshot());
    expect(sessionStorage.getItem(keyA)).toBe(sid);
  });

  it('of a submission records its customer’s order, its session closed on return', async () => {
    const { backend, store, upserts, notices, showB } = twoCustomers();
    const answer = held<{ json: unknown }>();
    backend.routes[`POST ${base}/sessions/${sid}/tools/submit_purchase_form`] = () =>
      answer.promise;
    store.show();
    await store.startPurchaseSession();
    await store.refreshPurchaseState(sid, false);
    const submitting = store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    await flush();
    const b = showB();
    await flush();
    answer.release({ json: { success: true, data: { order_no: 'D1' } } });
    await submitting;
    await flush();
    bOnScreen(b.getSnapshot());
    expect(b.getSnapshot().submitting).toBeNull();
    expect(sessionStorage.getItem(keyB)).toBe(sidB);
    expect(upserts).toEqual([expect.objectContaining({ orderNo: 'D1', customerWxId: 'cust' })]);
    // Its customer's session waits with the answer for the operator to be back.
    expect(sessionStorage.getItem(keyA)).toBe(sid);
    expect(notices).not.toContainEqual(['success', '订单已提交（D1）']);
    b.hide();
    store.show();
    expect(sessionStorage.getItem(keyA)).toBeNull();
    expect(notices).toContainEqual(['success', '订单已提交（D1）']);
  });

  it('of an ended session removes only its own records', async () => {
    const { backend, store, showB } = twoCustomers();
    const answer = held<{ json: unknown }>();
    backend.routes[`DELETE ${base}/sessions/${sid}`] = () => answer.promise;
    store.show();
    await store.startPurchaseSession();
    const ending = store.endPurchaseSession();
    await flush();
    const b = showB();
    await flush();
    answer.release({ json: {} });
    await ending;
    await flush();
    bOnScreen(b.getSnapshot());
    expect(b.getSnapshot().ending).toBe(false);
    expect(sessionStorage.getItem(keyB)).toBe(sidB);
    expect(sessionStorage.getItem(keyA)).toBeNull();
  });

  it('of a confirmation step leaves the new customer’s card alone', async () => {
    const { backend, store, showB } = twoCustomers();
    const answer = held<{ json: unknown }>();
    backend.routes[`POST ${base}/sessions/${sid}/confirm_substep_advance`] = () =>
      answer.promise;
    store.show();
    await store.startPurchaseSession();
    const advancing = store.advanceSubstep({ substepId: 'sf', substepKind: 'sf_flag' });
    await flush();
    const b = showB();
    await flush();
    answer.release({ json: { pending_substeps: [], current_substep_index: 0 } });
    await advancing;
    bOnScreen(b.getSnapshot());
  });

  type Chat = ReturnType<typeof twoCustomers>;
  it.each([
    ['the same customer', async ({ store }: Chat) => store, '两瓶'],
    [
      'another customer',
      async ({ showB }: Chat) => {
        const shown = showB();
        await flush();
        shown.setComposerText('李哥的话');
        return shown;
      },
      '李哥的话',
    ],
    // Its words were for the session it was spoken in.
    [
      'the same customer, not of a session started since',
      async ({ store, backend }: Chat) => {
        await store.endPurchaseSession();
        backend.routes[`POST ${base}/sessions`] = () => ({ json: { session_id: 'S3', created: false } });
        await store.startPurchaseSession();
        return store;
      },
      '',
    ],
  ])('of a voice transcription reaches the composer only of %s', async (_name, move, text) => {
    const chat = twoCustomers();
    const { backend, store, notices } = chat;
    const answer = held<{ json: unknown }>();
    backend.routes[`POST ${base}/sessions/${sid}/asr`] = () => answer.promise;
    store.show();
    await store.startPurchaseSession();
    const voice = createVoiceInput({
      mediaDevices: { getUserMedia: async () => ({ getTracks: () => [] }) as never },
      Recorder: FakeRecorder as never,
      transcribe: store.transcribe,
      notify: (kind, said) => notices.push([kind, said]),
      onRecording: () => {},
      onTranscript: store.setComposerText,
    });
    await voice.start(store.canTranscribe());
    FakeRecorder.last!.ondataavailable!({ data: new Blob(['sound']) });
    voice.finish();
    await flush();
    const shown = await move(chat);
    answer.release({ json: { text: '两瓶' } });
    await flush();
    expect(shown.getSnapshot().composerText).toBe(text);
    expect(notices.filter(([kind]) => kind !== 'info')).toEqual([]);
  });
});

describe('notices raised while the chat is hidden', () => {
  it('wait for its next showing: in their order, a repeat once, the last few', async () => {
    const { store, notices } = makeChat(fakeBackend());
    store.show();
    await flush();
    store.hide();
    expect(store.idle()).toBe(true);
    const raised = ['一', '二', '二', '三', '四', '五', '六'];
    raised.forEach((text) => store.notify('error', text));
    expect(notices).toEqual([]);
    expect(store.idle()).toBe(false);
    store.show();
    expect(notices.map(([, text]) => text)).toEqual(['二', '三', '四', '五', '六']);
    store.hide();
    store.show();
    expect(notices).toHaveLength(5);
  });

  it('on a hidden page wait for it in view, and keep a chat hidden meanwhile', async () => {
    let pageHidden = false;
    const { store, notices } = makeChat(fakeBackend(), { isHidden: () => pageHidden });
    store.show();
    await flush();
    pageHidden = true;
    store.notify('error', '订单已变更');
    expect(notices).toEqual([]);
    store.hide();
    expect(store.idle()).toBe(false);
    store.show();
    expect(notices).toEqual([]);
    pageHidden = false;
    store.onVisible();
    expect(notices).toEqual([['error', '订单已变更']]);
    store.onVisible();
    expect(notices).toHaveLength(1);
  });

  it('go with the chat when it is dropped', () => {
    const { store, notices } = makeChat(fakeBackend());
    store.show();
    store.hide();
    store.notify('error', '订单已变更');
    store.dispose();
    store.show();
    expect(notices).toEqual([]);
  });
});
