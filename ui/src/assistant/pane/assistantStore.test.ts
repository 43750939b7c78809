import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, type Deferred } from '../../test/deferred';
import type { HostRequestInit } from '../../host/fetch/hostFetch';
import { createAssistantStore, type AssistantInput } from './assistantStore';

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

function closedByReader(write: () => void) {
  try {
    write();
  } catch {
    // The reader cancelled the stream.
  }
}

// A backend whose answers the test hands out one by one, per path.
function fakeBackend() {
  const pending: { path: string; init: HostRequestInit; answer: Deferred<Response> }[] = [];
  const fetchImpl = vi.fn((address: string, init: HostRequestInit) => {
    const answer = deferred<Response>();
    pending.push({ path: address.split('?')[0].replace('/ai-api/v1/assistant', ''), init, answer });
    return answer.promise;
  });
  const take = (path: string) => {
    const index = pending.findIndex((entry) => entry.path === path);
    if (index < 0) throw new Error(`no request for ${path}`);
    return pending.splice(index, 1)[0];
  };
  interface FakeStream {
    body: string;
    push(text: string): void;
    end(): void;
    fail(error: Error): void;
  }
  const streams: FakeStream[] = [];
  const streamImpl = vi.fn(async (_address: string, init: HostRequestInit) => {
    let controller!: ReadableStreamDefaultController<Uint8Array>;
    const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
    streams.push({
      body: String(init.body),
      // A cancelled stream takes nothing more, as the shell's does.
      push: (text) => closedByReader(() => controller.enqueue(new TextEncoder().encode(text))),
      end: () => closedByReader(() => controller.close()),
      fail: (error) => controller.error(error),
    });
    return new Response(body, { status: 200 });
  });
  return { fetchImpl, streamImpl, take, pending, streams };
}

function setUp() {
  const backend = fakeBackend();
  const view = {
    openPane: vi.fn(),
    closePane: vi.fn(),
    showCustomerTab: vi.fn(),
    focusAskInput: vi.fn(),
    notify: vi.fn(),
  };
  let clock = 1000;
  const store = createAssistantStore({
    fetchImpl: backend.fetchImpl,
    streamImpl: backend.streamImpl,
    invokeImpl: async () => ({ ok: true, count: 3, window_days: 7 }),
    now: () => clock++,
    timers: {
      setTimeout: (callback, ms) => setTimeout(callback, ms),
      clearTimeout: (handle) => clearTimeout(handle as number),
    },
    view,
    userName: () => '小李',
  });
  return { store, backend, view };
}

const customer = (customerWxId: string): AssistantInput => ({
  authed: true,
  customerWxId,
  csWxUin: '42',
  csWxId: 'me',
});
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const brief = (label: string) => ({
  as_of: label,
  notes: { confirmed: [{ id: `${label}-note`, text: label, state: 'confirmed' }] },
  alerts: [{ alert_key: `${label}-alert` }],
});

afterEach(() => vi.useRealTimers());

