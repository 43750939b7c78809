// The development backend's purchase agent over loopback, as the page's purchase client drives
// it: the login token in a header, sessions, streamed turns read as server-sent events, the
// confirmation card, submissions and the stored history.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { once } from 'node:events';
import { after, before, describe, test } from 'node:test';
import { createDevBackend } from './dev_backend.mjs';
import { demoCustomerWxId } from './demo_data.mjs';

const base = '/ai-api/v1/purchase/v1';
const model = 'opencode:deepseek-v4.1-flash';
const noAddressCustomer = 'wxid_5lxy0303demo';

let server;
let origin;
let token;

// Each group of tests gets a backend of its own, so an order made in one group is no earlier
// order of the same customer in another.
function ownBackend(settings = { streamPauseMs: 0 }) {
  before(async () => {
    server = createDevBackend({ username: 'demo', password: 'pa55' }, settings);
    server.listen(0, '127.0.0.1');
    await once(server, 'listening');
    origin = `http://127.0.0.1:${server.address().port}`;
    const form = new FormData();
    form.append('username', 'demo');
    form.append('password', createHash('sha256').update('pa55').digest('hex'));
    const login = await fetch(`${origin}/api/login`, { method: 'POST', body: form });
    token = (await login.json()).user.token;
  });
  after(() => {
    server.closeAllConnections();
    server.close();
  });
}

function call(method, path, body, headers = { 'X-User-Token': token }, signal = undefined) {
  const init = { method, headers: { ...headers, 'X-Operator-Id': '10086' }, signal };
  if (body instanceof FormData) init.body = body;
  else if (body !== undefined) {
    init.body = JSON.stringify(body);
    init.headers['Content-Type'] = 'application/json';
  }
  return fetch(`${origin}${base}${path}`, init);
}

async function json(method, path, body) {
  const response = await call(method, path, body);
  return { status: response.status, body: await response.json() };
}

function events(text) {
  return text
    .split('\n\n')
    .filter((frame) => frame.startsWith('data: '))
    .map((frame) => JSON.parse(frame.slice('data: '.length)));
}

async function turn(sessionId, message, extra = {}) {
  const response = await call('POST', `/sessions/${sessionId}/chat`, { message, model, ...extra });
  assert.equal(response.status, 200);
  assert.match(response.headers.get('content-type'), /^text\/event-stream/);
  return events(await response.text());
}

async function newSession(customerWxId = demoCustomerWxId) {
  const body = { customer_wx_id: customerWxId, force_new: true };
  const created = await json('POST', '/sessions', body);
  assert.equal(created.status, 200);
  assert.equal(created.body.created, true);
  return created.body.session_id;
}

const cardOf = (list) =>
  list.find((event) => /order_confirm_card$/.test(event.type))?.payload ?? null;
const answerText = (list) =>
  list.filter((event) => event.type === 'text_chunk').map((event) => event.content).join('');
// The stream's event types with runs of one type collapsed, as the page sees its phases.
const phases = (list) =>
  list.map((event) => event.type).filter((type, index, all) => type !== all[index - 1]);

