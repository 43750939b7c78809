#!/usr/bin/env node
// The development backend: answers the page's "/api/" calls on 127.0.0.1 with the demo world of
// demo_data.mjs, for one demo operator account given on the command line.
//
//   node dev_backend.mjs --username NAME --password TEXT [--port N] [--port-file FILE]
//                        [--service-wxid ID] [--stream-pause-ms N] [--submit-pause-ms N]
//                        [--submit-hold-file FILE]
//
// Prints "dev-backend on http://127.0.0.1:<port>" once it listens (port 0 picks a free one, also
// written to --port-file). A path that the table below does not know answers 404; every path
// but the login wants a token from the login as the query member "user_token" and answers 401
// "用户未登录" without one, as the operator's backend does. The purchase agent under
// "/ai-api/v1/purchase/v1" (purchase_routes.mjs) takes the same token from the header
// "X-User-Token" or the cookie "user_token"; --stream-pause-ms paces its streamed turns, and
// --submit-pause-ms holds each order submission that long, as a slow ERP does, and
// --submit-hold-file until FILE exists, so that a test decides when an order is made.
import { createHash, randomBytes, timingSafeEqual } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { pathToFileURL } from 'node:url';
import { assistantService } from './assistant_routes.mjs';
import { customers, serviceAccounts } from './demo_data.mjs';
import { followService } from './follow_routes.mjs';
import { readBytes, sendJson } from './http_io.mjs';
import { purchaseService } from './purchase_routes.mjs';
import { purchaseSetupRoutes } from './purchase_setup_routes.mjs';


const ok = (members) => ({ code: 0, msg: 'success', ...members });
const notLoggedIn = { status: 401, body: { code: 401, message: '用户未登录' } };

// The page digests the password taking each character as one byte.
function passwordDigest(password) {
  const bytes = Buffer.from(Array.from(password, (c) => c.charCodeAt(0) & 0xff));
  return createHash('sha256').update(bytes).digest('hex');
}

function sameText(a, b) {
  const left = Buffer.from(String(a));
  const right = Buffer.from(String(b));
  return left.length === right.length && timingSafeEqual(left, right);
}

function page(list, pageNumber, pageSize) {
  const size = Math.max(1, Number(pageSize) || 5);
  const start = (Math.max(1, Number(pageNumber) || 1) - 1) * size;
  const rows = list.slice(start, start + size).map(withoutDetail);
  return ok({ data: { list: rows, total: list.length } });
}

function withoutDetail({ detail, ...row }) {
  return row;
}

function searchRow({ erp, syncAs, wx_uin, ...row }) {
  return row;
}

// The demo world as one server instance sees it; syncing a customer changes it.
class DemoWorld {
  constructor({ username, password, serviceWxId }) {
    this.account = { username, digest: passwordDigest(password) };
    this.services = serviceAccounts(serviceWxId);
    this.customers = customers();
    this.tokens = new Set();
    this.trajectories = [];
  }

  login(fields) {
    if (!sameText(fields.username ?? '', this.account.username) ||
        !sameText(String(fields.password ?? '').toLowerCase(), this.account.digest)) {
      return ok({ code: 1, msg: '账号或密码错误', user: null });
    }
    const token = randomBytes(24).toString('hex');
    this.tokens.add(token);
    return ok({
      user: {
        user_uid: 'u_10086',
        username: this.account.username,
        nickname: '演示客服',
        token,
        isChangPwd: '0',
        uid: 10086,
      },
    });
  }

  byUnionId(unionId) {
    return this.customers.find((customer) => customer.union_id === unionId && customer.erp);
  }

  byErpId(erpCustomerId) {
    const id = String(erpCustomerId);
    return this.customers.find((customer) => String(customer.erp?.detail.customerId) === id);
  }

  byWxId(wxId) {
    return this.customers.find((customer) => customer.wx_id === wxId);
  }

  search(wxUin, keyword) {
    const word = String(keyword ?? '').trim().toLowerCase();
    if (word === '') return [];
    const fields = ['wx_id', 'remark_name', 'nickname', 'wx_alias', 'phone'];
    return this.customers
      .filter((customer) => customer.wx_uin === wxUin)
      .filter((customer) =>
        fields.some((name) => String(customer[name] ?? '').toLowerCase().includes(word)),
      )
      .map(searchRow);
  }

  sync(wxId) {
    const customer = this.byWxId(wxId);
    if (!customer) return null;
    if (!customer.erp && customer.syncAs) customer.erp = customer.syncAs();
    return customer.union_id;
  }
}

