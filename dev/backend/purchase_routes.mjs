// The purchase agent's HTTP side under "/ai-api/v1/purchase/v1": the login token from the header
// "X-User-Token" (or the cookie the shell adds), JSON and multipart bodies, and the streamed
// turns as "text/event-stream" with heartbeats, one event every `streamPauseMs`.
import { existsSync } from 'node:fs';
import { aiToken, maxJsonBytes, readBytes, sendJson } from './http_io.mjs';
import { PurchaseAgent } from './purchase_agent.mjs';
import { draftedSessions, modelCatalogue } from './purchase_demo_data.mjs';
import { purchaseTurn } from './purchase_turns.mjs';

const base = '/ai-api/v1/purchase/v1';
const maxUploadBytes = 64 << 20;
const maxImageBytes = 10 * 1024 * 1024;
const imageTypes = new Set(['image/jpeg', 'image/png', 'image/webp', 'image/gif']);
const modelValues = new Set(
  modelCatalogue.providers.flatMap((provider) => provider.variants.map((v) => v.key)),
);
const imageModels = new Set(
  modelCatalogue.providers.flatMap((provider) =>
    provider.variants.filter((v) => v.supports_images).map((v) => v.key),
  ),
);

class HttpError extends Error {
  constructor(status, detail) {
    super(detail);
    this.status = status;
  }
}

const tooLarge = () => new HttpError(413, '请求体过大');

async function jsonBody(request) {
  const bytes = await readBytes(request, maxJsonBytes, tooLarge);
  if (bytes.length === 0) return {};
  try {
    const value = JSON.parse(bytes.toString('utf8'));
    if (value !== null && typeof value === 'object' && !Array.isArray(value)) return value;
  } catch {
    // answered below
  }
  throw new HttpError(400, '请求格式错误');
}

async function formBody(request) {
  const type = request.headers['content-type'] ?? '';
  if (!/^multipart\/form-data/i.test(type)) throw new HttpError(400, '需要 multipart/form-data');
  const bytes = await readBytes(request, maxUploadBytes, tooLarge);
  try {
    return await new Response(bytes, { headers: { 'content-type': type } }).formData();
  } catch {
    throw new HttpError(400, '请求格式错误');
  }
}

// The pictures of a form part, refused as a whole when one is not an accepted image.
async function images(form, name) {
  const files = form.getAll(name).filter((value) => typeof value !== 'string');
  for (const file of files) {
    if (!imageTypes.has(file.type)) {
      throw new HttpError(400, `不支持的图片格式（${file.type || '未知'}）`);
    }
    if (file.size > maxImageBytes) throw new HttpError(400, `图片 ${file.name} 超过 10MB 限制`);
  }
  return Promise.all(
    files.map(async (file) => ({
      name: file.name || 'image.png',
      type: file.type,
      bytes: Buffer.from(await file.arrayBuffer()),
    })),
  );
}

function checkModel(model) {
  if (model !== undefined && model !== null && model !== '' && !modelValues.has(model)) {
    throw new HttpError(400, `不支持的模型：${model}`);
  }
}

const json = (body, status = 200) => ({ status, body });
const isSubmission = (tool) => ['submit_purchase_form', 'submit_prepay_recharge'].includes(tool);
// Pauses of a turn keep no process alive.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms).unref());

// Writes a turn as server-sent events. The turn goes on at its pace when the page leaves, so the
// history gets the whole reply for the page's poll; the session's next turn first finishes it,
// as the agent works on one turn at a time.
async function streamTurn(response, session, events, { streamPauseMs, heartbeatMs }) {
  if (session.runningTurn) for (const _event of session.runningTurn);
  session.runningTurn = events;
  response.writeHead(200, {
    'Content-Type': 'text/event-stream; charset=utf-8',
    'Cache-Control': 'no-cache',
    Connection: 'keep-alive',
  });
  let open = true;
  response.on('close', () => {
    open = false;
  });
  const write = (event) => {
    if (open) response.write(`data: ${JSON.stringify(event)}\n\n`);
  };
  write({ type: 'heartbeat' });
  const beat = setInterval(() => write({ type: 'heartbeat' }), heartbeatMs).unref();
  let first = true;
  try {
    for (const event of events) {
      if (!first && streamPauseMs > 0) await sleep(streamPauseMs);
      first = false;
      write(event);
    }
  } finally {
    clearInterval(beat);
    if (session.runningTurn === events) session.runningTurn = null;
    if (open) response.end();
  }
}