describe('sessions', () => {
  ownBackend();

  test('every path wants the login token, as a header or as the shell’s cookie', async () => {
    const sessionId = await newSession();
    const requests = [
      ['GET', '/models'],
      ['POST', '/sessions', { customer_wx_id: demoCustomerWxId, force_new: true }],
      ['GET', `/sessions/${sessionId}/state`],
      ['POST', `/sessions/${sessionId}/chat`, { message: '两盒颜料', model }],
    ];
    for (const [method, path, body] of requests) {
      for (const headers of [{}, { 'X-User-Token': 'forged' }]) {
        const response = await call(method, path, body, headers);
        assert.equal(response.status, 401, `${method} ${path}`);
        assert.ok((await response.json()).detail);
      }
    }
    const cookie = { Cookie: `a=b; user_token=${token}` };
    const byCookie = await call('GET', '/models', undefined, cookie);
    assert.equal(byCookie.status, 200);
    const catalogue = await byCookie.json();
    assert.equal(catalogue.default, model);
    assert.ok(catalogue.providers[0].variants.some((variant) => variant.supports_images));
    assert.equal((await json('GET', '/sessions/ps_none/state')).status, 404);
  });

  test('a session needs a known customer with an ERP record', async () => {
    for (const [body, status] of [
      [{ force_new: true }, 400],
      [{ customer_wx_id: 'wxid_nobody', force_new: true }, 404],
      [{ customer_wx_id: 'wxid_3css0915demo', force_new: true }, 422],
      [{ customer_wx_id: demoCustomerWxId, customer_erp_id: 1, force_new: true }, 400],
    ]) {
      const created = await json('POST', '/sessions', body);
      assert.equal(created.status, status, JSON.stringify(body));
      assert.ok(created.body.detail);
    }
    const first = await newSession();
    const again = await json('POST', '/sessions', { customer_wx_id: demoCustomerWxId });
    assert.deepEqual(again.body, { session_id: first, created: false });
  });
});

describe('a purchase turn', () => {
  ownBackend();
  let sessionId;
  let stream;
  before(async () => {
    sessionId = await newSession();
    stream = await turn(sessionId, '客户要两盒 24 色颜料，一支勾线笔，水彩纸 3 包');
  });

  test('streams heartbeat, seed, thinking, tool steps, the card, the answer and done', () => {
    assert.deepEqual(phases(stream), [
      'heartbeat',
      'system_seed',
      'thinking_chunk',
      'progress_chunk',
      'tool_start',
      'tool_result',
      'text_chunk',
      'tool_start',
      'tool_result',
      'tool_start',
      'order_confirm_card',
      'tool_result',
      'text_chunk',
      'done',
    ]);
    const steps = stream.filter((event) => event.type.startsWith('tool_'));
    assert.deepEqual(
      steps.map((event) => `${event.type}:${event.tool_name}`),
      ['open', 'update', 'preview'].flatMap((tool) => [
        `tool_start:${tool}_purchase_form`,
        `tool_result:${tool}_purchase_form`,
      ]),
    );
    for (const step of steps) {
      assert.equal(step.message_type, step.type === 'tool_start' ? 'tool_call' : 'tool_result');
    }
    assert.equal(stream.filter((event) => event.final).length, 1, 'the thinking ends once');
  });

  test('prices the card by category groups that add up to the locked total', () => {
    const card = cardOf(stream);
    const preview = card.preview_result;
    const groups = preview.orderChildList;
    assert.deepEqual(
      groups.map((group) => group.productCategoryName),
      ['颜料', '画笔', '纸品'],
    );
    assert.ok(groups.every((group) => Array.isArray(group.activityList)));
    const sum = (key) => groups.reduce((total, group) => total + group[key], 0);
    assert.equal(preview.goodsMoney, sum('totalBeforeMoney'));
    assert.equal(preview.discountMoney, sum('discountMoney'));
    assert.equal(card.total_money_fen, sum('totalMoney') + preview.postageMoney);
    assert.equal(card.total_money_fen, preview.totalMoney);
    assert.equal(card.missing_address, false);
    assert.ok(card.address_display);
    assert.deepEqual(card.pending_substeps, []);
  });

  test('the history replays the turn; a poll brings only what came later', async () => {
    const { messages } = (await json('GET', `/sessions/${sessionId}/messages`)).body;
    const seqs = messages.map((message) => message.seq);
    assert.deepEqual(seqs, [...seqs].sort((a, b) => a - b));
    assert.equal(new Set(seqs).size, seqs.length);
    const kinds = messages.map((message) => `${message.role}:${message.message_type}`);
    assert.ok(kinds.indexOf('user:text') < kinds.indexOf('assistant:tool_result'));
    const answer = messages.filter((message) => message.message_type === 'text').at(-1);
    assert.equal(answer.role, 'assistant');
    assert.equal(answer.content.text, answerText(stream));
    const tools = messages.filter((message) => message.message_type === 'tool_result');
    assert.deepEqual(
      tools.map((message) => message.tool_name),
      ['open_purchase_form', 'update_purchase_form', 'preview_purchase_form'],
    );

    const watermark = seqs.at(-1);
    const second = await turn(sessionId, '再加一个调色盘');
    assert.equal(second.some((event) => event.type === 'system_seed'), false);
    const later = (await json('GET', `/sessions/${sessionId}/messages?since_seq=${watermark}`))
      .body.messages;
    assert.ok(later.length > 0 && later.every((message) => message.seq > watermark));
    assert.equal(later[0].content.text, '再加一个调色盘');
    assert.equal(later.at(-1).content.text, answerText(second));
    const names = cardOf(second).order_items.flatMap((group) => group.products);
    assert.ok(names.some((product) => product.product_name === '实木调色盘'));
    assert.ok(names.some((product) => product.product_name === '水彩颜料 24 色套装'));
  });
});

