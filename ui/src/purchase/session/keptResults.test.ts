// A submitted order's card outlives the chat that showed it (the sidebar collapsed and expanded),
// for its own customer only, until the operator moves on.
import { describe, expect, it } from 'vitest';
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
  userText,
  useSignedInChatTests,
} from '../testkit';
import type { PurchaseMessage } from './chatState';
import { createResultKeeper } from './keptResults';

const contextB = {
  ...demoContext,
  customer: { wx_id: 'other', remark_name: '李哥' },
  customerWxId: 'other',
  erpCustomerId: '43',
};

useSignedInChatTests();

const orderCards = (messages: PurchaseMessage[]) =>
  messages.flatMap((message) =>
    message.content.kind === 'orderSuccess' ? [message.content.inputs.orderNo] : [],
  );

// Each chat made on the one page keeper, as the panel makes one per mount.
function page() {
  const backend = fakeBackend({
    [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
    [statePath]: () => ({ json: { session_status: 'active', order_items: [{ product_id: 'p' }] } }),
    [historyPath]: () => ({ json: [] }),
    [`POST ${base}/sessions/${sid}/tools/submit_purchase_form`]: () => ({
      json: { success: true, data: { order_no: 'D1' } },
    }),
  });
  const results = createResultKeeper();
  const chats = makeChat(backend, { results });
  let current: ReturnType<typeof makeChat>['store'] | null = null;
  const mount = async (context: typeof demoContext) => {
    current?.dispose();
    current = chats.createStore(context);
    current.mount();
    await flush();
    return current;
  };
  return { mount, backend };
}

async function submitted(mount: ReturnType<typeof page>['mount']) {
  const store = await mount(demoContext);
  await store.startPurchaseSession();
  await store.refreshPurchaseState(sid, false);
  await store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
  expect(orderCards(store.getSnapshot().messages)).toEqual(['D1']);
  return store;
}

describe('a submitted order’s card', () => {
  it('is there again when the chat is made anew for its customer, never for another', async () => {
    const { mount } = page();
    await submitted(mount);
    const again = await mount(demoContext);
    expect(again.getSnapshot()).toMatchObject({ sessionId: null, busy: false });
    expect(orderCards(again.getSnapshot().messages)).toEqual(['D1']);

    expect(orderCards((await mount(contextB)).getSnapshot().messages)).toEqual([]);
    // Another customer shown in between: the operator has moved on.
    expect(orderCards((await mount(demoContext)).getSnapshot().messages)).toEqual([]);
  });

  it('goes with a new start, which shows its welcome alone, also after a remount', async () => {
    const { mount } = page();
    const store = await submitted(mount);
    await store.startPurchaseSession();
    expect(store.getSnapshot().messages.map((message) => message.key)).toEqual(['welcome']);
    const again = await mount(demoContext);
    expect(again.getSnapshot().sessionId).toBe(sid);
    expect(orderCards(again.getSnapshot().messages)).toEqual([]);
  });

  it('of a submission answered after its chat is gone shows when the chat is made again', async () => {
    const { mount, backend } = page();
    let release!: () => void;
    const answered = new Promise<void>((resolve) => (release = resolve));
    const submit = backend.routes[`POST ${base}/sessions/${sid}/tools/submit_purchase_form`];
    backend.routes[`POST ${base}/sessions/${sid}/tools/submit_purchase_form`] = async (call) => {
      await answered;
      return submit(call);
    };
    const store = await mount(demoContext);
    await store.startPurchaseSession();
    await store.refreshPurchaseState(sid, false);
    const submitting = store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    await flush();
    // The sidebar collapsed: the chat is gone while the order is being made.
    store.dispose();
    release();
    await submitting;
    const again = await mount(demoContext);
    expect(orderCards(again.getSnapshot().messages)).toEqual(['D1']);
    expect(again.getSnapshot().sessionId).toBeNull();
  });

  // The chat made again before the answer came has restored the session being submitted, or is
  // still restoring it: the answer shows its card there once, closes the session there too, and
  // a later chat shows the card once.
  it.each([
    ['the sidebar collapsed and expanded', [demoContext], false],
    ['another customer shown and then this one again', [contextB, demoContext], false],
    ['the sidebar expanded, amid the restore', [demoContext], true],
  ])('of a submission answered after %s shows in the new chat once', async (_path, shown, amid) => {
    const { mount, backend } = page();
    const held = (path: string) => {
      let release!: () => void;
      const answered = new Promise<void>((resolve) => (release = resolve));
      const answer = backend.routes[path];
      backend.routes[path] = async (call) => {
        await answered;
        return answer(call);
      };
      return release;
    };
    const releaseSubmit = held(`POST ${base}/sessions/${sid}/tools/submit_purchase_form`);
    const store = await mount(demoContext);
    await store.startPurchaseSession();
    await store.refreshPurchaseState(sid, false);
    const submitting = store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    await flush();
    const releaseRestore = amid ? held(statePath) : () => {};
    let again = store;
    for (const context of shown) again = await mount(context);
    expect(again.getSnapshot().sessionId).toBe(amid ? null : sid);
    releaseSubmit();
    await submitting;
    releaseRestore();
    await flush();
    expect(orderCards(again.getSnapshot().messages)).toEqual(['D1']);
    expect(again.getSnapshot()).toMatchObject({ sessionId: null, card: null, busy: false });
    expect(orderCards((await mount(demoContext)).getSnapshot().messages)).toEqual(['D1']);
  });

  // The agent's own order with a balance still to collect leaves its session open: the chat made
  // again restores that session's conversation, and the result stays where it came, after it.
  it('of the agent’s own order that left its session open comes after its conversation', async () => {
    const { mount, backend } = page();
    const conversation = [aiText(1, '欢迎'), userText(2, '提交吧'), aiText(3, '已为你提交')];
    backend.routes[historyPath] = () => ({ json: conversation });
    const store = await mount(demoContext);
    await store.startPurchaseSession();
    void store.sendPurchaseMessage('提交吧');
    await flush();
    const stream = backend.lastStream();
    stream.send({ type: 'text_chunk', content: '已为你提交' });
    stream.send({
      type: 'tool_result',
      tool_name: 'submit_purchase_form',
      success: true,
      detail: { order_no: 'D9', next_action: 'manual_payment_required', transfer_pay_fen: 1230 },
    });
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    const shown = (messages: PurchaseMessage[]) =>
      messages.map((message) => message.stored?.seqs.join() ?? message.key.replace(/\d+$/, ''));
    expect(shown(store.getSnapshot().messages).slice(-2)).toEqual([
      'success-auto-',
      'manual-payment-',
    ]);

    const again = await mount(demoContext);
    expect(again.getSnapshot().sessionId).toBe(sid);
    expect(shown(again.getSnapshot().messages)).toEqual([
      '1',
      '2',
      '3',
      'success-auto-',
      'manual-payment-',
    ]);
  });
});