// The operator's "/api/" paths the page calls: "METHOD path" -> handler(world, request), where
// request is {query, body}. A handler answers the JSON body, or {status, body}.
const routes = {
  'GET /api/manager/workbench/getSellerWxNumbers': (world) =>
    ok({ wx_numbers: { wx_number_info: world.services } }),
  'GET /api/forward/amber-desk/conversation/search': (world, { query }) =>
    ok({ data: world.search(query.wx_uin, query.searchValue) }),
  'GET /api/forward/amber-desk/conversation/syncCustomerV2': (world, { query }) => {
    const unionId = world.sync(query.wx_id);
    if (!unionId) return ok({ code: 1, data: '', tip: '未找到该客户' });
    return ok({ data: unionId, tip: '同步成功' });
  },
  'GET /api/forward/erp/userCenter/info': (world, { query }) => {
    const customer = world.customers.find((c) => c.union_id === query.cusUnionId);
    if (!customer) return ok({ data: null });
    // Not synced yet: the ERP knows the chat contact but has no customer id for it.
    const unsynced = { name: customer.nickname, mobile: customer.phone };
    return ok({ data: customer.erp?.detail ?? unsynced });
  },
  'GET /api/forward/erp/userCenterOrder/money/data': (world, { query }) =>
    ok({ data: world.byErpId(query.erpCustomerId)?.erp.money ?? null }),
  'GET /api/forward/amber-desk/customer/getPoint': (world, { query }) =>
    ok({ data: world.byUnionId(query.customerUnionid)?.erp.intimacy ?? 0 }),
  'GET /api/forward/pointwell/v1/pointsAccount': (world, { query }) =>
    ok({ account: { balance: world.byUnionId(query.union_id)?.erp.points ?? 0 } }),
  'GET /api/forward/quillnook/activity/coupon/v1/selectCouponStatusDataByUnionId': (
    world,
    { query },
  ) => ok({ result: world.byUnionId(query.unionId)?.erp.coupon ?? { standByNum: 0 } }),
  'GET /api/forward/erp/serviceWorkbench/balanceAndPoints': (world, { query }) =>
    ok({ data: world.byErpId(query.id)?.erp.balance ?? null }),
  'GET /api/forward/erp/userCenter/list/address': (world, { query }) =>
    ok({ data: world.byErpId(query.customerId)?.erp.addresses ?? [] }),
  'GET /api/forward/tintmoor-admin/wxMember/erpSearch': (world, { query }) =>
    world.byUnionId(query.union_id)?.erp.tintmoor ?? ok({ data: null }),
  'GET /api/forward/quillnook/customer/front/auth/v1/getCustomerRelevantInfo': (world, { query }) =>
    world.byUnionId(query.unionid)?.erp.quillNook ?? ok({ res: null }),
  'GET /api/forward/amber-desk/aff/belongListV2': (world, { query }) => {
    const customer = world.byWxId(query.wx_id) ?? world.byUnionId(query.union_id);
    const belong = customer?.erp?.belong;
    return ok({ data: belong ? [belong] : [] });
  },
  'GET /api/forward/vornik/v2/member/listCustomerService': (world, { query }) =>
    ok({ data: world.byWxId(query.wx_id)?.erp?.contacts ?? [] }),
  'POST /api/forward/erp/userCenterOrder/order/data': (world, { body }) =>
    page(world.byErpId(body.erpCustomerId)?.erp.orders.product ?? [], body.pageNum, body.pageSize),
  'GET /api/forward/erp/serviceWorkbench/afterSale/list': (world, { query }) =>
    page(world.byWxId(query.wxid)?.erp?.orders.afterSale ?? [], query.currentPage, query.pageSize),
  'GET /api/forward/erp/serviceWorkbench/refurbish/list': (world, { query }) =>
    page(world.byWxId(query.wxid)?.erp?.orders.refurbish ?? [], query.currentPage, query.pageSize),
  'GET /api/forward/erp/userCenterOrder/returnRepair/list': (world, { query }) =>
    page(world.byErpId(query.erpCustomerId)?.erp.orders.repair ?? [], query.pageNum,
      query.pageSize),
  'GET /api/forward/erp/userCenterOrder/order/info': (world, { query }) =>
    ok({ data: orderDetail(world, 'product', 'id', query.orderId) }),
  'GET /api/forward/erp/serviceWorkbench/afterSale/afterSaleDetail': (world, { query }) =>
    ok({ data: orderDetail(world, 'afterSale', 'asId', query.afterSaleId) }),
  'GET /api/forward/erp/serviceWorkbench/refurbish/detail': (world, { query }) =>
    ok({ data: orderDetail(world, 'refurbish', 'id', query.refurbishId) }),
  'GET /api/forward/erp/userCenterOrder/getInfo': (world, { query }) =>
    ok({ data: orderDetail(world, 'repair', 'id', query.id) }),
  'POST /api/trajectory/work/add': (world, { body }) => {
    world.trajectories.push(body);
    return ok({ data: world.trajectories.length });
  },
  ...purchaseSetupRoutes,
};