describe('submission', () => {
  ownBackend();

  test('one order per confirmation, a numeric order id, a guard on the next order', async () => {
    const sessionId = await newSession();
    const card = cardOf(await turn(sessionId, '两盒 24 色颜料'));
    const submit = (id, fen) =>
      json('POST', `/sessions/${id}/tools/submit_purchase_form`, {
        confirmed_total_money_fen: fen,
      });

    const wrong = await submit(sessionId, card.total_money_fen + 100);
    assert.equal(wrong.body.success, false);
    assert.equal(wrong.body.error_code, 'amount_mismatch');
    assert.ok(wrong.body.recovery_hint);

    const created = await submit(sessionId, card.total_money_fen);
    assert.equal(created.status, 200);
    assert.equal(created.body.success, true);
    const order = created.body.data;
    assert.equal(typeof order.order_id, 'number');
    assert.match(order.order_no, /^DG\d+$/);
    assert.equal(order.pay_money, String(card.total_money_fen));

    const again = await submit(sessionId, card.total_money_fen);
    assert.equal(again.status, 409);
    assert.ok(again.body.detail);
    const state = (await json('GET', `/sessions/${sessionId}/state`)).body;
    assert.equal(state.draft_status, 'submitted');
    const refused = await turn(sessionId, '再加一盒');
    assert.deepEqual(phases(refused), ['heartbeat', 'error']);
    assert.match(refused[1].message, /draft_status_submitted/);

    const next = await newSession();
    const guarded = await turn(next, '再来两盒颜料');
    const duplicate = guarded.find((event) => event.type === 'duplicate_order_confirm_card');
    assert.equal(duplicate?.payload.existing_order_no, order.order_no);
    assert.equal(duplicate.payload.duplicate_order_guard, undefined, 'the card is its own guard');
    const nextCard = duplicate.payload;
    assert.equal((await submit(next, nextCard.total_money_fen)).body.error_code, 'duplicate_order');
    const createNew = `确认另开新单：已知悉 24 小时内已有待审核订单 ${order.order_no}`;
    const resolved = cardOf(await turn(next, createNew));
    assert.equal(resolved.duplicate_order_guard.resolved, true);
    assert.equal((await submit(next, resolved.total_money_fen)).body.success, true);

    const third = await newSession();
    const thirdCard = cardOf(await turn(third, '两盒颜料'));
    const modify = await turn(third, `修改原单 ${order.order_no}：请将备注写入原单`);
    const update = modify.find((event) => event.type === 'state_update');
    assert.equal(update.payload.draft_status, 'cancelled');
    assert.equal(update.payload.order_confirm_card, undefined);
    assert.equal((await submit(third, thirdCard.total_money_fen)).status, 409);
  });

});

