// The follow-up, audit, metrics and pre-generation paths of the development backend, over
// loopback as the shell's proxy calls them.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { createDevBackend } from './dev_backend.mjs';

const token = 'follow-test-token';
let server;
let origin;
before(async () => {
  server = createDevBackend({ username: 'demo', password: 'pw', serviceWxId: 'wxid_kefu01demo' });
  server.world.tokens.add(token);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
});
after(async () => {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
});

const follow = '/api/forward/erp/serviceWorkbench';
async function api(path, body, userToken = token) {
  const response = await fetch(`${origin}${path}?user_token=${userToken}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}
async function ai(path, { method = 'POST', body, userToken = token } = {}) {
  const response = await fetch(`${origin}${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', 'X-User-Token': userToken },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}
const kindsOf = (list) => list.map((row) => `${row.kind}:${row.order_no}`);

describe('follow-ups', () => {
  test('every path wants the login token', async () => {
    assert.equal((await api(`${follow}/followup/v1/list`, {}, 'nope')).status, 401);
    assert.equal(
      (await ai('/ai-api/v1/purchase/pregen/drafts', { method: 'GET', userToken: 'x' })).status,
      401,
    );
  });

  test('each service account sees the follow-ups of its own customers', async () => {
    const list = async (wxid) =>
      (await api(`${follow}/followup/v1/list`, { wxid })).body.data.list.length;
    assert.ok((await list('wxid_kefu01demo')) > 0);
    assert.equal(await list('wxid_kefu02demo'), 0);
  });

  test('a mark settles its item, and a supplement mark adds one until removed', async () => {
    const list = async () =>
      (await api(`${follow}/followup/v1/list`, { wxid: 'wxid_kefu01demo' })).body.data.list;
    const before = await list();
    assert.ok(kindsOf(before).includes('rejected:DG202612130017'));
    assert.equal(before.find((row) => row.payment_overdue)?.label, '超时未付提醒');
    const mark = (markType, action) =>
      api(`${follow}/followup/v1/mark`, {
        wxid: 'x',
        bizType: 1,
        bizKey: 'DG202612130017',
        markType,
        action,
      });
    assert.equal((await mark(5, 'add')).body.data, true);
    assert.ok(!kindsOf(await list()).includes('rejected:DG202612130017'));
    await mark(2, 'add');
    assert.ok(kindsOf(await list()).includes('supplement_todo:DG202612130017'));
    await mark(2, 'remove');
    assert.ok(!kindsOf(await list()).includes('supplement_todo:DG202612130017'));
    assert.equal(
      (await api(`${follow}/followup/v1/mark`, { markType: 0, bizKey: 'a' })).body.data,
      false,
    );
  });

  test('a rename item goes by its mall serial number, and only that mark settles it', async () => {
    const renames = async () =>
      (await api(`${follow}/followup/v1/list`, { wxid: 'wxid_kefu01demo' })).body.data.list
        .filter((row) => row.kind === 'rename_todo')
        .map((row) => [row.biz_type, row.biz_key, row.order_no]);
    assert.deepEqual(await renames(), [[2, 'XS0088', 'DG202612120088']]);
    const mark = (bizType, bizKey) =>
      api(`${follow}/followup/v1/mark`, { wxid: 'x', bizType, bizKey, markType: 3 });
    await mark(1, 'DG202612120088');
    assert.equal((await renames()).length, 1);
    await mark(2, 'XS0088');
    assert.deepEqual(await renames(), []);
  });

  test('the audit list pages by cursor and answers asked order numbers', async () => {
    const first = (await api(`${follow}/audit/v1/list`, { wxid: 'wxid_kefu01demo' })).body.data;
    assert.ok(first.list.length > 0);
    assert.equal(first.next_cursor, 'audit-cursor-1');
    const next = (await api(`${follow}/audit/v1/list`, { cursor: first.next_cursor })).body.data;
    assert.deepEqual(next.list, []);
    const asked = (
      await api(`${follow}/audit/v1/list`, { kinds: 'order', bizNos: 'DG202612130025' })
    ).body.data;
    assert.deepEqual(
      asked.list.map((row) => [row.biz_no, row.audit_status]),
      [['DG202612130025', 4]],
    );
  });
});

describe('purchase backend paths', () => {
  test('metrics: acknowledged events, refused ones named in a 207', async () => {
    const good = { event_id: 'e1', action_type: 'first_reply' };
    assert.equal(
      (await ai('/ai-api/v1/metric/workbench-events', { body: { events: [good] } })).status,
      200,
    );
    const mixed = await ai('/ai-api/v1/metric/workbench-events', {
      body: { events: [good, { event_id: 'e2' }] },
    });
    assert.equal(mixed.status, 207);
    assert.deepEqual(
      mixed.body.errors.map((error) => error.event_id),
      ['e2'],
    );
    assert.equal((await ai('/ai-api/v1/metric/workbench-events', { body: {} })).status, 422);
  });

  test('pre-generated drafts: list, ignore once, manual for a synced customer only', async () => {
    const drafts = async () =>
      (await ai('/ai-api/v1/purchase/pregen/drafts?status=generated', { method: 'GET' })).body;
    const listed = await drafts();
    assert.equal(listed.enabled, true);
    const id = listed.drafts[0].registry_id;
    assert.equal((await ai(`/ai-api/v1/purchase/pregen/drafts/${id}/ignore`)).status, 200);
    assert.equal((await ai(`/ai-api/v1/purchase/pregen/drafts/${id}/ignore`)).status, 404);
    assert.ok(!(await drafts()).drafts.some((draft) => draft.registry_id === id));
    const manual = await ai('/ai-api/v1/purchase/pregen/manual', {
      body: { customer_wx_id: 'wxid_7lxy2024demo' },
    });
    assert.equal(manual.body.status, 'generated');
    assert.ok(
      (await drafts()).drafts.some((draft) => draft.registry_id === manual.body.registry_id),
    );
    assert.equal(
      (await ai('/ai-api/v1/purchase/pregen/manual', { body: { customer_wx_id: 'nobody' } }))
        .status,
      400,
    );
  });
});
