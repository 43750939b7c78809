// The operator's follow-up work on loopback: the cross-customer follow-up list and its marks,
// the audit list with its cursor, the workbench-event metrics and the pre-generated drafts of
// the purchase backend, with plausible rows for the demo customers. "/api/" paths want the login
// token as the query member "user_token"; "/ai-api/" paths take it from the header
// "X-User-Token" or the cookie that the shell adds.
import { randomUUID } from 'node:crypto';
import { followedOrders } from './demo_data.mjs';
import { aiToken, readJson, sendJson } from './http_io.mjs';

const followBase = '/api/forward/erp/serviceWorkbench';
const pregenBase = '/ai-api/v1/purchase/pregen';
const metricPath = '/ai-api/v1/metric/workbench-events';
const minute = 60_000;

// Which mark settles which follow-up kind.
const settledBy = { pay_todo: 1, rename_todo: 3, rejected: 5 };
const labels = {
  rejected: '待处理驳回',
  pay_todo: '待发收款消息',
  rename_todo: '待改名',
  supplement_todo: '待补单',
};

function followState(world) {
  world.follow ??= {
    marks: new Set(),
    events: [],
    ignored: new Set(),
    manual: [],
    startedAt: Date.now(),
  };
  return world.follow;
}

const markKey = (markType, bizKey) => `${markType}:${bizKey}`;

// A rename item goes by the mall serial number when the order has one, as its mark does.
const itemKeyOf = (order, kind) =>
  kind === 'rename_todo' && order.mallSn
    ? { bizType: 2, bizKey: order.mallSn }
    : { bizType: 1, bizKey: order.orderNo };

function todoRow(order, kind, state) {
  const changedAt = state.startedAt - order.ageMinutes * minute;
  const { bizType, bizKey } = itemKeyOf(order, kind);
  return {
    kind,
    label: kind === 'pay_todo' && order.overdue ? '超时未付提醒' : labels[kind],
    biz_type: bizType,
    biz_key: bizKey,
    order_id: order.orderId,
    order_no: order.orderNo,
    mall_sn: order.mallSn ?? '',
    amount_yuan: order.amountYuan,
    audit_status: String(order.auditCode),
    detail: order.detail,
    changed_at: changedAt,
    customer_erp_id: order.customerErpId,
    customer_name: order.customerName,
    customer_wx_id: order.customerWxId,
    marked: false,
    payment_overdue: order.overdue === true,
  };
}

// The demo orders of the customers that one service account (by chat id) serves.
function ordersOf(world, serviceWxId) {
  const service = world.services.find((account) => account.wxId === String(serviceWxId ?? ''));
  return followedOrders.filter((order) =>
    world.customers.some(
      (customer) => customer.wx_id === order.customerWxId && customer.wx_uin === service?.wxUin,
    ),
  );
}

function followList(world, body) {
  const state = followState(world);
  const kinds = String(body.kinds ?? '')
    .split(',')
    .filter(Boolean);
  const rows = [];
  for (const order of ordersOf(world, body.wxid)) {
    if (
      order.kind &&
      !state.marks.has(markKey(settledBy[order.kind], itemKeyOf(order, order.kind).bizKey))
    ) {
      rows.push(todoRow(order, order.kind, state));
    }
    if (state.marks.has(markKey(2, order.orderNo)))
      rows.push(todoRow(order, 'supplement_todo', state));
  }
  const list = kinds.length > 0 ? rows.filter((row) => kinds.includes(row.kind)) : rows;
  return { code: 0, msg: 'success', data: { list, serverTime: Date.now() } };
}

function followMark(world, body) {
  const markType = Number(body.markType);
  const bizKey = String(body.bizKey ?? '').trim();
  if (!Number.isInteger(markType) || markType < 1 || markType > 5 || bizKey === '') {
    return { code: 1, msg: '参数错误', data: false };
  }
  const marks = followState(world).marks;
  if (body.action === 'remove') marks.delete(markKey(markType, bizKey));
  else marks.add(markKey(markType, bizKey));
  return { code: 0, msg: 'success', data: true };
}

function auditRow(order, state) {
  return {
    kind: 'order',
    biz_no: order.orderNo,
    biz_id: order.orderId,
    audit_status: order.auditCode,
    reject_reason: order.auditCode === 3 ? order.detail : '',
    pay_status: 1,
    status_changed_at: state.startedAt - order.ageMinutes * minute,
    customer_wx_id: order.customerWxId,
    customer_erp_id: order.customerErpId,
    customer_name: order.customerName,
    amount_yuan: order.amountYuan,
  };
}

// One page of audit results after the cursor: everything first, then nothing new.
function auditList(world, body) {
  const state = followState(world);
  const bizNos = String(body.bizNos ?? '')
    .split(',')
    .filter(Boolean);
  let rows;
  if (bizNos.length > 0) {
    rows = followedOrders.filter((order) => bizNos.includes(order.orderNo));
  } else {
    rows = body.cursor ? [] : ordersOf(world, body.wxid);
  }
  return {
    code: 0,
    msg: 'success',
    data: {
      list: rows.map((order) => auditRow(order, state)),
      next_cursor: 'audit-cursor-1',
      server_time: Date.now(),
      has_more: false,
    },
  };
}