describe('paying from the prepay balance', () => {
  ownBackend();

  test('a prepay shortfall asks for a manual payment of the difference', async () => {
    const sessionId = await newSession();
    const saved = await json('POST', `/sessions/${sessionId}/setup`, {
      order_type: 700,
      pay_type: 4,
      address_id: 9001,
      address_display: '福州 五四路 128 号',
    });
    assert.equal(saved.status, 200);
    assert.equal(saved.body.pay_type, 4);
    const card = cardOf(await turn(sessionId, '两个画架'));
    assert.equal(card.address_display, '福州 五四路 128 号');
    const check = card.preview_result._prepay_balance_check;
    assert.equal(check.shortfall_fen, card.total_money_fen - check.balance_fen);
    const order = (
      await json('POST', `/sessions/${sessionId}/tools/submit_purchase_form`, {
        confirmed_total_money_fen: card.total_money_fen,
      })
    ).body.data;
    assert.equal(order.next_action, 'manual_payment_required');
    assert.equal(order.transfer_pay_fen, check.shortfall_fen);

    const ended = await json('DELETE', `/sessions/${sessionId}`);
    assert.equal(ended.body.session_status, 'closed');
    const setup = { order_type: 700, pay_type: 5 };
    const late = await json('POST', `/sessions/${sessionId}/setup`, setup);
    assert.equal(late.status, 409);
  });

});

describe('an exchange', () => {
  ownBackend();

  test('is confirmed step by step before it can be submitted', async () => {
    const sessionId = await newSession();
    const card = cardOf(await turn(sessionId, '客户要换货，换成固体水彩便携盒'));
    assert.deepEqual(
      card.pending_substeps.map((step) => step.kind),
      ['temp_change_mapping', 'final_submit'],
    );
    assert.equal(card.current_substep_index, 0);
    assert.ok(card.temp_change_consume_list.length > 0);
    const prediction = card.preview_result.tempChangeAuditPrediction;
    assert.equal(
      prediction.settlement_fen,
      Math.max(prediction.after_money_fen - prediction.before_money_fen, 0),
    );
    const submit = () =>
      json('POST', `/sessions/${sessionId}/tools/submit_purchase_form`, {
        confirmed_total_money_fen: prediction.settlement_fen,
        confirmed_remarks: '换货：调色盘换便携盒',
      });
    assert.equal((await submit()).status, 400);

    const advance = (substepId) =>
      json('POST', `/sessions/${sessionId}/confirm_substep_advance`, {
        substep_id: substepId,
        substep_kind: 'temp_change_mapping',
        selected_value: true,
      });
    assert.equal((await advance('final_submit-1')).status, 409);
    const advanced = await advance(card.pending_substeps[0].substep_id);
    assert.equal(advanced.body.current_substep_index, 1);
    assert.equal(advanced.body.order_confirm_card.current_substep_index, 1);

    const withoutRemark = await json('POST', `/sessions/${sessionId}/tools/submit_purchase_form`, {
      confirmed_total_money_fen: prediction.settlement_fen,
    });
    assert.equal(withoutRemark.body.success, false);
    assert.ok(withoutRemark.body.recovery_hint);
    const relay = await turn(sessionId, '【系统事件】提交被拦截', { source: 'system_relay' });
    assert.equal(cardOf(relay), null, 'the agent asks before it makes a new card');
    const { messages } = (await json('GET', `/sessions/${sessionId}/messages`)).body;
    const relayed = messages.find((message) => message.content.source === 'system_relay');
    assert.equal(relayed.role, 'user');
    const remarked = cardOf(await turn(sessionId, '客户说调色盘有裂纹，换成便携盒'));
    assert.equal(remarked.remarks, '客户说调色盘有裂纹，换成便携盒');
    assert.equal(remarked.current_substep_index, 1);
    const order = await submit();
    assert.equal(order.body.success, true);
    assert.equal(order.body.data.need_audit, true);
  });
});

