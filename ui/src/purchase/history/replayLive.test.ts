import { expect, it } from 'vitest';
import type { PurchaseMessage } from '../session/chatState';
import {
  base,
  fakeBackend,
  flush,
  historyPath,
  makeChat,
  sid,
  statePath,
  useSignedInChatTests,
} from '../testkit';

useSignedInChatTests();

// What the operator sees: who says what, and each timeline's note and settled steps.
const seen = (messages: PurchaseMessage[]) =>
  messages
    .filter((message) => message.key !== 'welcome')
    .map((message) => {
      const { content } = message;
      if (content.kind === 'text') return [message.role, content.text];
      if (content.kind !== 'process') return [message.role, content.kind];
      const steps = content.process.steps
        .filter((step) => step.status !== 'pending')
        .map((step) => `${step.toolName}:${step.status}:${step.summary}`);
      return [message.role, content.process.note, content.process.done, ...steps];
    });

it('replays a stored turn into the chat the live stream showed', async () => {
  const live = fakeBackend({
    [`POST ${base}/sessions`]: () => ({ json: { session_id: sid } }),
    [statePath]: () => ({ json: { session_status: 'active' } }),
  });
  const first = makeChat(live);
  first.store.show();
  await first.store.startPurchaseSession();
  void first.store.sendPurchaseMessage('买两瓶洗发水');
  await flush();
  for (const event of [
    { message_type: 'progress', content: '查询商品' },
    { type: 'tool_start', tool_name: 'open_purchase_form' },
    { type: 'tool_result', tool_name: 'open_purchase_form', success: true, summary: '已打开' },
    { type: 'text_chunk', content: '已为您加入两瓶' },
    { type: 'tool_result', tool_name: 'update_purchase_form', success: false, erp_msg: '库存不足' },
    { type: 'done' },
  ]) {
    live.lastStream().send(event);
  }
  live.lastStream().close();
  await flush();

  sessionStorage.clear();
  sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
  const stored = fakeBackend({
    [statePath]: () => ({ json: { session_status: 'active' } }),
    [historyPath]: () => ({
      json: [
        { seq: 1, role: 'user', message_type: 'text', content: '买两瓶洗发水' },
        { seq: 2, role: 'assistant', message_type: 'progress', content: '查询商品' },
        {
          seq: 3,
          role: 'assistant',
          message_type: 'tool_call',
          content: { tool_name: 'open_purchase_form', summary: '已打开' },
        },
        { seq: 4, role: 'assistant', message_type: 'text', content: '已为您加入两瓶' },
        {
          seq: 5,
          role: 'assistant',
          message_type: 'tool_result',
          content: { tool_name: 'update_purchase_form', success: false, summary: '库存不足' },
        },
      ],
    }),
  });
  const second = makeChat(stored);
  second.store.show();
  await flush();

  expect(seen(second.store.getSnapshot().messages)).toEqual(
    seen(first.store.getSnapshot().messages),
  );
  expect(seen(second.store.getSnapshot().messages)).toHaveLength(3);
});