// "METHOD pattern" -> handler(agent, context); ":id" matches one session id. A handler answers
// {status, body}, or streams itself and answers nothing.
const routes = {
  'GET /models': () => json(modelCatalogue),
  'POST /sessions': async (agent, { request }) => {
    const { status, body } = agent.create(await jsonBody(request));
    return json(body, status);
  },
  'GET /sessions/:id/state': (agent, { session }) => json(agent.state(session)),
  'GET /sessions/:id/messages': (agent, { session, url }) =>
    json(agent.messages(session, Number(url.searchParams.get('since_seq') ?? 0))),
  'POST /sessions/:id/setup': async (agent, { session, request }) => {
    const { status, body } = agent.saveSetup(session, await jsonBody(request));
    return json(body, status);
  },
  'POST /sessions/:id/confirm_substep_advance': async (agent, { session, request }) => {
    const { status, body } = agent.advance(session, await jsonBody(request));
    return json(body, status);
  },
  'POST /sessions/:id/tools/:tool': async (agent, { session, request, tool, settings }) => {
    const body = await jsonBody(request);
    // The order is the card the operator confirmed: a slow ERP makes it as it was sent.
    const sent = isSubmission(tool) ? agent.card(session) : null;
    if (isSubmission(tool)) {
      if (settings.submitPauseMs > 0) await sleep(settings.submitPauseMs);
      while (settings.submitHoldFile && !existsSync(settings.submitHoldFile)) await sleep(100);
    }
    const answer =
      tool === 'copy_order_as_replenish'
        ? agent.replenish(session, body)
        : isSubmission(tool)
          ? agent.submit(session, tool, body, sent)
          : { status: 404, body: { detail: `未知工具：${tool}` } };
    return json(answer.body, answer.status);
  },
  'POST /sessions/:id/repurchase_candidate_select': async (agent, { session, request }) => {
    const { status, body } = agent.selectCandidate(session, await jsonBody(request));
    return json(body, status);
  },
  'DELETE /sessions/:id': (agent, { session }) => {
    agent.end(session);
    return json({ session_id: session.id, session_status: session.status });
  },
  'POST /sessions/:id/chat': async (agent, { session, request, response, settings }) => {
    const body = await jsonBody(request);
    const text = typeof body.message === 'string' ? body.message.trim() : '';
    if (text === '') throw new HttpError(400, '消息不能为空');
    checkModel(body.model);
    if (session.status !== 'active') throw new HttpError(409, '会话已关闭，请重新进入代购');
    const source = body.source === 'system_relay' ? 'system_relay' : undefined;
    await streamTurn(response, session, purchaseTurn(agent, session, { text, source }), settings);
  },
  'POST /sessions/:id/image-chat': async (agent, { session, request, response, settings }) => {
    const form = await formBody(request);
    const model = form.get('model');
    checkModel(model);
    if (model && !imageModels.has(model)) throw new HttpError(400, '当前模型不支持图片');
    const pictures = await images(form, 'images');
    if (pictures.length < 1 || pictures.length > 3) {
      throw new HttpError(400, '图片格式或数量不符合要求');
    }
    if (session.status !== 'active') throw new HttpError(409, '会话已关闭，请重新进入代购');
    const text = String(form.get('message') ?? '').trim();
    const turn = purchaseTurn(agent, session, { text, images: pictures });
    await streamTurn(response, session, turn, settings);
  },
  'POST /sessions/:id/asr': async (agent, { request }) => {
    const audio = (await formBody(request)).get('audio');
    if (!audio || typeof audio === 'string') throw new HttpError(400, '缺少录音');
    // A development stand-in for speech recognition: any sound reads as one fixed sentence.
    return json({ text: audio.size > 0 ? '客户说再要两盒 24 色颜料，寄到上次的地址' : '' });
  },
  'POST /sessions/:id/prepay-screenshots': async (agent, { session, request }) => {
    if (agent.terminal(session)) throw new HttpError(409, '会话已结束');
    const pictures = await images(await formBody(request), 'images');
    if (pictures.length === 0) throw new HttpError(400, '请选择转账截图');
    return json({ uploaded: agent.addScreenshots(session, pictures) });
  },
  'GET /sessions/:id/prepay-screenshots/:index': (agent, { session, response, index }) => {
    const picture = session.screenshots[Number(index) - 1];
    if (!picture) throw new HttpError(404, '截图不存在');
    response.writeHead(200, {
      'Content-Type': picture.type,
      'Content-Length': picture.bytes.length,
    });
    response.end(picture.bytes);
  },
};

function match(method, path) {
  const segments = path.split('/').slice(1);
  for (const [key, handler] of Object.entries(routes)) {
    const [routeMethod, pattern] = key.split(' ');
    const parts = pattern.split('/').slice(1);
    if (routeMethod !== method || parts.length !== segments.length) continue;
    const params = {};
    const fits = parts.every((part, index) => {
      if (part.startsWith(':')) {
        params[part.slice(1)] = decodeURIComponent(segments[index]);
        return segments[index] !== '';
      }
      return part === segments[index];
    });
    if (fits) return { handler, params };
  }
  return null;
}

async function serve(agent, world, settings, request, response, url) {
  let found;
  try {
    found = match(request.method, url.pathname.slice(base.length));
  } catch {
    return sendJson(response, 400, { detail: '路径格式错误' });
  }
  if (!found) return sendJson(response, 404, { detail: 'not found' });
  if (!world.tokens.has(aiToken(request))) {
    return sendJson(response, 401, { detail: '登录已失效，请重新登录' });
  }
  const { handler, params } = found;
  const session = params.id === undefined ? null : agent.session(params.id);
  if (params.id !== undefined && !session) return sendJson(response, 404, { detail: '会话不存在' });
  try {
    const answer = await handler(agent, { ...params, session, request, response, url, settings });
    if (answer) sendJson(response, answer.status, answer.body);
  } catch (error) {
    if (response.headersSent) {
      response.destroy();
    } else if (error instanceof HttpError) {
      sendJson(response, error.status, { detail: error.message });
    } else {
      sendJson(response, 500, { detail: 'internal error' });
    }
  }
}

// A service of the development backend: answers the requests under the base and no others.
// `streamPauseMs` paces a turn's events; `heartbeatMs` spaces its heartbeats; `submitPauseMs`
// holds every submission that long before it is made, as a slow ERP does, and `submitHoldFile`
// until that file exists.
export function purchaseService(
  world,
  { streamPauseMs = 150, heartbeatMs = 5000, submitPauseMs = 0, submitHoldFile } = {},
) {
  const agent = new PurchaseAgent(world);
  for (const drafted of draftedSessions) agent.draft(drafted);
  const settings = { streamPauseMs, heartbeatMs, submitPauseMs, submitHoldFile };
  return (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (!url.pathname.startsWith(`${base}/`)) return false;
    serve(agent, world, settings, request, response, url).catch(() => response.destroy());
    return true;
  };
}