describe('a prepay recharge', () => {
  ownBackend();

  const png = (name) =>
    new File([Buffer.from('89504e470d0a1a0a', 'hex')], name, { type: 'image/png' });

  test('asks for transfer screenshots, then shows the recharge card and submits it', async () => {
    const sessionId = await newSession();
    const asked = await turn(sessionId, '客户要充值预存款 500 元');
    const request = asked.find((event) => event.type === 'image_request_card');
    const uploadPath = request.payload.upload_path;
    assert.match(uploadPath, /^\/v1\/purchase\/v1\/sessions\/[^/.]+\/prepay-screenshots$/);
    assert.equal(cardOf(asked), null);

    const refusedForm = new FormData();
    refusedForm.append('images', new File(['x'], 'a.txt', { type: 'text/plain' }));
    const refused = await call('POST', `/sessions/${sessionId}/prepay-screenshots`, refusedForm);
    assert.equal(refused.status, 400);

    const form = new FormData();
    form.append('images', png('转账.png'));
    const upload = await fetch(`${origin}/ai-api${uploadPath}`, {
      method: 'POST',
      headers: { 'X-User-Token': token },
      body: form,
    });
    const { uploaded } = await upload.json();
    assert.equal(uploaded.length, 1);

    const shown = await turn(sessionId, '转账截图已上传 1 张，请继续');
    const card = cardOf(shown);
    assert.equal(card.flow, 'prepay_recharge');
    assert.equal(card.prepay_recharge.money_fen, 50000);
    assert.deepEqual(card.prepay_recharge.attach_urls, [uploaded[0].url]);
    const headers = { 'X-User-Token': token };
    const picture = await fetch(`${origin}${uploaded[0].url}`, { headers });
    assert.equal(picture.headers.get('content-type'), 'image/png');

    const wrongTool = await json('POST', `/sessions/${sessionId}/tools/submit_purchase_form`, {
      confirmed_total_money_fen: 50000,
    });
    assert.equal(wrongTool.status, 400);
    const submitted = await json('POST', `/sessions/${sessionId}/tools/submit_prepay_recharge`, {
      confirmed_money_fen: 50000,
    });
    assert.equal(submitted.body.success, true);
    assert.equal(submitted.body.data.total_money_fen, 50000);
  });

  test('an image turn takes one to three accepted pictures on an image model', async () => {
    const sessionId = await newSession();
    const form = (files, chosen = model) => {
      const body = new FormData();
      for (const file of files) body.append('images', file);
      body.append('message', '要这个');
      body.append('model', chosen);
      return body;
    };
    for (const body of [
      form([]),
      form([1, 2, 3, 4].map((n) => png(`${n}.png`))),
      form([new File(['x'], 'a.txt', { type: 'text/plain' })]),
      form([png('a.png')], 'opencode:qwen3-coder-lite'),
    ]) {
      const response = await call('POST', `/sessions/${sessionId}/image-chat`, body);
      assert.equal(response.status, 400);
      assert.ok((await response.json()).detail);
    }
    const picture = form([png('画架.png')]);
    const response = await call('POST', `/sessions/${sessionId}/image-chat`, picture);
    const card = cardOf(events(await response.text()));
    assert.ok(card.order_items[0].products.some((product) => product.product_name === '折叠画架'));
    const { messages } = (await json('GET', `/sessions/${sessionId}/messages`)).body;
    const image = messages.find((message) => message.message_type === 'image');
    assert.equal(image.content.filename, '画架.png');
    assert.ok(image.content.recognition_result.includes('折叠画架'));
  });
});