function orderDetail(world, category, idMember, id) {
  for (const customer of world.customers) {
    const rows = customer.erp?.orders[category] ?? [];
    const row = rows.find((order) => String(order[idMember]) === String(id));
    if (row) return row.detail;
  }
  return null;
}

// The text fields of a multipart/form-data body (the login form).
function multipartFields(bytes, contentType) {
  const boundary = /boundary="?([^";]+)"?/i.exec(contentType)?.[1];
  const fields = {};
  if (!boundary) return fields;
  for (const part of bytes.toString('utf8').split(`--${boundary}`)) {
    const split = part.indexOf('\r\n\r\n');
    if (split < 0) continue;
    const name = /;\s*name="([^"]*)"/i.exec(part.slice(0, split))?.[1];
    if (name !== undefined) fields[name] = part.slice(split + 4).replace(/\r\n$/, '');
  }
  return fields;
}

function parseBody(bytes, contentType = '') {
  if (bytes.length === 0) return {};
  if (/^multipart\/form-data/i.test(contentType)) return multipartFields(bytes, contentType);
  if (/^application\/x-www-form-urlencoded/i.test(contentType)) {
    return Object.fromEntries(new URLSearchParams(bytes.toString('utf8')));
  }
  const value = JSON.parse(bytes.toString('utf8'));
  return value !== null && typeof value === 'object' ? value : {};
}

async function answer(world, request) {
  const url = new URL(request.url, 'http://127.0.0.1');
  const query = Object.fromEntries(url.searchParams);
  let body;
  try {
    body = parseBody(await readBytes(request), request.headers['content-type']);
  } catch {
    return { status: 400, body: { code: 400, message: '请求格式错误' } };
  }
  const route = `${request.method} ${url.pathname}`;
  if (route === 'POST /api/login') return { status: 200, body: world.login(body) };
  const handler = routes[route];
  if (!handler) return { status: 404, body: { code: 404, message: 'not found' } };
  if (!world.tokens.has(query.user_token)) return notLoggedIn;
  const result = handler(world, { query, body });
  return result.status === undefined ? { status: 200, body: result } : result;
}

// Services with paths of their own (streamed answers, uploads, the token in a header) see each
// request first: a service given (world, settings) gives a handler that answers true when it
// took the request. `settings.streamPauseMs` paces streamed answers.
const services = [purchaseService, followService, assistantService];

export function createDevBackend(account, settings = {}) {
  const world = new DemoWorld(account);
  const handlers = services.map((service) => service(world, settings));
  const server = createServer((request, response) => {
    if (handlers.some((handle) => handle(request, response))) return;
    answer(world, request).then(
      ({ status, body }) => sendJson(response, status, body),
      () => sendJson(response, 500, { code: 500, message: 'internal error' }),
    );
  });
  server.world = world;
  return server;
}

function parseArguments(argv) {
  const options = { port: 0, serviceWxId: 'wxid_dev' };
  const names = {
    '--username': 'username',
    '--password': 'password',
    '--port': 'port',
    '--port-file': 'portFile',
    '--service-wxid': 'serviceWxId',
    '--stream-pause-ms': 'streamPauseMs',
    '--submit-pause-ms': 'submitPauseMs',
    '--submit-hold-file': 'submitHoldFile',
  };
  for (let index = 0; index < argv.length; index += 2) {
    const name = names[argv[index]];
    if (!name || index + 1 >= argv.length) return null;
    options[name] = argv[index + 1];
  }
  const port = Number(options.port);
  const portValid = Number.isInteger(port) && port >= 0 && port <= 65535;
  const [streamPauseMs, submitPauseMs] = [options.streamPauseMs, options.submitPauseMs].map(
    (text) => (text === undefined ? undefined : Number(text)),
  );
  const pauseValid = (pause) => pause === undefined || (Number.isInteger(pause) && pause >= 0);
  if (!options.username || !options.password || !portValid) return null;
  if (!pauseValid(streamPauseMs) || !pauseValid(submitPauseMs)) return null;
  return { ...options, port, streamPauseMs, submitPauseMs };
}

function main() {
  const options = parseArguments(process.argv.slice(2));
  if (!options) {
    console.error(
      'usage: dev_backend.mjs --username NAME --password TEXT [--port N] [--port-file FILE] ' +
        '[--service-wxid ID] [--stream-pause-ms N] [--submit-pause-ms N] [--submit-hold-file FILE]',
    );
    process.exit(2);
  }
  const { streamPauseMs, submitPauseMs, submitHoldFile } = options;
  const server = createDevBackend(options, { streamPauseMs, submitPauseMs, submitHoldFile });
  server.listen(options.port, '127.0.0.1', () => {
    const { port } = server.address();
    if (options.portFile) writeFileSync(options.portFile, `${port}\n`);
    console.log(`dev-backend on http://127.0.0.1:${port}`);
  });
  const stop = () => {
    server.close(() => process.exit(0));
    server.closeAllConnections();
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) main();