describe('assistant store: loading', () => {
  it('never shows a brief that arrives for the previous customer', async () => {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    const late = backend.take('/brief');
    store.setInput(customer('B'));
    backend.take('/brief').answer.resolve(json(brief('B')));
    await settle();
    late.answer.resolve(json(brief('A')));
    await settle();
    const state = store.getSnapshot();
    expect(state.contextKey).toBe('B::42::me');
    expect(state.brief?.as_of).toBe('B');
    expect(state.notesState.effective.map((note) => note.id)).toEqual(['B-note']);
    expect(JSON.stringify(state)).not.toContain('A-');
  });

  it('applies only the newest load of the same customer', async () => {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    const first = backend.take('/brief');
    store.retryBrief();
    const second = backend.take('/brief');
    second.answer.resolve(json(brief('new')));
    first.answer.resolve(json(brief('old')));
    await settle();
    expect(store.getSnapshot().brief?.as_of).toBe('new');
  });

  it('reads the local chat count and the conversations beside the brief', async () => {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    backend.take('/conversations').answer.resolve(json({ items: [{ id: 'c1' }] }));
    await settle();
    expect(store.getSnapshot()).toMatchObject({
      briefLoading: true,
      localChatState: { ok: true, count: 3 },
      conversations: [{ id: 'c1' }],
    });
  });

  it.each([
    ['a bare shell code', () => Promise.reject('timeout'), '简报读取失败'],
    ['a worded backend error', () => Promise.resolve(json({ detail: '客户不存在' }, 404)), '客户不存在'],
    ['a body that is no record', () => Promise.resolve(new Response('<html>')), '简报读取失败'],
    ['a record without members', () => Promise.resolve(json({})), '简报读取失败'],
  ])('shows %s as the brief error', async (_, answer, text) => {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    const request = backend.take('/brief');
    answer().then(request.answer.resolve, request.answer.reject);
    await settle();
    expect(store.getSnapshot()).toMatchObject({ briefLoading: false, briefError: text });
  });

  it('starts fresh and loads nothing after a logout', async () => {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    backend.take('/brief').answer.resolve(json(brief('A')));
    await settle();
    const requests = backend.fetchImpl.mock.calls.length;
    store.setInput({ ...customer('A'), authed: false });
    expect(store.getSnapshot().brief).toBeNull();
    store.retryBrief();
    expect(backend.fetchImpl.mock.calls.length).toBe(requests);
  });
});