describe('an unclear ask', () => {
  ownBackend();

  test('gets an option question that the history keeps until answered', async () => {
    const sessionId = await newSession(noAddressCustomer);
    const asked = await turn(sessionId, '帮她下个单');
    const options = asked.find((event) => event.type === 'kefu_options_card');
    assert.equal(options.payload.kind, 'kefu_options');
    assert.ok(options.payload.options.length > 1);
    const { messages } = (await json('GET', `/sessions/${sessionId}/messages`)).body;
    const ask = messages.find((message) => message.message_type === 'tool_call');
    assert.equal(ask.tool_name, 'ask_kefu_options');
    assert.deepEqual(ask.content.args.options, options.payload.options);

    const card = cardOf(await turn(sessionId, options.payload.options[1]));
    assert.equal(card.missing_address, true, 'this customer has no address yet');
    const refused = await json('POST', `/sessions/${sessionId}/tools/submit_purchase_form`, {
      confirmed_total_money_fen: card.total_money_fen,
    });
    assert.equal(refused.body.error_code, 'address_missing');
  });
});

describe('the set-up look-ups', () => {
  ownBackend();

  const lookUp = async (path, query) => {
    const search = new URLSearchParams({ ...query, user_token: token });
    const response = await fetch(`${origin}/api${path}?${search}`);
    assert.equal(response.status, 200, path);
    return (await response.json()).data;
  };

  test('give the order page and the addresses that a saved set-up then uses', async () => {
    const page = await lookUp('/forward/erp/serviceWorkbench/createOrderPageInfo', {
      wxid: 'wxid_dev',
    });
    assert.ok(page.orderTypeVOList.some((row) => row.type === 700));
    assert.ok(page.payTypeVOList.some((row) => row.payType === 5 && row.selected));
    const customer = await lookUp('/forward/erp/serviceWorkbench/queryCustomerById', {
      customerId: 100238,
      wxid: 'wxid_dev',
    });
    const used = customer.addressVOList.filter((row) => row.lastUsed === 1);
    assert.equal(used.length, 1);
    assert.ok(customer.addressVOList.every((row) => row.id > 0 && row.address));
    const nobody = await lookUp('/forward/erp/serviceWorkbench/queryCustomerById', {
      customerId: 100902,
    });
    assert.deepEqual(nobody.addressVOList, []);
    const temp = await lookUp('/mall-admin/serviceWorkbench/tempSaveOrder', { customerId: 100238 });
    assert.ok(temp[0].orderId > 0 && temp[0].orderNo);

    const other = customer.addressVOList.find((row) => row.lastUsed !== 1);
    const sessionId = await newSession();
    const saved = await json('POST', `/sessions/${sessionId}/setup`, {
      order_type: 700,
      pay_type: 5,
      address_id: other.id,
      address_display: other.address,
    });
    assert.equal(saved.body.address_id, other.id);
    assert.equal(saved.body.order_confirm_card, undefined, 'no card before the agent made one');
    const card = cardOf(await turn(sessionId, '一盒留白液'));
    assert.equal(card.address_id, other.id);
    assert.equal(card.address_display, other.address);
  });
});

describe('a turn the page leaves', () => {
  // Slow enough that a turn is never through by itself while the test looks.
  ownBackend({ streamPauseMs: 600_000 });

  async function leave(sessionId, message) {
    const controller = new AbortController();
    const body = { message, model };
    const headers = { 'X-User-Token': token };
    const path = `/sessions/${sessionId}/chat`;
    const response = await call('POST', path, body, headers, controller.signal);
    const reader = response.body.getReader();
    const { value } = await reader.read();
    controller.abort();
    return events(new TextDecoder().decode(value));
  }
  const history = async (sessionId) =>
    (await json('GET', `/sessions/${sessionId}/messages`)).body.messages;

  test('goes on in the history, and the next turn finishes it first', async () => {
    const sessionId = await newSession();
    assert.equal((await leave(sessionId, '两盒 24 色颜料'))[0].type, 'heartbeat');
    const started = await history(sessionId);
    assert.ok(started.some((message) => message.content.text === '两盒 24 色颜料'));
    assert.equal(started.some((message) => message.role === 'assistant'), false);

    await leave(sessionId, '再加一个调色盘');
    const texts = (await history(sessionId))
      .filter((message) => message.message_type === 'text')
      .map((message) => `${message.role}:${message.content.text.slice(0, 7)}`);
    assert.deepEqual(texts, ['user:两盒 24 色', 'assistant:好的，为林晓雨', 'user:再加一个调色盘']);
    const state = (await json('GET', `/sessions/${sessionId}/state`)).body;
    assert.equal(state.draft_status, 'pending_confirm');
    assert.ok(state.order_confirm_card);
  });
});

