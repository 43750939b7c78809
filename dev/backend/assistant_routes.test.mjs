// The customer assistant's paths of the development backend, over loopback as the shell's proxy
// calls them.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { createDevBackend } from './dev_backend.mjs';

const token = 'assistant-test-token';
const demo = { customer_wx_id: 'wxid_7lxy2024demo', cs_wx_uin: '3087416520' };
const base = '/ai-api/v1/assistant';
let server;
let origin;
before(async () => {
  const account = { username: 'demo', password: 'pw', serviceWxId: 'wxid_kefu01demo' };
  server = createDevBackend(account, { streamPauseMs: 0 });
  server.world.tokens.add(token);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
});
after(async () => {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
});

function call(path, { body, query, cookie } = {}) {
  const search = query ? `?${new URLSearchParams(query)}` : '';
  const headers = cookie
    ? { Cookie: `user_token=${cookie}` }
    : { 'X-User-Token': token, 'Content-Type': 'application/json' };
  return fetch(`${origin}${base}${path}${search}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}
const json = async (response) => ({ status: response.status, body: await response.json() });
const brief = async (query = demo) => json(await call('/brief', { query }));

test('the brief wants the login token, in the header or the shell cookie', async () => {
  const refused = await fetch(`${origin}${base}/brief?${new URLSearchParams(demo)}`);
  assert.equal(refused.status, 401);
  const byCookie = await json(await call('/brief', { query: demo, cookie: token }));
  assert.equal(byCookie.status, 200);
  assert.equal(byCookie.body.identity.erp_linked, true);
  assert.equal(byCookie.body.answer, undefined);
});

test('each demo customer has a brief of their own; a stranger has none', async () => {
  const unlinked = await brief({ ...demo, customer_wx_id: 'wxid_3css0915demo' });
  assert.equal(unlinked.body.identity.erp_linked, false);
  assert.deepEqual(unlinked.body.alerts, []);
  const otherAccount = await brief({ ...demo, cs_wx_uin: '3087416521' });
  assert.equal(otherAccount.status, 404);
  assert.equal(otherAccount.body.detail.code, 'customer_not_found');
});

test('note actions move notes between the lists, and a restore needs a removal before it', async () => {
  const action = async (id, name, extra = {}) =>
    json(await call(`/notes/${encodeURIComponent(id)}/${name}`, { body: { ...demo, ...extra } }));
  assert.equal((await action('note-2001', 'modify', { text: ' 喜欢玫瑰香型 ' })).status, 200);
  let notes = (await brief()).body.notes;
  const confirmed = notes.confirmed.find((note) => note.id === 'note-2001');
  assert.deepEqual(
    [confirmed.text, confirmed.raw_candidate],
    ['喜欢玫瑰香型', '对玫瑰香型护手霜感兴趣'],
  );

  const refused = await action('note-2001', 'restore');
  assert.deepEqual([refused.status, refused.body.detail.code], [409, 'restore_prior_state_missing']);
  await action('note-2001', 'remove');
  const restored = await action('note-2001', 'restore');
  assert.equal(restored.body.note.state, 'candidate');
  notes = (await brief()).body.notes;
  assert.ok(notes.candidates.some((note) => note.id === 'note-2001'));

  const missing = await action('note-nope', 'confirm');
  assert.deepEqual([missing.status, missing.body.detail.code], [404, 'note_not_found']);
});

test('an opened alert comes back read', async () => {
  const [alert] = (await brief()).body.alerts;
  await call('/read', { body: { ...demo, target: 'alert', id: alert.alert_key } });
  assert.equal((await brief()).body.alerts[0].read, true);
});

test('an answer streams as named frames and joins its conversation', async () => {
  const ask = async (message, conversationId) => {
    const response = await call('/ask', {
      body: { ...demo, message, ...(conversationId ? { conversation_id: conversationId } : {}) },
    });
    assert.match(response.headers.get('content-type'), /^text\/event-stream/);
    const frames = (await response.text()).split('\n\n').filter(Boolean);
    return frames.map((frame) => {
      const [event, data] = frame.split('\n');
      return { event: event.replace('event: ', ''), data: JSON.parse(data.replace('data: ', '')) };
    });
  };
  const first = await ask('最近买了什么');
  assert.deepEqual(
    first.map((frame) => frame.event),
    ['status', 'status', 'fact', 'inference', 'unverified', 'suggestion', 'note_candidate', 'done'],
  );
  const conversationId = first.at(-1).data.conversation_id;
  assert.match(first[2].data.text, /最近买了什么/);
  const second = await ask('还有呢', conversationId);
  assert.equal(second.at(-1).data.conversation_id, conversationId);
  const list = await json(await call('/conversations', { query: demo }));
  assert.deepEqual(
    list.body.items.map((item) => [item.conversation_id, item.last_question]),
    [[conversationId, '还有呢']],
  );
});

// What the answer says of the customer's orders is what the orders tab lists: the latest paid
// order, with its goods and amount, or none.
for (const [name, customerWxId] of [
  ['林晓雨', 'wxid_7lxy2024demo'],
  ['王建国', 'wxid_9wjg1987demo'],
  ['林小宇, who has paid no order yet', 'wxid_5lxy0303demo'],
]) {
  test(`an answer names the latest paid order of ${name} as the orders list it`, async () => {
    const erpCustomerId = server.world.byWxId(customerWxId).erp.detail.customerId;
    const listed = await fetch(
      `${origin}/api/forward/erp/userCenterOrder/order/data?user_token=${token}`,
      {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ erpCustomerId, pageNum: 1, pageSize: 100, tabType: '1' }),
      },
    );
    const paid = (await listed.json()).data.list.find((order) => order.payTime !== undefined);
    const question = { ...demo, customer_wx_id: customerWxId, message: '最近买了什么' };
    const response = await call('/ask', { body: question });
    const fact = (await response.text())
      .split('\n\n')
      .find((frame) => frame.startsWith('event: fact'))
      .split('\n')[1]
      .replace('data: ', '');
    const { text } = JSON.parse(fact);
    if (!paid) {
      assert.doesNotMatch(text, /¥/);
      return;
    }
    const detail = await fetch(
      `${origin}/api/forward/erp/userCenterOrder/order/info?user_token=${token}&orderId=${paid.id}`,
    );
    const [goods] = (await detail.json()).data.childOrderInfoList[0].productInfoVoList;
    assert.ok(text.includes(`¥${paid.totalMoney}`) && text.includes(goods.productName), text);
  });
}

test("an answer's proposed note is kept as a candidate that can be confirmed", async () => {
  const response = await call('/ask', { body: { ...demo, message: '有什么偏好' } });
  const frames = (await response.text()).split('\n\n').filter(Boolean);
  const proposed = frames.find((frame) => frame.startsWith('event: note_candidate'));
  const { candidate } = JSON.parse(proposed.split('\n')[1].replace('data: ', ''));
  assert.ok((await brief()).body.notes.candidates.some((note) => note.id === candidate.id));
  const path = `/notes/${encodeURIComponent(candidate.id)}/confirm`;
  const confirmed = await json(await call(path, { body: demo }));
  assert.deepEqual([confirmed.status, confirmed.body.note.state], [200, 'confirmed']);
  const { notes } = (await brief()).body;
  assert.ok(notes.confirmed.some((note) => note.id === candidate.id));
});
