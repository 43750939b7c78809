// The development backend as scripts/run starts it, driven over loopback as the shell's proxy
// drives it: the login form, the token in the query, the page's paths and answer shapes.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { once } from 'node:events';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { demoCustomerWxId } from './demo_data.mjs';

const script = path.join(path.dirname(fileURLToPath(import.meta.url)), 'dev_backend.mjs');
const account = { username: 'demo', password: 'pa55-word' };
const digest = (text) => createHash('sha256').update(text).digest('hex');

// The backend with what it has written on its standard output so far.
async function start(args) {
  const child = spawn(process.execPath, [script, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  const backend = { child, output: '' };
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => (backend.output += chunk));
  const listening = /dev-backend on (http:\/\/127\.0\.0\.1:(\d+))/;
  while (!listening.test(backend.output)) {
    const [event] = await Promise.race([once(child.stdout, 'data'), once(child, 'exit')]);
    if (typeof event !== 'string') throw new Error(`no listening line: ${backend.output}`);
  }
  backend.origin = listening.exec(backend.output)[1];
  return backend;
}

let backend;
let token;
before(async () => {
  backend = await start([
    ...['--username', account.username, '--password', account.password],
    ...['--stream-pause-ms', '0'],
  ]);
});
after(() => backend.child.kill('SIGTERM'));

const call = (pathAndQuery, init) => fetch(backend.origin + pathAndQuery, init);
async function api(apiPath, params = {}, init = {}) {
  const query = new URLSearchParams({ ...params, user_token: token });
  const response = await call(`${apiPath}?${query}`, init);
  assert.equal(response.status, 200, apiPath);
  return response.json();
}
const postJson = (body) => ({
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify(body),
});

function loginForm(username, password) {
  const form = new FormData();
  form.append('username', username);
  form.append('password', digest(password));
  return { method: 'POST', body: form };
}

describe('login', () => {
  for (const [name, username, password] of [
    ['wrong password', account.username, 'nope'],
    ['wrong user', 'someone', account.password],
    ['empty form', '', ''],
  ]) {
    test(`refuses ${name} without a user record`, async () => {
      const answer = await (await call('/api/login', loginForm(username, password))).json();
      assert.equal(answer.user ?? null, null);
    });
  }

  test('the demo account gets a fresh token each login, as form or url-encoded', async () => {
    const form = loginForm(account.username, account.password);
    const first = await (await call('/api/login', form)).json();
    const second = await (
      await call('/api/login', {
        method: 'POST',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body: new URLSearchParams({
          username: account.username,
          password: digest(account.password),
        }),
      })
    ).json();
    assert.equal(first.user.username, account.username);
    for (const key of ['user_uid', 'nickname', 'isChangPwd', 'uid']) {
      assert.ok(key in first.user, key);
    }
    assert.match(first.user.token, /^[0-9a-f]{48}$/);
    assert.notEqual(second.user.token, first.user.token);
    token = first.user.token;
  });
});

const desk = '/api/forward/amber-desk';
const erp = '/api/forward/erp';
const wxUin = '3087416520';

async function findCustomer(keyword) {
  return (await api(`${desk}/conversation/search`, { wx_uin: wxUin, searchValue: keyword })).data;
}

describe('with the login token', () => {
  before(async () => {
    const answer = await call('/api/login', loginForm(account.username, account.password));
    token ??= (await answer.json()).user.token;
  });

  test('paths refuse a missing or unknown token with 401 用户未登录; unknown paths 404', async () => {
    const refused = [
      ['/api/manager/workbench/getSellerWxNumbers', {}],
      [`${desk}/conversation/search?searchValue=x`, {}],
      [`${erp}/userCenter/info`, {}],
      ['/api/trajectory/work/add', postJson({})],
    ];
    for (const [apiPath, init] of refused) {
      const joiner = apiPath.includes('?') ? '&' : '?';
      for (const target of [apiPath, `${apiPath}${joiner}user_token=forged`]) {
        const response = await call(target, init);
        assert.equal(response.status, 401, target);
        assert.equal((await response.json()).message, '用户未登录');
      }
    }
    const unknown = await call(`${erp}/nothing?user_token=${token}`);
    assert.equal(unknown.status, 404);
    assert.equal(unknown.headers.get('content-type'), 'application/json; charset=utf-8');
    assert.equal((await call('/api/login')).status, 404, 'the login is a POST');
  });

  test('the bound service account finds the demo customer by wx_id and its profile', async () => {
    const sellers = (await api('/api/manager/workbench/getSellerWxNumbers')).wx_numbers;
    const service = sellers.wx_number_info.find((seller) => seller.wxId === 'wxid_dev');
    assert.equal(service?.wxUin, wxUin);
    assert.ok(service.wxName);

    const rows = await findCustomer(demoCustomerWxId);
    assert.deepEqual(rows.map((row) => row.wx_id), [demoCustomerWxId]);
    const [customer] = rows;
    assert.ok(customer.union_id && customer.remark_name);
    assert.ok(!('erp' in customer));
    assert.equal((await findCustomer('林')).length, 2);
    const otherAccount = await api(`${desk}/conversation/search`, {
      wx_uin: '1',
      searchValue: demoCustomerWxId,
    });
    assert.deepEqual(otherAccount.data, []);

    const union = customer.union_id;
    const wxId = customer.wx_id;
    const detail = (await api(`${erp}/userCenter/info`, { cusUnionId: union, wxid: 'wxid_dev' }))
      .data;
    assert.ok(detail.customerId && detail.name && detail.mobile);
    const id = detail.customerId;
    const data = async (apiPath, query) => (await api(apiPath, query)).data;
    const coupon = '/api/forward/quillnook/activity/coupon/v1/selectCouponStatusDataByUnionId';
    const quillNook = '/api/forward/quillnook/customer/front/auth/v1/getCustomerRelevantInfo';
    const profile = {
      money: await data(`${erp}/userCenterOrder/money/data`, { erpCustomerId: id }),
      intimacy: await data(`${desk}/customer/getPoint`, {
        kefuWxId: 'wxid_dev',
        customerUnionid: union,
      }),
      points: (await api('/api/forward/pointwell/v1/pointsAccount', { union_id: union })).account,
      coupon: (await api(coupon, { unionId: union })).result,
      balance: await data(`${erp}/serviceWorkbench/balanceAndPoints`, { id }),
      addresses: await data(`${erp}/userCenter/list/address`, { customerId: id }),
      tintmoor: await api('/api/forward/tintmoor-admin/wxMember/erpSearch', { union_id: union }),
      quillNook: (await api(quillNook, { unionid: union })).res,
      belong: await data(`${desk}/aff/belongListV2`, { wx_id: wxId, union_id: union, new: true }),
      contacts: await data('/api/forward/vornik/v2/member/listCustomerService', { wx_id: wxId }),
    };
    assert.ok(Number.isFinite(profile.money.totalMoneySum));
    assert.ok(profile.intimacy > 0 && profile.points.balance > 0 && profile.coupon.standByNum > 0);
    assert.ok(profile.balance.balanceYuan);
    assert.ok(profile.addresses.length > 1);
    assert.ok(Number.isFinite(profile.tintmoor.worksOnCount));
    assert.ok(profile.quillNook.buyCourse > 0);
    assert.equal(profile.belong.length, 1);
    assert.ok(profile.contacts.some((agent) => agent.wx_id === profile.belong[0].wx_id));
  });

  test('order lists page through the ERP rows and each row opens its detail', async () => {
    const [customer] = await findCustomer(demoCustomerWxId);
    const { union_id: union, wx_id: wxid } = customer;
    const id = (await api(`${erp}/userCenter/info`, { cusUnionId: union })).data.customerId;
    const orders = async (pageNum) => {
      const body = { erpCustomerId: id, pageNum, pageSize: 5, tabType: '1' };
      return (await api(`${erp}/userCenterOrder/order/data`, {}, postJson(body))).data;
    };
    const first = await orders(1);
    const second = await orders(2);
    assert.equal(first.total, 9);
    assert.deepEqual([first.list.length, second.list.length], [5, 4]);
    assert.ok(!('detail' in first.list[0]));

    const page = { pageSize: 5 };
    const kinds = [
      [`${erp}/serviceWorkbench/afterSale/list`, { ...page, currentPage: 1, unionid: union, wxid },
        'asId', `${erp}/serviceWorkbench/afterSale/afterSaleDetail`, 'afterSaleId'],
      [`${erp}/serviceWorkbench/refurbish/list`, { ...page, currentPage: 1, wxid, unionid: union },
        'id', `${erp}/serviceWorkbench/refurbish/detail`, 'refurbishId'],
      [`${erp}/userCenterOrder/returnRepair/list`, { ...page, erpCustomerId: id, pageNum: 1, wxid },
        'id', `${erp}/userCenterOrder/getInfo`, 'id'],
      [null, null, 'id', `${erp}/userCenterOrder/order/info`, 'orderId'],
    ];
    for (const [listPath, query, idMember, detailPath, detailName] of kinds) {
      const row = listPath ? (await api(listPath, query)).data.list[0] : first.list[0];
      const detail = (await api(detailPath, { [detailName]: row[idMember] })).data;
      assert.ok(detail && typeof detail === 'object', detailPath);
      assert.equal((await api(detailPath, { [detailName]: 'none' })).data, null, detailPath);
    }
  });

  test('a customer without an ERP record gets one by the sync', async () => {
    const [customer] = await findCustomer('chensisi');
    const detail = async () =>
      (await api(`${erp}/userCenter/info`, { cusUnionId: customer.union_id })).data;
    assert.equal((await detail()).customerId, undefined);
    const synced = await api(`${desk}/conversation/syncCustomerV2`, {
      wx_uin: wxUin,
      wx_id: customer.wx_id,
      union_id: customer.union_id,
    });
    assert.equal(synced.data, customer.union_id);
    assert.ok((await detail()).customerId);
  });

  test('a work trajectory is taken', async () => {
    const body = { module: '工具栏', action: 'manual_bind_applied' };
    assert.equal((await api('/api/trajectory/work/add', {}, postJson(body))).code, 0);
  });
});

describe('the orders the demo world lists', () => {
  const follow = `${erp}/serviceWorkbench`;
  const wangJianguo = { wxId: 'wxid_9wjg1987demo', erpId: 100517 };
  const productOrders = async (erpCustomerId) => {
    const body = { erpCustomerId, pageNum: 1, pageSize: 100 };
    return (await api(`${erp}/userCenterOrder/order/data`, {}, postJson(body))).data.list;
  };
  const detailOf = async (row) =>
    (await api(`${erp}/userCenterOrder/order/info`, { orderId: row.id })).data;
  const products = (detail) =>
    detail.childOrderInfoList
      .flatMap((child) => child.productInfoVoList)
      .map((row) => [row.productName, row.count]);

  before(async () => {
    const answer = await call('/api/login', loginForm(account.username, account.password));
    token ??= (await answer.json()).user.token;
  });

  test('hold every order that the follow-ups and audit results name, at its amount', async () => {
    // 思思's ERP record is hers once her chat contact is synced to it.
    await api(`${desk}/conversation/syncCustomerV2`, { wx_uin: wxUin, wx_id: 'wxid_3css0915demo' });
    const named = [
      ...(await api(`${follow}/followup/v1/list`, {}, postJson({ wxid: 'wxid_dev' }))).data.list,
      ...(await api(`${follow}/audit/v1/list`, {}, postJson({ wxid: 'wxid_dev' }))).data.list,
    ];
    const customers = new Set(named.map((row) => row.customer_wx_id));
    assert.ok(customers.size >= 4, 'follow-ups of every demo customer');
    for (const row of named) {
      const orderNo = row.order_no ?? row.biz_no;
      const orders = await productOrders(row.customer_erp_id);
      const listed = orders.find((order) => order.orderNo === orderNo);
      assert.ok(listed, `${orderNo} in the orders of ${row.customer_name}`);
      assert.equal(Number(listed.totalMoney), row.amount_yuan, orderNo);
      assert.ok(products(await detailOf(listed)).length > 0, orderNo);
    }
  });

  test('show first an order that the purchase agent submits, and the backend logs it', async () => {
    const purchase = async (method, pathName, body) => {
      const response = await call(`/ai-api/v1/purchase/v1${pathName}`, {
        method,
        headers: { 'X-User-Token': token, 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
      });
      assert.equal(response.status, 200, pathName);
      return response;
    };
    const before = await productOrders(wangJianguo.erpId);
    const created = await purchase('POST', '/sessions', {
      customer_wx_id: wangJianguo.wxId,
      force_new: true,
    });
    const sessionId = (await created.json()).session_id;
    const turn = await purchase('POST', `/sessions/${sessionId}/chat`, {
      message: '两盒 24 色颜料，一支勾线笔',
    });
    const card = (await turn.text())
      .split('\n\n')
      .filter((frame) => frame.startsWith('data: '))
      .map((frame) => JSON.parse(frame.slice('data: '.length)))
      .find((event) => event.type === 'order_confirm_card').payload;
    const submitted = await purchase('POST', `/sessions/${sessionId}/tools/submit_purchase_form`, {
      confirmed_total_money_fen: card.total_money_fen,
    });
    const order = (await submitted.json()).data;
    assert.match(order.order_no, /^DG\d+$/);

    const orders = await productOrders(wangJianguo.erpId);
    assert.equal(orders.length, before.length + 1);
    const [first] = orders;
    assert.equal(first.orderNo, order.order_no);
    assert.equal(first.totalMoney, order.pay_money_yuan);
    assert.ok(first.orderStatusMsg);
    const time = (row) => row.payTime ?? row.createTime;
    assert.ok(orders.every((row) => Number.isFinite(time(row)) && time(row) <= time(first)));
    assert.deepEqual(products(await detailOf(first)), [
      ['水彩颜料 24 色套装', 2],
      ['狼毫勾线笔三支装', 1],
    ]);

    const logged = () =>
      backend.output
        .split('\n')
        .filter((line) => line.includes(order.order_no))
        .filter((line) => line.includes(sessionId) && line.includes(wangJianguo.wxId));
    for (let tries = 0; logged().length === 0 && tries < 50; tries += 1) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    assert.equal(logged().length, 1, backend.output);
  });
});

test('the command line refuses to start without a password', async () => {
  const refused = spawn(process.execPath, [script, '--username', 'demo'], { stdio: 'ignore' });
  assert.equal((await once(refused, 'exit'))[0], 2);
});