describe('a replenishment draft', () => {
  ownBackend();

  test('copies the products still sold and names its source order in the result', async () => {
    const sessionId = await newSession();
    const copy = (body) =>
      json('POST', `/sessions/${sessionId}/tools/copy_order_as_replenish`, body);
    const unknown = await copy({ target_order_type: 700, source_order_no: 'DD000' });
    assert.equal(unknown.body.success, false);
    assert.ok(unknown.body.erp_msg);

    const source = 'DD20261208000';
    const copied = await copy({ target_order_type: 18, source_order_no: source });
    assert.equal(copied.body.success, true);
    assert.deepEqual(copied.body.data.replenish.unavailable_products, ['定制帆布收纳袋']);
    const state = (await json('GET', `/sessions/${sessionId}/state`)).body;
    const card = state.order_confirm_card;
    assert.equal(card.order_type, 18);
    const submitted = await json('POST', `/sessions/${sessionId}/tools/submit_purchase_form`, {
      confirmed_total_money_fen: card.total_money_fen,
    });
    assert.equal(submitted.body.data.replenish_source_order_no, source);
    assert.equal(submitted.body.data.need_audit, true);
  });
});

describe('a submission the ERP is slow to take', () => {
  ownBackend({ streamPauseMs: 0, submitPauseMs: 300 });

  test('makes the order the card showed when sent, whatever is saved meanwhile', async () => {
    const sessionId = await newSession();
    const copied = await json('POST', `/sessions/${sessionId}/tools/copy_order_as_replenish`, {
      target_order_type: 3,
      source_order_no: 'DD20261208000',
    });
    assert.equal(copied.body.success, true);
    const card = (await json('GET', `/sessions/${sessionId}/state`)).body.order_confirm_card;
    assert.equal(card.order_type, 3);
    const submitting = json('POST', `/sessions/${sessionId}/tools/submit_purchase_form`, {
      confirmed_total_money_fen: card.total_money_fen,
    });
    await new Promise((resolve) => setTimeout(resolve, 50));
    const saved = await json('POST', `/sessions/${sessionId}/setup`, {
      order_type: 700,
      pay_type: 4,
      address_id: card.address_id,
      address_display: 'another address',
    });
    assert.equal(saved.status, 200);
    const made = (await submitting).body;
    assert.equal(made.success, true);
    assert.equal(made.data.order_type, 3);
    assert.equal(made.data.pay_type, card.pay_type);
  });
});

