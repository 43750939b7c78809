// The customer assistant on loopback: the brief of a demo customer (tier, change alert, period
// trend, data coverage, stored value, memory notes), the note actions, the read marks, the
// conversation list and a streamed answer ("text/event-stream" with "event:" lines, one frame
// every `streamPauseMs`). Paths lie under "/ai-api/v1/assistant"; the login token comes in the
// header "X-User-Token" or in the cookie that the shell adds.
import { assistantBriefs } from './assistant_demo_data.mjs';
import { aiToken, readJson, sendJson } from './http_io.mjs';

const base = '/ai-api/v1/assistant';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms).unref());

const failure = (status, code, message) => ({ status, body: { detail: { code, message } } });
const noCustomer = failure(404, 'customer_not_found', '找不到该客户的助手资料');
const noNote = failure(404, 'note_not_found', '找不到该要点，或它不属于当前客户与工作号');

// Per customer and work account: the brief as the assistant keeps it, changed by note actions,
// read marks and answers.
function assistantState(world) {
  world.assistant ??= { contexts: new Map(), serial: 0 };
  return world.assistant;
}

function contextOf(world, customerWxId, csWxUin) {
  const customer = String(customerWxId ?? '').trim();
  const uin = String(csWxUin ?? '').trim();
  const known = world.customers.find((entry) => entry.wx_id === customer);
  if (!known || uin === '' || known.wx_uin !== uin) return null;
  const state = assistantState(world);
  const key = `${customer}::${uin}`;
  if (!state.contexts.has(key)) {
    state.contexts.set(key, {
      brief: assistantBriefs(known),
      conversations: [],
    });
  }
  return state.contexts.get(key);
}

const stamp = () => new Date().toISOString().replace(/\.\d{3}Z$/, 'Z');

function allNotes(notes) {
  return [...notes.confirmed, ...notes.candidates, ...notes.archived];
}

// Moves a note to the list its new state belongs in.
function placeNote(notes, note) {
  for (const list of ['confirmed', 'candidates', 'archived']) {
    notes[list] = notes[list].filter((entry) => entry.id !== note.id);
  }
  const lists = { candidate: 'candidates', confirmed: 'confirmed' };
  const list = lists[note.state] ?? 'archived';
  notes[list].unshift(note);
}

const noteChanges = {
  confirm: (note) => ({ ...note, state: 'confirmed', raw_candidate: note.text }),
  modify: (note, text) => ({ ...note, state: 'confirmed', raw_candidate: note.text, text }),
  reject: (note) => ({ ...note, state: 'rejected', note: '本次未采纳，已移入历史，可查原因' }),
  correct: (note, text) => ({ ...note, text, note: '已纠正，原记录仍可追溯' }),
  invalidate: (note) => ({ ...note, state: 'invalidated', note: '客服标记过期' }),
  remove: (note) => ({ ...note, state: 'removed', note: '客服移除', prior_state: note.state }),
  restore: (note) =>
    note.prior_state === undefined
      ? null
      : { ...note, state: 'candidate', note: '由历史记录恢复为待确认，仍需人工确认后生效' },
};

function noteAction(world, body, noteId, action) {
  const context = contextOf(world, body.customer_wx_id, body.cs_wx_uin);
  if (!context) return noCustomer;
  const change = noteChanges[action];
  if (!change) return failure(400, 'note_action_invalid', '不支持的要点操作');
  const { notes } = context.brief;
  const note = allNotes(notes).find((entry) => entry.id === noteId);
  if (!note) return noNote;
  const text = typeof body.text === 'string' ? body.text.trim() : '';
  if ((action === 'modify' || action === 'correct') && text === '') {
    return failure(422, 'note_action_invalid', '要点内容不能为空');
  }
  const changed = change(note, text);
  if (changed === null) {
    return failure(409, 'restore_prior_state_missing', '找不到移除前状态，暂时无法恢复');
  }
  const updated = { ...changed, confirmed_by: '演示客服', confirmed_at: stamp() };
  placeNote(notes, updated);
  return { status: 200, body: { ok: true, note: updated } };
}

function manualNote(world, body) {
  const context = contextOf(world, body.customer_wx_id, body.cs_wx_uin);
  if (!context) return noCustomer;
  const text = typeof body.text === 'string' ? body.text.trim() : '';
  if (text === '') return failure(422, 'note_text_missing', '要点内容不能为空');
  const state = assistantState(world);
  const note = {
    id: `manual-${++state.serial}`,
    text,
    state: 'confirmed',
    source: 'manual',
    confirmed_by: '演示客服',
    confirmed_at: stamp(),
  };
  placeNote(context.brief.notes, note);
  return { status: 200, body: { ok: true, note } };
}

function markRead(world, body) {
  const context = contextOf(world, body.customer_wx_id, body.cs_wx_uin);
  if (!context) return noCustomer;
  const alert = context.brief.alerts.find((entry) => entry.alert_key === body.id);
  if (alert && (body.target ?? 'alert') === 'alert') alert.read = true;
  return { status: 200, body: { ok: true } };
}