describe('assistant store: consultation', () => {
  it('carries the conversation within a customer and starts anew after a switch', async () => {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    store.sendAsk('第一问');
    await settle();
    const status = { type: 'status', status: 'generating', conversation_id: 'conv-A' };
    backend.streams[0].push(`data: ${JSON.stringify(status)}\n\n`);
    backend.streams[0].end();
    await settle();
    store.sendAsk('第二问');
    await settle();
    expect(JSON.parse(backend.streams[1].body).conversation_id).toBe('conv-A');
    store.setInput(customer('B'));
    store.setInput(customer('A'));
    store.sendAsk('再问');
    await settle();
    expect(JSON.parse(backend.streams[2].body).conversation_id).toBeUndefined();
    expect(store.getSnapshot().turns.map((turn) => turn.question)).toEqual(['再问']);
  });

  it('keeps streaming for a second question that interrupted the first', async () => {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    store.sendAsk('第一问');
    await settle();
    backend.streams[0].push('data: {"type":"fact","text":"已下单"}\n\n');
    await settle();
    store.sendAsk('第二问');
    await settle();
    const [first, second] = store.getSnapshot().turns;
    expect(store.getSnapshot().streaming).toBe(true);
    expect(first).toMatchObject({ stopped: true, statusText: '已停止', facts: [{ text: '已下单' }] });
    expect(second).toMatchObject({ done: false, stopped: false });
    backend.streams[1].push('data: {"type":"done"}\n\n');
    backend.streams[1].end();
    await settle();
    expect(store.getSnapshot().streaming).toBe(false);
    expect(store.getSnapshot().turns[1]).toMatchObject({ done: true, stopped: false });
  });

  it('stops an answer keeping what arrived', async () => {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    store.sendAsk('问');
    await settle();
    backend.streams[0].push('data: {"type":"status","status":"generating"}\n\n');
    backend.streams[0].push('data: {"type":"fact","text":"a"}\n\n');
    await settle();
    store.stopAsk();
    await settle();
    expect(store.getSnapshot()).toMatchObject({
      streaming: false,
      turns: [{ statusText: '已停止', stopped: true, facts: [{ text: 'a' }] }],
    });
  });

  it('drops answer events that arrive after a switch of customer', async () => {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    store.sendAsk('问');
    await settle();
    store.setInput(customer('B'));
    backend.streams[0].push('data: {"type":"fact","text":"A 的事实"}\n\n');
    await settle();
    expect(JSON.stringify(store.getSnapshot())).not.toContain('A 的事实');
  });

  it('words a failed answer, never a status code', async () => {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    store.sendAsk('问');
    await settle();
    backend.streams[0].fail(new Error('http_502'));
    await settle();
    expect(store.getSnapshot()).toMatchObject({
      streaming: false,
      turns: [{ done: true, error: '请求失败（502）' }],
    });
  });

  // An answer the page cannot read at all must not end as a question without a word.
  it.each([
    ['a web page', '<html><body>登录</body></html>'],
    ['a JSON body', '{"detail":"quota exceeded"}\n'],
    ['frames of no known event', 'data: [1,2]\n\ndata: {"kind":"x"}\n\ndata: oops\n\n'],
  ])('ends the turn with the failure when the body is %s', async (_, body) => {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    store.sendAsk('问');
    await settle();
    backend.streams[0].push(body);
    backend.streams[0].end();
    await settle();
    expect(store.getSnapshot()).toMatchObject({
      streaming: false,
      turns: [{ done: true, stopped: false, error: '咨询生成失败' }],
    });
  });

  // A question about a customer whose brief holds the confirmed note "old".
  async function askedWithConfirmedNote() {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    const confirmed = [{ id: 'old', text: '住杭州', state: 'confirmed' }];
    backend.take('/brief').answer.resolve(json({ notes: { confirmed } }));
    await settle();
    store.sendAsk('问');
    await settle();
    return { store, backend, confirmed };
  }

  it('ends an answer that only offers a confirmed note without a failure', async () => {
    const { store, backend, confirmed } = await askedWithConfirmedNote();
    const offer = { type: 'note_candidate', candidate: confirmed[0] };
    backend.streams[0].push(`data: ${JSON.stringify(offer)}\n\n`);
    backend.streams[0].end();
    await settle();
    expect(store.getSnapshot().turns).toMatchObject([{ done: true, error: '', noteCandidate: null }]);
  });

  it.each([
    ['"done"', '{"type":"done"}', ''],
    ['an "error" event', '{"type":"error","message":"资料不足"}', '资料不足'],
  ])('keeps the result of a turn ended by %s while the stream stays open', async (_, end, error) => {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    store.sendAsk('问');
    await settle();
    backend.streams[0].push(`data: {"type":"fact","text":"a"}\n\ndata: ${end}\n\n`);
    await settle();
    // The answer is complete: no stop button while the body lingers.
    expect(store.getSnapshot().streaming).toBe(false);
    backend.streams[0].fail(new Error('http_502'));
    await settle();
    expect(store.getSnapshot()).toMatchObject({
      streaming: false,
      turns: [{ done: true, stopped: false, error, facts: [{ text: 'a' }] }],
    });
  });

  it.each([
    ['"done"', '{"type":"done","conversation_id":"c1"}', ''],
    ['an "error" event', '{"type":"error","message":"资料不足"}', '资料不足'],
  ])('applies what the body adds after %s until it ends, keeping the result', async (_, end, error) => {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    store.sendAsk('问');
    await settle();
    backend.streams[0].push(`data: {"type":"fact","text":"a"}\n\ndata: ${end}\n\n`);
    await settle();
    const late = [
      '{"type":"note_candidate","candidate":{"id":"n1","text":"爱喝茶"}}',
      '{"type":"suggestion","text":"下次推荐绿茶"}',
      '{"type":"status","text":"正在补充…","conversation_id":"c2"}',
      '{"type":"error","message":"迟到的错误"}',
    ];
    backend.streams[0].push(late.map((event) => `data: ${event}\n\n`).join(''));
    await settle();
    backend.streams[0].end();
    await settle();
    const state = store.getSnapshot();
    expect(state.streaming).toBe(false);
    expect(state.notesState.candidates.map((note) => note.id)).toEqual(['n1']);
    expect(state.turns[0]).toMatchObject({
      done: true,
      stopped: false,
      statusText: '',
      error,
      facts: [{ text: 'a' }],
      suggestions: [{ text: '下次推荐绿茶' }],
      noteCandidate: { id: 'n1' },
    });
    expect(state.turns[0].conversationId).not.toBe('c2');
  });

  it('puts a proposed note first among the candidates, once', async () => {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    store.sendAsk('问');
    await settle();
    const candidate = 'data: {"type":"note_candidate","candidate":{"id":"n1","text":"爱喝茶"}}\n\n';
    backend.streams[0].push(candidate + candidate);
    await settle();
    expect(store.getSnapshot().notesState.candidates.map((note) => note.id)).toEqual(['n1']);
    store.mutateNote('confirm', 'n1');
    expect(store.getSnapshot().turns[0].noteCandidate).toBeNull();
    const confirmed = store.getSnapshot().notesState.effective[0];
    expect(confirmed).toMatchObject({ id: 'n1', confirmedBy: '小李' });
  });

  it('never offers a confirmed note again when the body repeats it', async () => {
    const { store, backend } = await askedWithConfirmedNote();
    const offer = (id: string) =>
      `data: {"type":"note_candidate","candidate":{"id":"${id}","text":"爱喝茶"}}\n\n`;
    backend.streams[0].push(offer('n1') + offer('old'));
    await settle();
    store.mutateNote('confirm', 'n1');
    backend.streams[0].push('data: {"type":"done"}\n\n' + offer('n1'));
    await settle();
    const state = store.getSnapshot();
    expect(state.turns[0].noteCandidate).toBeNull();
    expect(state.notesState.candidates).toEqual([]);
    expect(state.notesState.effective.map((note) => [note.id, note.state])).toEqual([
      ['n1', 'confirmed'],
      ['old', 'confirmed'],
    ]);
  });

  // An answer offers the note "n1" while the customer's first brief is still out.
  async function offeredWhileBriefOut() {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    const slowBrief = backend.take('/brief');
    store.sendAsk('问');
    await settle();
    const offer = 'data: {"type":"note_candidate","candidate":{"id":"n1","text":"爱喝茶"}}\n\n';
    backend.streams[0].push(offer);
    await settle();
    return { store, backend, slowBrief, offer };
  }

  it.each([
    ['confirm', undefined, '爱喝茶'],
    ['modify', ' 爱喝绿茶 ', '爱喝绿茶'],
  ] as const)(
    'keeps a %s of the note an answer offers though a brief landed since without it',
    async (action, text, saved) => {
      const { store, backend, slowBrief, offer } = await offeredWhileBriefOut();
      slowBrief.answer.resolve(json({ notes: {} }));
      await settle();
      store.mutateNote(action, 'n1', { text });
      backend.streams[0].push('data: {"type":"done"}\n\n' + offer);
      await settle();
      const state = store.getSnapshot();
      expect(state.turns[0].noteCandidate).toBeNull();
      expect(state.notesState.candidates).toEqual([]);
      expect(state.notesState.effective).toMatchObject([
        { id: 'n1', text: saved, rawCandidate: '爱喝茶', state: 'confirmed' },
      ]);
    },
  );

  it.each([
    ['answered', json({ ok: true }), [], [['n1', 'confirmed']], null],
    ['refused', json({ detail: { code: 'note_state_conflict' } }, 409), ['n1'], [], 'n1'],
  ])(
    'keeps a confirmation made while the brief was out until the backend has %s it',
    async (_, answer, candidateIds, effective, offered) => {
      const { store, backend, slowBrief, offer } = await offeredWhileBriefOut();
      store.mutateNote('confirm', 'n1');
      // Briefs read before the backend took the confirmation still list the note as a candidate.
      const notes = { candidates: [{ id: 'n1', text: '爱喝茶', state: 'candidate' }] };
      slowBrief.answer.resolve(json({ notes }));
      await settle();
      backend.take('/notes/n1/confirm').answer.resolve(answer);
      await settle();
      if (answer.status !== 200) backend.take('/brief').answer.resolve(json({ notes }));
      await settle();
      backend.streams[0].push('data: {"type":"done"}\n\n' + offer);
      await settle();
      const state = store.getSnapshot();
      expect(state.turns[0].noteCandidate?.id ?? null).toBe(offered);
      expect(state.notesState.candidates.map((note) => note.id)).toEqual(candidateIds);
      const kept = state.notesState.effective.map((note) => [note.id, note.state]);
      expect(kept).toEqual(effective);
    },
  );

  it('takes back an offered note once a brief reports it confirmed', async () => {
    const { store, backend } = setUp();
    store.setInput(customer('A'));
    backend.take('/brief').answer.resolve(json({ notes: {} }));
    await settle();
    store.sendAsk('问');
    await settle();
    backend.streams[0].push(
      'data: {"type":"note_candidate","candidate":{"id":"n1","text":"爱喝茶"}}\n\n' +
        'data: {"type":"done"}\n\n',
    );
    await settle();
    expect(store.getSnapshot().turns[0].noteCandidate?.id).toBe('n1');
    store.retryBrief();
    const confirmed = [{ id: 'n1', text: '爱喝茶', state: 'confirmed' }];
    backend.take('/brief').answer.resolve(json({ notes: { confirmed } }));
    await settle();
    expect(store.getSnapshot().turns[0].noteCandidate).toBeNull();
  });

  it('continues asking with the text and focuses the input after the pane closed', () => {
    vi.useFakeTimers();
    const { store, view } = setUp();
    store.setInput(customer('A'));
    store.continueAsk(' 分析下单情况 ');
    expect(view.closePane).toHaveBeenCalled();
    expect(store.getSnapshot().askInput).toBe('分析下单情况');
    vi.advanceTimersByTime(179);
    expect(view.focusAskInput).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(view.focusAskInput).toHaveBeenCalledOnce();
  });
});