describe('the agent’s own choices', () => {
  ownBackend();

  const select = (sessionId, candidateId) =>
    json('POST', `/sessions/${sessionId}/repurchase_candidate_select`, {
      candidate_id: candidateId,
    });

  test('a repurchase ask offers earlier orders, and a choice readies the session’s draft', async () => {
    const sessionId = await newSession();
    const offered = await turn(sessionId, '老样子，再来一单');
    const card = offered.find((event) => event.type === 'repurchase_candidate_card')?.payload;
    assert.equal(card.session_id, sessionId);
    assert.ok(card.candidates.length >= 2);
    for (const candidate of card.candidates) {
      assert.match(candidate.candidate_id, /\S/);
      assert.ok(candidate.items.length > 0);
    }
    // Each offered order is dated, the newest first, orders not paid yet included.
    const times = card.candidates.map((candidate) => candidate.created_at);
    assert.ok(times.every((time) => Number.isFinite(time) && time > 0), JSON.stringify(times));
    assert.deepEqual(times, [...times].sort((a, b) => b - a));
    assert.equal(cardOf(offered), null, 'no order before the operator chooses');

    assert.equal((await select(sessionId, 'no-such-order')).status, 400);
    const chosen = await select(sessionId, card.candidates[1].candidate_id);
    assert.equal(chosen.status, 200);
    const drafts = await fetch(`${origin}/ai-api/v1/purchase/pregen/drafts?status=generated`, {
      headers: { 'X-User-Token': token },
    });
    const ready = (await drafts.json()).drafts.filter((draft) => draft.session_id === sessionId);
    assert.deepEqual(
      ready.map((draft) => draft.status),
      ['generated'],
    );
    const state = (await json('GET', `/sessions/${sessionId}/state`)).body;
    assert.ok(state.order_confirm_card.order_items.length > 0);
    assert.equal((await select(sessionId, card.candidates[0].candidate_id)).status, 409);
  });

  test('a newer message voids the offered candidates', async () => {
    const sessionId = await newSession();
    const offered = await turn(sessionId, '复购上次那单');
    const card = offered.find((event) => event.type === 'repurchase_candidate_card').payload;
    await turn(sessionId, '等一下');
    assert.equal((await select(sessionId, card.candidates[0].candidate_id)).status, 409);
  });

  test('the operator’s go-ahead has the agent submit the order within the stream', async () => {
    const sessionId = await newSession();
    cardOf(await turn(sessionId, '两盒 24 色颜料'));
    const submitted = await turn(sessionId, '直接提交');
    const result = submitted.find(
      (event) => event.type === 'tool_result' && event.tool_name === 'submit_purchase_form',
    );
    assert.equal(result.success, true);
    assert.match(result.data.order_no, /^DG\d+$/);
    assert.equal(typeof result.data.order_id, 'number');
    assert.equal(submitted.at(-1).type, 'done');
    const state = (await json('GET', `/sessions/${sessionId}/state`)).body;
    assert.equal(state.draft_status, 'submitted');
    const history = (await json('GET', `/sessions/${sessionId}/messages`)).body.messages;
    const stored = history.filter((message) => message.tool_name === 'submit_purchase_form');
    assert.equal(stored.length, 1);
    // The history keeps the order's result, for a page that missed the stream's.
    assert.equal(stored[0].content.result.order_no, result.data.order_no);
  });
});

describe('the drafts made before the operator looks', () => {
  ownBackend();

  test('each ready draft of the demo customer opens a session with its talk and its order', async () => {
    const drafts = await fetch(`${origin}/ai-api/v1/purchase/pregen/drafts?status=generated`, {
      headers: { 'X-User-Token': token },
    });
    const listed = (await drafts.json()).drafts
      .filter((draft) => draft.customer_wx_id === demoCustomerWxId)
      .map((draft) => draft.session_id);
    // The banner's pre-generated draft, and the one the development collector reports when the
    // operator generates from the recent chat.
    for (const sessionId of [...listed, 'clientgen-session-1001']) {
      const state = await json('GET', `/sessions/${sessionId}/state`);
      assert.equal(state.status, 200, sessionId);
      assert.equal(state.body.customer_wx_id, demoCustomerWxId);
      assert.equal(state.body.draft_status, 'pending_confirm');
      assert.ok(state.body.order_confirm_card.order_items.length > 0, sessionId);
      const history = (await json('GET', `/sessions/${sessionId}/messages`)).body.messages;
      assert.deepEqual(
        [...new Set(history.map((message) => message.role))].sort(),
        ['assistant', 'system', 'user'],
        sessionId,
      );
    }
    assert.deepEqual(listed, ['pregen-session-1001']);
  });

  test('starting a purchase still makes a session of its own', async () => {
    const created = await json('POST', '/sessions', { customer_wx_id: demoCustomerWxId });
    assert.equal(created.body.created, true);
    assert.doesNotMatch(created.body.session_id, /^(pregen|clientgen)-/);
  });
});