function pregenDrafts(world) {
  const state = followState(world);
  const fixed = [
    {
      registry_id: 'pregen-1001',
      session_id: 'pregen-session-1001',
      customer_wx_id: 'wxid_7lxy2024demo',
      customer_erp_id: '100238',
      signal_rule: '数量+色号',
      signal_summary: '客户说：还是上次那款 24 色颜料，来两盒',
      status: 'generated',
      trigger: 'signal',
      session_title: '水彩颜料 24 色套装 ×2',
      created_at: new Date(state.startedAt - 6 * minute).toISOString(),
      expires_at: new Date(state.startedAt + 44 * minute).toISOString(),
    },
    {
      registry_id: 'pregen-1002',
      session_id: 'pregen-session-1002',
      customer_wx_id: 'wxid_9wjg1987demo',
      customer_erp_id: '100517',
      signal_rule: '下单关键词',
      signal_summary: '客户说：老样子给我下一单，地址不变',
      status: 'generated',
      trigger: 'signal',
      session_title: '复购：护手霜套装',
      created_at: new Date(state.startedAt - 42 * minute).toISOString(),
      expires_at: new Date(state.startedAt + 8 * minute).toISOString(),
    },
  ];
  return [...fixed, ...state.manual].filter((draft) => !state.ignored.has(draft.registry_id));
}

// A draft of a purchase session that the agent made itself (a chosen repurchase candidate).
export function addPregenDraft(world, draft) {
  const state = followState(world);
  const now = Date.now();
  state.manual.push({
    registry_id: `pregen-${2000 + state.manual.length}`,
    status: 'generated',
    created_at: new Date(now).toISOString(),
    expires_at: new Date(now + 50 * minute).toISOString(),
    ...draft,
  });
}

function pregenManual(world, body) {
  const wxId = String(body.customer_wx_id ?? '').trim();
  const customer = world.customers.find((entry) => entry.wx_id === wxId);
  if (!customer) {
    return {
      status: 400,
      body: { detail: '该客服号未接入聊天采集或该客户无聊天记录，暂不支持一键取数' },
    };
  }
  if (!customer.erp)
    return { status: 422, body: { detail: '该客户尚未映射 ERP 档案，无法预生成' } };
  const state = followState(world);
  const id = `pregen-${2000 + state.manual.length}`;
  const now = Date.now();
  state.manual.push({
    registry_id: id,
    session_id: `${id}-session`,
    customer_wx_id: wxId,
    customer_erp_id: String(customer.erp.detail.customerId),
    signal_rule: '一键取数',
    signal_summary: '按最近聊天生成的草稿',
    status: 'generated',
    trigger: 'manual',
    session_title: '一键取数草稿',
    created_at: new Date(now).toISOString(),
    expires_at: new Date(now + 50 * minute).toISOString(),
  });
  return {
    status: 200,
    body: {
      confirm_required: false,
      registry_id: id,
      session_id: `${id}-session`,
      status: 'generated',
      message: '已生成草稿',
    },
  };
}

// Events as the page's reporter sends them: kept, and acknowledged unless they lack an id.
function workbenchEvents(world, body) {
  const events = Array.isArray(body.events) ? body.events : null;
  if (!events) return { status: 422, body: { detail: 'events required' } };
  const errors = events
    .filter((event) => typeof event?.event_id !== 'string' || typeof event.action_type !== 'string')
    .map((event) => ({ event_id: event?.event_id ?? '', error: 'invalid_event' }));
  const accepted = events.filter(
    (event) => !errors.some((error) => error.event_id === event?.event_id),
  );
  followState(world).events.push(...accepted);
  if (errors.length > 0) return { status: 207, body: { accepted: accepted.length, errors } };
  return { status: 200, body: { accepted: accepted.length } };
}

// "METHOD path" (or a path pattern) -> handler(world, body, match) answering a JSON body or
// {status, body}; `ai` routes take the token from the header or cookie.
const routes = [
  { method: 'POST', path: `${followBase}/followup/v1/list`, handle: followList },
  { method: 'POST', path: `${followBase}/followup/v1/mark`, handle: followMark },
  { method: 'POST', path: `${followBase}/audit/v1/list`, handle: auditList },
  { method: 'POST', path: metricPath, ai: true, handle: workbenchEvents },
  {
    method: 'GET',
    path: `${pregenBase}/drafts`,
    ai: true,
    handle: (world) => ({ status: 200, body: { enabled: true, drafts: pregenDrafts(world) } }),
  },
  { method: 'POST', path: `${pregenBase}/manual`, ai: true, handle: pregenManual },
  {
    method: 'POST',
    pattern: new RegExp(`^${pregenBase}/drafts/([^/]+)/ignore$`),
    ai: true,
    handle: (world, _body, [, id]) => {
      const registryId = decodeURIComponent(id);
      if (!pregenDrafts(world).some((draft) => draft.registry_id === registryId)) {
        return { status: 404, body: { detail: '草稿已过期或已被处理，无法忽略' } };
      }
      followState(world).ignored.add(registryId);
      return { status: 200, body: { ok: true } };
    },
  },
];

function matchRoute(method, pathname) {
  for (const route of routes) {
    if (route.method !== method) continue;
    if (route.path === pathname) return { route, match: [] };
    const match = route.pattern?.exec(pathname);
    if (match) return { route, match };
  }
  return null;
}

async function serve(world, request, response, url, found) {
  const { route, match } = found;
  const token = route.ai ? aiToken(request) : url.searchParams.get('user_token');
  if (!world.tokens.has(token)) return sendJson(response, 401, { code: 401, message: '用户未登录' });
  const body = request.method === 'GET' ? {} : await readJson(request);
  if (body === null) return sendJson(response, 400, { code: 400, message: '请求格式错误' });
  const result = route.handle(world, body, match);
  if (result.status !== undefined && result.body !== undefined) {
    return sendJson(response, result.status, result.body);
  }
  return sendJson(response, 200, result);
}

// A service of the development backend: takes the requests of its paths and answers true.
export function followService(world) {
  return (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const found = matchRoute(request.method, url.pathname);
    if (!found) return false;
    serve(world, request, response, url, found).catch(() => response.destroy());
    return true;
  };
}