// The answer's frames: status, the evidence of the customer's brief, a proposed note and done.
function answerEvents(world, context, question, conversationId) {
  const { brief } = context;
  const state = assistantState(world);
  const linked = brief.identity.erp_linked;
  const candidate = {
    id: `note-ai-${++state.serial}`,
    text: linked ? '近期更关注护手霜类复购，适合在周末提醒' : '客户近期在聊天中多次询问新品',
    state: 'candidate',
    source: 'ai',
    created_at: stamp(),
  };
  return [
    ['status', { status: 'preparing', conversation_id: conversationId }],
    ['status', { status: 'generating' }],
    ['fact', { ...brief.answer.fact, text: `${brief.answer.fact.text}（问：${question}）` }],
    ['inference', brief.answer.inference],
    ['unverified', brief.answer.unverified],
    ['suggestion', brief.answer.suggestion],
    ['note_candidate', { candidate }],
    ['done', { conversation_id: conversationId }],
  ];
}

async function streamAnswer(world, request, response, settings) {
  const body = await readJson(request);
  if (body === null) return sendJson(response, 400, { detail: '请求格式错误' });
  const context = contextOf(world, body.customer_wx_id, body.cs_wx_uin);
  if (!context) return sendJson(response, noCustomer.status, noCustomer.body);
  const question = String(body.message ?? '').trim();
  if (question === '') return sendJson(response, 422, { detail: '问题不能为空' });
  const given = String(body.conversation_id ?? '').trim();
  const known = context.conversations.find((entry) => entry.conversation_id === given);
  const conversation = known ?? {
    conversation_id: `conv-${++assistantState(world).serial}`,
    title: question.slice(0, 20),
  };
  if (!known) context.conversations.unshift(conversation);
  conversation.last_question = question;
  conversation.updated_at = stamp();

  response.writeHead(200, {
    'Content-Type': 'text/event-stream; charset=utf-8',
    'Cache-Control': 'no-cache',
  });
  let open = true;
  response.on('close', () => {
    open = false;
  });
  const events = answerEvents(world, context, question, conversation.conversation_id);
  for (const [index, [type, data]] of events.entries()) {
    if (index > 0 && settings.streamPauseMs > 0) await sleep(settings.streamPauseMs);
    if (!open) return;
    // A proposed note waits among the candidates for the operator to confirm or reject it.
    if (type === 'note_candidate') placeNote(context.brief.notes, data.candidate);
    response.write(`event: ${type}\ndata: ${JSON.stringify(data)}\n\n`);
  }
  response.end();
}

// "METHOD path" or a pattern -> handler(world, query, body, match) answering {status, body}.
const routes = [
  {
    method: 'GET',
    path: `${base}/brief`,
    handle: (world, query) => {
      const context = contextOf(world, query.customer_wx_id, query.cs_wx_uin);
      if (!context) return noCustomer;
      const { answer, ...brief } = context.brief;
      return { status: 200, body: brief };
    },
  },
  {
    method: 'GET',
    path: `${base}/conversations`,
    handle: (world, query) => {
      const context = contextOf(world, query.customer_wx_id, query.cs_wx_uin);
      return context ? { status: 200, body: { items: context.conversations } } : noCustomer;
    },
  },
  { method: 'POST', path: `${base}/notes`, handle: (world, _q, body) => manualNote(world, body) },
  { method: 'POST', path: `${base}/read`, handle: (world, _q, body) => markRead(world, body) },
  {
    method: 'POST',
    pattern: new RegExp(`^${base}/notes/([^/]+)/([^/]+)$`),
    handle: (world, _q, body, [, id, action]) =>
      noteAction(world, body, decodeURIComponent(id), decodeURIComponent(action)),
  },
];

async function serve(world, request, response, url, settings) {
  if (!world.tokens.has(aiToken(request))) {
    return sendJson(response, 401, { detail: { code: 'unauthorized', message: '用户未登录' } });
  }
  if (request.method === 'POST' && url.pathname === `${base}/ask`) {
    return streamAnswer(world, request, response, settings);
  }
  for (const route of routes) {
    if (route.method !== request.method) continue;
    const match = route.path === url.pathname ? [] : route.pattern?.exec(url.pathname);
    if (!match) continue;
    const body = request.method === 'GET' ? {} : await readJson(request);
    if (body === null) return sendJson(response, 400, { detail: '请求格式错误' });
    const query = Object.fromEntries(url.searchParams);
    const { status, body: answer } = route.handle(world, query, body, match);
    return sendJson(response, status, answer);
  }
  return sendJson(response, 404, { detail: 'not found' });
}

// A service of the development backend: takes the assistant's requests and answers true.
export function assistantService(world, { streamPauseMs = 150 } = {}) {
  const settings = { streamPauseMs };
  return (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (!url.pathname.startsWith(`${base}/`)) return false;
    serve(world, request, response, url, settings).catch(() => response.destroy());
    return true;
  };
}