describe('assistant store: notes and alerts', () => {
  it('shows a manual note at once, then the failure, and the reload replaces it', async () => {
    const { store, backend, view } = setUp();
    store.setInput(customer('A'));
    backend.take('/brief').answer.resolve(json({ notes: {} }));
    await settle();
    store.createManualNote(' 要发票 ');
    expect(store.getSnapshot().notesState.effective[0]).toMatchObject({ text: '要发票' });
    const sent = backend.take('/notes');
    const body = JSON.parse(String(sent.init.body));
    expect(body).toEqual({ customer_wx_id: 'A', cs_wx_uin: '42', text: '要发票' });
    sent.answer.reject('upstream_unavailable');
    await settle();
    expect(view.notify).toHaveBeenCalledWith('人工要点未写入，请重试');
    backend.take('/brief').answer.resolve(json({ notes: {} }));
    await settle();
    expect(store.getSnapshot().notesState.effective).toEqual([]);
  });

  const manualRecord = { id: 'manual-1', text: '要发票', state: 'confirmed', source: 'manual' };
  async function loadedWithNotes(notes: unknown = {}) {
    const loaded = setUp();
    loaded.store.setInput(customer('A'));
    loaded.backend.take('/brief').answer.resolve(json({ notes }));
    await settle();
    return loaded;
  }

  // Asks a brief again, adds "要发票" by hand while it is out and answers the add (null: left out);
  // gives the brief's request, still unanswered.
  async function addManualNoteWhileABriefIsOut(
    { store, backend }: Awaited<ReturnType<typeof loadedWithNotes>>,
    answer: unknown,
  ) {
    store.retryBrief();
    const readBefore = backend.take('/brief');
    store.createManualNote('要发票');
    const sent = backend.take('/notes');
    if (answer !== null) sent.answer.resolve(json(answer));
    await settle();
    return readBefore;
  }

  it.each([
    ['still out', null],
    ['taken with its record', { ok: true, note: manualRecord }],
    ['taken without a record', { ok: true }],
  ])('keeps a manual note %s when a brief read before it lands', async (_, answer) => {
    const loaded = await loadedWithNotes();
    const readBefore = await addManualNoteWhileABriefIsOut(loaded, answer);
    // The same words removed earlier are another note.
    const archived = [{ id: 'old', text: '要发票', state: 'removed' }];
    readBefore.answer.resolve(json({ notes: { archived } }));
    await settle();
    const { effective } = loaded.store.getSnapshot().notesState;
    expect(effective.map((note) => [note.text, note.state])).toEqual([
      ['要发票', 'confirmed'],
      ['要发票', 'removed'],
    ]);
  });

  it.each([
    ['still out', null],
    ['taken without a record', { ok: true }],
  ])('keeps a manual note %s beside a note with the same words it already showed', async (...row) => {
    const [, answer] = row;
    const confirmed = [{ id: 'old', text: '要发票', state: 'confirmed' }];
    const loaded = await loadedWithNotes({ confirmed });
    const readBefore = await addManualNoteWhileABriefIsOut(loaded, answer);
    readBefore.answer.resolve(json({ notes: { confirmed } }));
    await settle();
    const { effective } = loaded.store.getSnapshot().notesState;
    expect(effective.map((note) => [note.id === 'old', note.text, note.state])).toEqual([
      [false, '要发票', 'confirmed'],
      [true, '要发票', 'confirmed'],
    ]);
  });

  it.each([
    ['with its record', { ok: true, note: manualRecord }],
    ['without a record', { ok: true }],
  ])('shows a manual note the backend took %s once, under its id', async (_, answer) => {
    const { store, backend } = await loadedWithNotes();
    store.createManualNote('要发票');
    const sent = backend.take('/notes');
    store.retryBrief();
    const readAfter = backend.take('/brief');
    sent.answer.resolve(json(answer));
    readAfter.answer.resolve(json({ notes: { confirmed: [manualRecord] } }));
    await settle();
    const { effective } = store.getSnapshot().notesState;
    expect(effective.map((note) => note.id)).toEqual(['manual-1']);
  });

  it.each([
    ['no state', {}],
    ['a candidate state', { state: 'candidate' }],
    ['an unknown state', { status: 'paused' }],
  ])('shows a manual note the backend took with %s as confirmed', async (_, state) => {
    const { store, backend } = await loadedWithNotes();
    store.createManualNote('要发票');
    const note = { id: 'manual-1', text: '要发票', ...state };
    backend.take('/notes').answer.resolve(json({ ok: true, note }));
    await settle();
    const { effective, candidates } = store.getSnapshot().notesState;
    expect(effective.map((entry) => [entry.id, entry.state])).toEqual([['manual-1', 'confirmed']]);
    expect(candidates).toEqual([]);
  });

  it('no longer offers the note the backend folds a manual note into', async () => {
    const offered = { id: 'n1', text: '要发票', state: 'candidate' };
    const { store, backend } = await loadedWithNotes({ candidates: [offered] });
    store.sendAsk('问');
    await settle();
    const offer = `data: {"type":"note_candidate","candidate":${JSON.stringify(offered)}}\n\n`;
    backend.streams[0].push(offer + 'data: {"type":"done"}\n\n');
    await settle();
    store.createManualNote('要发票');
    const sent = backend.take('/notes');
    store.retryBrief();
    const readBefore = backend.take('/brief');
    const folded = { ...offered, state: 'confirmed', source: 'manual' };
    sent.answer.resolve(json({ ok: true, note: folded }));
    await settle();
    const offeredNow = () => {
      const { turns, notesState } = store.getSnapshot();
      return [turns[0].noteCandidate?.id, notesState.candidates.map((note) => note.id)];
    };
    expect(offeredNow()).toEqual([undefined, []]);
    // A brief read before the backend took the note still lists it as a candidate.
    readBefore.answer.resolve(json({ notes: { candidates: [offered] } }));
    await settle();
    expect(offeredNow()).toEqual([undefined, []]);
    expect(store.getSnapshot().notesState.effective.map((note) => note.id)).toEqual(['n1']);
  });

  it.each([
    ['its record', manualRecord],
    ['only its id', { id: 'manual-1' }],
  ])('acts on a manual note the backend took under the id it gave with %s', async (_, note) => {
    const { store, backend } = await loadedWithNotes();
    store.createManualNote('要发票');
    backend.take('/notes').answer.resolve(json({ ok: true, note }));
    await settle();
    const [shown] = store.getSnapshot().notesState.effective;
    expect(shown).toMatchObject({ text: '要发票', state: 'confirmed' });
    store.mutateNote('invalidate', shown.id);
    expect(backend.pending.map((entry) => entry.path)).toContain('/notes/manual-1/invalidate');
  });

  it('reloads the customer now open after a failed note action', async () => {
    const { store, backend, view } = setUp();
    store.setInput(customer('A'));
    store.mutateNote('remove', 'x');
    const sent = backend.take('/notes/x/remove');
    store.setInput(customer('B'));
    backend.take('/brief');
    sent.answer.resolve(json({ detail: { code: 'note_state_conflict' } }, 409));
    await settle();
    expect(view.notify).toHaveBeenCalledWith('这条要点的状态已变化，已为你重新读取');
    expect(backend.fetchImpl.mock.calls.at(-1)?.[0]).toContain('customer_wx_id=B');
  });

  it.each([
    ['remove', '/notes/x/remove', '要点更新失败，已重新读取当前状态'],
    ['restore', '/notes/x/restore', '恢复失败，请稍后重试'],
  ])('names a refused %s whose code is a built-in word as any other failure', async (...row) => {
    const [action, path, text] = row;
    const { store, backend, view } = setUp();
    store.setInput(customer('A'));
    if (action === 'restore') store.restoreNote('x');
    else store.mutateNote('remove', 'x');
    backend.take(path).answer.resolve(json({ detail: { code: 'toString' } }, 409));
    await settle();
    expect(view.notify).toHaveBeenCalledWith(text);
  });

  it('changes nothing when a restore is refused', async () => {
    const { store, backend, view } = setUp();
    store.setInput(customer('A'));
    backend
      .take('/brief')
      .answer.resolve(json({ notes: { archived: [{ id: 'old', text: '旧', state: 'removed' }] } }));
    await settle();
    const before = store.getSnapshot().notesState;
    store.restoreNote('old');
    backend.take('/notes/old/restore').answer.resolve(
      json({ detail: { code: 'restore_prior_state_missing' } }, 409),
    );
    await settle();
    expect(view.notify).toHaveBeenCalledWith('找不到移除前状态，暂时无法恢复');
    expect(store.getSnapshot().notesState).toBe(before);
  });

  it('keeps a restore that a brief read before it reached the backend does not show', async () => {
    const archived = [{ id: 'old', text: '旧', state: 'removed' }];
    const { store, backend } = await loadedWithNotes({ archived });
    store.retryBrief();
    const readBefore = backend.take('/brief');
    store.restoreNote('old');
    const note = { id: 'old', text: '旧', state: 'candidate' };
    backend.take('/notes/old/restore').answer.resolve(json({ note }));
    await settle();
    readBefore.answer.resolve(json({ notes: { archived } }));
    await settle();
    const { notesState } = store.getSnapshot();
    expect(notesState.candidates.map((entry) => [entry.id, entry.state])).toEqual([
      ['old', 'candidate'],
    ]);
    expect(notesState.effective).toEqual([]);
  });

  it('opens an alert: selected, read, told to the backend, pane open', async () => {
    const { store, backend, view } = setUp();
    store.setInput(customer('A'));
    backend.take('/brief').answer.resolve(json(brief('A')));
    await settle();
    store.openAlert('A-alert');
    expect(store.getSnapshot()).toMatchObject({
      selectedAlertKey: 'A-alert',
      readAlertKeys: { 'A-alert': { read: true, fingerprint: '' } },
    });
    const read = JSON.parse(String(backend.take('/read').init.body));
    expect(read).toMatchObject({ target: 'alert', id: 'A-alert' });
    expect(view.openPane).toHaveBeenCalledWith('assistant-alert');
  });
});
