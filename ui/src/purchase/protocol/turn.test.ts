import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import { confirmCardPayload } from '../../cards/confirmation';
import { HttpStatusError } from '../../host/fetch/errors';
import { printsCode, recordShapes, textsIn } from '../../test/answerShapes';
import type { PurchaseMessage } from '../session/chatState';
import { purchaseAwaitingKey } from '../session/records';
import {
  base,
  fakeBackend,
  flush,
  jsonResponse,
  makeChat,
  sid,
  startedChat,
  streamingChat,
  texts,
  useSignedInChatTests,
} from '../testkit';

const awaitingKey = purchaseAwaitingKey({ serviceWxId: 'svc', customerWxId: 'cust' });
const card = { order_items: [{ product_id: 'p1', count: 1 }], address_display: '上海' };

const view = (messages: PurchaseMessage[]) =>
  messages.map((message) => ({
    key: message.key.replace(/\d+$/, '#'),
    role: message.role,
    text: message.content.kind === 'text' ? message.content.text : message.content.kind,
    streaming: Boolean(message.streaming),
  }));

const processOf = (messages: PurchaseMessage[]) => {
  const found = messages.find((message) => message.content.kind === 'process');
  return found?.content.kind === 'process' ? found.content.process : null;
};

const stateReads = (backend: ReturnType<typeof fakeBackend>) =>
  backend.calls.filter((call) => call.path === `${base}/sessions/${sid}/state`).length;

useSignedInChatTests();

describe('a text turn applied event by event', () => {
  it('builds bubbles, the timeline, the options and the card in stream order', async () => {
    const { backend, store } = await startedChat({ session_status: 'active', ...card });
    void store.sendPurchaseMessage('买两瓶');
    await flush();
    const request = backend.calls.find((call) => call.path.endsWith('/chat'))!;
    expect(request.body).toEqual({ message: '买两瓶', model: 'opencode:deepseek-v4.1-flash' });
    expect(request.init.headers).toMatchObject({
      Accept: 'text/event-stream',
      'X-Operator-Id': '7',
    });
    expect(JSON.parse(sessionStorage.getItem(awaitingKey)!)).toMatchObject({
      sessionId: sid,
      text: '买两瓶',
    });

    const stream = backend.lastStream();
    for (const event of [
      { type: 'thinking_chunk', content: '先看' },
      { type: 'thinking_chunk', payload: { content: '库存' } },
      { type: 'heartbeat' },
      { message_type: 'system_seed', content: '客户偏好：大瓶' },
      { type: 'progress_chunk', content: '查询商品' },
      { type: 'tool_start', message_type: 'tool_call', tool_name: 'open_purchase_form' },
      { type: 'text_chunk', content: '好的，' },
      { type: 'text_chunk', payload: { delta: '已加入' } },
      {
        type: 'tool_result',
        message_type: 'tool_result',
        tool_name: 'open_purchase_form',
        success: true,
      },
      { type: 'tool_start', tool_name: 'preview_purchase_form' },
      { type: 'kefu_options_card', payload: { question: '哪种？', options: ['大瓶'] } },
      { type: 'kefu_options_card', payload: { question: '规格？', options: ['500ml', '1L'] } },
      { type: 'order_confirm_card', payload: card },
      { type: 'done' },
    ]) {
      stream.send(event);
    }
    stream.close();
    await flush();

    const state = store.getSnapshot();
    expect(view(state.messages)).toEqual([
      { key: 'welcome', role: 'ai', text: expect.stringContaining('王姐'), streaming: false },
      { key: 'user-#', role: 'user', text: '买两瓶', streaming: false },
      { key: 'ai-process-asst-#', role: 'tool', text: 'process', streaming: false },
      { key: 'asst-#', role: 'ai', text: '好的，已加入', streaming: false },
      { key: 'system-seed-#', role: 'system', text: '客户偏好：大瓶', streaming: false },
      {
        key: 'kefu-options-card',
        role: 'ai',
        text: '规格？\n\n1. 500ml\n2. 1L\n\n请直接回复选项内容',
        streaming: false,
      },
    ]);
    const process = processOf(state.messages)!;
    expect(process).toMatchObject({
      thinking: '先看库存',
      thinkingDone: true,
      note: '查询商品',
      done: true,
    });
    const step = (name: string) => process.steps.find((item) => item.toolName === name);
    expect(step('open_purchase_form')).toMatchObject({ status: 'done', summary: '完成' });
    expect(step('preview_purchase_form')).toMatchObject({
      status: 'done',
      summary: '订单核算完成',
    });
    expect(state.card).toMatchObject(card);
    expect(state).toMatchObject({ streaming: false, awaiting: false });
    expect(sessionStorage.getItem(awaitingKey)).toBeNull();
    expect(stateReads(backend)).toBeGreaterThan(0);
  });

  it('finishes a thinking-only stream: the empty answer goes, the chat awaits and verifies', async () => {
    const { backend, store } = await startedChat();
    void store.sendPurchaseMessage('在吗');
    await flush();
    const stream = backend.lastStream();
    stream.send({ type: 'thinking_chunk', content: '思考中' });
    stream.raw('data: {"type":"thinking_chunk","content":"…","final":true}');
    stream.close();
    await flush();

    const state = store.getSnapshot();
    expect(state.messages.some((message) => message.key.startsWith('asst-'))).toBe(false);
    expect(processOf(state.messages)).toMatchObject({
      thinking: '思考中…',
      thinkingDone: true,
      done: true,
    });
    expect(state).toMatchObject({ streaming: false, awaiting: true });
    expect(stateReads(backend)).toBe(1);
  });

  // A card event with nothing to show would put an empty review pane where the card was.
  it.each([
    ['steps whose index names none', { pending_substeps: [{ kind: 'sf_flag' }], current_substep_index: 2 }],
    ['no card at all', 'x'],
  ])('leaves the shown card for a card event with %s', async (_name, payload) => {
    const { store, stream } = await streamingChat('下单');
    stream.send({ type: 'order_confirm_card', payload: card });
    await flush();
    const shown = store.getSnapshot().card;
    stream.send({ type: 'order_confirm_card', payload });
    await flush();
    expect(store.getSnapshot().card).toBe(shown);
  });

  // A card the backend calls out of date must not leave the older card's amounts up for submission.
  it('takes the shown card down for a card event whose preview is out of date', async () => {
    const { store, stream } = await streamingChat('下单');
    stream.send({ type: 'order_confirm_card', payload: card });
    await flush();
    stream.send({ type: 'order_confirm_card', payload: { ...card, preview_dirty: true } });
    await flush();
    expect(store.getSnapshot().card).toBeNull();
  });

  // A state nests the card it also spells out; the duplicate-order card merged into it must win.
  it('merges a duplicate-order card into a card the state brought', async () => {
    const { backend, store } = await startedChat();
    void store.sendPurchaseMessage('再下一单');
    await flush();
    const stream = backend.lastStream();
    const old = { ...card, duplicate_order_guard: { existing_order_no: 'A0' } };
    stream.send({ type: 'state_update', payload: { ...old, order_confirm_card: old } });
    const items = [{ product_id: 'p2', count: 2 }];
    stream.send({
      type: 'duplicate_order_confirm_card',
      payload: { ...card, order_items: items, existing_order_no: 'A1' },
    });
    await flush();
    expect(confirmCardPayload(store.getSnapshot().card)).toMatchObject({
      order_items: items,
      duplicate_order_guard: { existing_order_no: 'A1' },
    });
  });

  it('marks a duplicate-order card as its own guard and a terminal error replaces the answer', async () => {
    const { backend, store, notices } = await startedChat();
    void store.sendPurchaseMessage('再下一单');
    await flush();
    const stream = backend.lastStream();
    stream.send({ type: 'text_chunk', content: '正在处理' });
    stream.send({
      type: 'duplicate_order_confirm_card',
      payload: { ...card, existing_order_no: 'A1' },
    });
    await flush();
    expect(store.getSnapshot().card?.duplicate_order_guard).toMatchObject({
      existing_order_no: 'A1',
    });
    stream.send({ type: 'error', message: 'draft_status_submitted: locked', detail: 'x' });
    // Words after it are the agent's, not the page's verdict to be added to.
    stream.send({ type: 'text_chunk', content: '，请稍候' });
    stream.close();
    await flush();

    const state = store.getSnapshot();
    const answer = state.messages.find((message) => message.key.startsWith('asst-'))!;
    expect(answer).toMatchObject({
      content: { text: '订单已提交，无法继续修改' },
      streaming: false,
    });
    expect(processOf(state.messages)).toMatchObject({
      failed: true,
      errorTitle: '订单已提交，无法继续修改',
    });
    expect(notices).toContainEqual(['error', '订单已提交，无法继续修改']);
    expect(state.awaiting).toBe(false);
  });
});

describe('the response timer', () => {
  // The turn already ended and its state was read: a stream the backend leaves open is only
  // closed, with no word of a time-out that would have the operator send the message again.
  it.each([
    ['done', { type: 'done' }],
    ['error', { type: 'error', message: '处理失败' }],
  ])('closes a stream left open after "%s" quietly', async (_name, end) => {
    const { backend, store, notices, stream } = await streamingChat('查一下');
    stream.send({ type: 'tool_start', tool_name: 'search_products' });
    stream.send({ type: 'tool_result', tool_name: 'search_products', success: true });
    stream.send({ type: 'text_chunk', content: '好的' });
    stream.send(end);
    await flush();
    const told = [...notices];
    const shown = store.getSnapshot().messages;
    const reads = stateReads(backend);
    await vi.advanceTimersByTimeAsync(60000);
    await flush();
    const signal = backend.calls.find((call) => call.path.endsWith('/chat'))!.init.signal!;
    expect(signal.aborted).toBe(true);
    expect(notices).toEqual(told);
    expect(store.getSnapshot().messages).toEqual(shown);
    expect(store.getSnapshot().streaming).toBe(false);
    expect(stateReads(backend)).toBe(reads);
  });

  // Words the backend streams after the end are kept, and the bubble holding them stops
  // streaming when the timer closes the stream.
  it.each([
    ['done', { type: 'done' }],
    ['error', { type: 'error', message: '处理失败' }],
  ])('leaves no bubble streaming when words follow "%s" and the stream then hangs', async (_name, end) => {
    const { store, stream } = await streamingChat('查一下');
    stream.send({ type: 'text_chunk', content: '好的' });
    stream.send(end);
    stream.send({ type: 'text_chunk', content: '，还有' });
    await flush();
    await vi.advanceTimersByTimeAsync(60000);
    await flush();
    const answer = view(store.getSnapshot().messages).find((message) => message.key === 'asst-#');
    expect(answer).toMatchObject({ text: '好的，还有', streaming: false });
    expect(store.getSnapshot().streaming).toBe(false);
  });

  // A step the backend starts after the end shows in the timeline; however the stream then ends,
  // the timeline does not run on.
  it.each([
    ['done', 'closes', { type: 'done' }],
    ['done', 'hangs', { type: 'done' }],
    ['error', 'closes', { type: 'error', message: '处理失败' }],
    ['error', 'hangs', { type: 'error', message: '处理失败' }],
  ])('leaves nothing running when a step follows "%s" and the stream then %s', async (_name, how, end) => {
    const { store, stream } = await streamingChat('查一下');
    stream.send({ type: 'text_chunk', content: '好的' });
    stream.send(end);
    stream.send({ type: 'tool_start', tool_name: 'search_products' });
    stream.send({ type: 'text_chunk', content: '，还有' });
    await flush();
    if (how === 'closes') stream.close();
    else await vi.advanceTimersByTimeAsync(60000);
    await flush();
    const { messages } = store.getSnapshot();
    const answer = view(messages).find((message) => message.key === 'asst-#');
    expect(answer).toMatchObject({ text: '好的，还有', streaming: false });
    expect(processOf(messages)).toMatchObject({ active: false, done: true });
    expect(store.getSnapshot().streaming).toBe(false);
  });

  // The agent submits the order itself, which closes the session under the turn.
  const agentOrders = (stream: { send(event: object): void }) => {
    stream.send({ type: 'tool_start', tool_name: 'submit_purchase_form' });
    stream.send({
      type: 'tool_result',
      tool_name: 'submit_purchase_form',
      success: true,
      detail: { order_no: 'D7' },
    });
  };

  // The agent's own order closed the session under the turn: nothing of the stream applies any
  // more, and there is no session to send the message to again.
  it.each([
    ['its "done" then comes', [{ type: 'done' }]],
    ['nothing more comes', []],
  ])('closes quietly a stream left open after the agent’s own order, when %s', async (_name, after) => {
    const { backend, store, notices, stream } = await streamingChat('直接下单');
    agentOrders(stream);
    for (const event of after) stream.send(event);
    await flush();
    const told = [...notices];
    await vi.advanceTimersByTimeAsync(60000);
    await flush();
    const signal = backend.calls.find((call) => call.path.endsWith('/chat'))!.init.signal!;
    expect(signal.aborted).toBe(true);
    const state = store.getSnapshot();
    expect(notices).toEqual(told);
    expect(state).toMatchObject({ sessionId: null, streaming: false });
    expect(view(state.messages).find((message) => message.key === 'asst-#')).toMatchObject({
      text: '',
      streaming: false,
    });
    expect(processOf(state.messages)).toMatchObject({ failed: false, done: true });
    expect(state.messages.at(-1)!.content.kind).toBe('orderSuccess');
  });

  // The turn ends with its stream's end as a turn of an open session does, and nothing the stream
  // sends after the order applies, not even an error naming the draft the order finished.
  it.each([
    ['"done"', { type: 'done' }],
    ['"end"', { type: 'end' }],
    ['an "error" naming its finished draft', { type: 'error', message: 'draft_status_submitted' }],
    ['nothing and closes', 'closes'],
    ['nothing and breaks off', 'breaks off'],
  ])('ends the turn the agent’s own order closed when its stream says %s', async (_name, end) => {
    const { store, notices, stream } = await streamingChat('直接下单');
    stream.send({ type: 'text_chunk', content: '好的' });
    agentOrders(stream);
    await flush();
    const told = [...notices];
    if (end === 'closes') stream.close();
    else if (end === 'breaks off') stream.fail(new Error('reset'));
    else {
      stream.send(end);
      stream.send({ type: 'tool_start', tool_name: 'search_products' });
      stream.send({ type: 'text_chunk', content: '，还有' });
    }
    await flush();
    const ended = store.getSnapshot();
    expect(ended.streaming).toBe(false);
    expect(view(ended.messages).find((message) => message.key === 'asst-#')).toMatchObject({
      text: '好的',
      streaming: false,
    });
    expect(processOf(ended.messages)).toMatchObject({ active: false, failed: false, done: true });
    expect(ended.messages.at(-1)!.content.kind).toBe('orderSuccess');
    await vi.advanceTimersByTimeAsync(60000);
    await flush();
    expect(notices).toEqual(told);
    expect(store.getSnapshot().messages).toEqual(ended.messages);
  });

  it('lives on heartbeats and ends the turn after 60 s of silence', async () => {
    const { backend, store, notices } = await startedChat();
    void store.sendPurchaseMessage('查一下');
    await flush();
    const stream = backend.lastStream();
    const signal = backend.calls.find((call) => call.path.endsWith('/chat'))!.init.signal!;
    await vi.advanceTimersByTimeAsync(59000);
    stream.send({ type: 'heartbeat' });
    await flush();
    await vi.advanceTimersByTimeAsync(59999);
    expect(signal.aborted).toBe(false);

    await vi.advanceTimersByTimeAsync(1);
    await flush();
    const state = store.getSnapshot();
    expect(signal.aborted).toBe(true);
    expect(notices).toContainEqual(['error', 'AI 助手响应超时，请重新发送消息']);
    const answer = state.messages.find((message) => message.key.startsWith('asst-'))!;
    expect(answer).toMatchObject({ content: { text: '连接超时，请重新发送' }, streaming: false });
    expect(processOf(state.messages)).toMatchObject({
      failed: true,
      errorTitle: '响应超时',
      errorDetail: '',
    });
    expect(state).toMatchObject({ streaming: false, awaiting: false });
    expect(sessionStorage.getItem(awaitingKey)).toBeNull();
  });

  it('ends the turn after 60 s when the answer never begins', async () => {
    const { backend, store, notices } = await startedChat();
    // The backend takes the request and sends nothing back, not even the answer's head; only an
    // abort ends the wait, as with the browser's fetch and the shell's stream.
    let signal: AbortSignal | undefined;
    backend.streamImpl.mockImplementationOnce(async (_address, init = {}) => {
      signal = init.signal ?? undefined;
      return new Promise<Response>((_resolve, reject) =>
        signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
      );
    });
    void store.sendPurchaseMessage('查一下');
    await flush();
    await vi.advanceTimersByTimeAsync(59999);
    expect(store.getSnapshot().streaming).toBe(true);

    await vi.advanceTimersByTimeAsync(1);
    await flush();
    const state = store.getSnapshot();
    expect(signal?.aborted).toBe(true);
    expect(state.streaming).toBe(false);
    expect(notices).toContainEqual(['error', 'AI 助手响应超时，请重新发送消息']);
    const answer = state.messages.find((message) => message.key.startsWith('asst-'))!;
    expect(answer).toMatchObject({ content: { text: '连接超时，请重新发送' }, streaming: false });
  });

  it.each([
    ['only blanks so far', ['\n', ' '], '连接超时，请重新发送'],
    ['words so far', ['\n', '好的'], '\n好的'],
  ])('words a timed-out answer that has %s', async (_name, chunks, text) => {
    const { store, stream } = await streamingChat('查一下');
    for (const content of chunks) stream.send({ type: 'text_chunk', content });
    await flush();
    await vi.advanceTimersByTimeAsync(60000);
    await flush();
    const answer = store.getSnapshot().messages.find((message) => message.key.startsWith('asst-'));
    expect(answer).toMatchObject({ content: { text }, streaming: false });
  });

  it('asks the shell for a read limit longer than its own timer', async () => {
    const { backend, store } = await startedChat();
    void store.sendPurchaseMessage('查一下');
    await flush();
    const init = backend.calls.find((call) => call.path.endsWith('/chat'))!.init;
    expect(init.inactivityTimeoutMs).toBeGreaterThan(60000);
  });
});

describe('a stream that fails', () => {
  it('shows an upstream refusal, drops the empty answer and does not await', async () => {
    const { backend, store, notices } = await startedChat();
    void store.sendPurchaseMessage('下单');
    await flush();
    backend
      .lastStream()
      .fail(new HttpStatusError(500, JSON.stringify({ detail: [{ msg: 'a' }, { msg: 'b' }] })));
    await flush();
    const state = store.getSnapshot();
    expect(notices).toContainEqual(['error', '请求失败（500）：a；b']);
    expect(state.messages.some((message) => message.key.startsWith('asst-'))).toBe(false);
    expect(state).toMatchObject({ streaming: false, awaiting: false });
    expect(stateReads(backend)).toBe(1);
  });

  it.each([
    [
      'text',
      (store: Awaited<ReturnType<typeof startedChat>>['store']) => store.sendPurchaseMessage('下单'),
    ],
    [
      'image',
      (store: Awaited<ReturnType<typeof startedChat>>['store']) =>
        store.sendPurchaseImages('看图', [
          { file: new File(['x'], 'a.png', { type: 'image/png' }), name: 'a.png' },
        ]),
    ],
  ])(
    'ends the %s answer’s streaming when the stream breaks off, keeping its text',
    async (_kind, send) => {
      const { backend, store } = await startedChat();
      void send(store);
      await flush();
      const stream = backend.lastStream();
      stream.send({ type: 'text_chunk', content: '已选好商品' });
      await flush();
      stream.fail(new Error('stream_channel_closed'));
      await flush();
      const answer = store
        .getSnapshot()
        .messages.find((message) => message.key.startsWith('asst-'))!;
      expect(answer).toMatchObject({
        content: { text: '已选好商品\n\n读取响应失败' },
        streaming: false,
      });
      expect(store.getSnapshot().streaming).toBe(false);
    },
  );

  it.each([
    ['a text turn refused with 503', 'text', 503, '请求失败（503）'],
    ['an image turn refused with 400', 'image', 400, '图片格式或数量不符合要求'],
    ['an image turn refused with 500', 'image', 500, '请求失败（500）'],
  ])('puts %s into the answer and verifies', async (_name, kind, status, text) => {
    const { backend, store, notices } = await startedChat();
    backend.streamImpl.mockResolvedValueOnce(jsonResponse(status, { detail: 'no' }));
    const before = stateReads(backend);
    await (kind === 'text'
      ? store.sendPurchaseMessage('下单')
      : store.sendPurchaseImages('看图', [
          { file: new File(['x'], 'a.png', { type: 'image/png' }), name: 'a.png' },
        ]));
    await flush();
    const state = store.getSnapshot();
    const answer = state.messages.find((message) => message.key.startsWith('asst-'))!;
    expect(answer).toMatchObject({ content: { text }, streaming: false });
    expect(state.streaming).toBe(false);
    expect(stateReads(backend)).toBe(before + 1);
    // Nothing is left to call the refused turn timed out later.
    await vi.advanceTimersByTimeAsync(60000);
    await flush();
    expect(store.getSnapshot().messages).toEqual(state.messages);
    expect(notices).not.toContainEqual(['error', 'AI 助手响应超时，请重新发送消息']);
  });

  // Inside the shell the refusal arrives as a failed body carrying the upstream status.
  it.each([
    [400, '图片格式或数量不符合要求'],
    [500, '请求失败（500）'],
  ])('reads an image turn the shell refused with %i as the browser does', async (status, text) => {
    const { backend, store, notices } = await startedChat();
    void store.sendPurchaseImages('看图', [
      { file: new File(['x'], 'a.png', { type: 'image/png' }), name: 'a.png' },
    ]);
    await flush();
    const before = stateReads(backend);
    backend.lastStream().fail(new HttpStatusError(status, JSON.stringify({ detail: 'bad image' })));
    await flush();
    const state = store.getSnapshot();
    const answers = state.messages.filter((message) => message.key.startsWith('asst-'));
    expect(answers).toMatchObject([{ content: { text }, streaming: false }]);
    expect(notices.filter(([kind]) => kind === 'error')).toEqual([]);
    expect(state).toMatchObject({ streaming: false, awaiting: false });
    expect(stateReads(backend)).toBe(before + 1);
  });

  it('puts a network failure into the answer and leaves no marker', async () => {
    const { backend, store } = await startedChat();
    backend.streamImpl.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    await store.sendPurchaseMessage('下单');
    await flush();
    const answer = store.getSnapshot().messages.find((message) => message.key.startsWith('asst-'))!;
    expect(answer).toMatchObject({ content: { text: '网络异常，请稍后重试' }, streaming: false });
    expect(sessionStorage.getItem(awaitingKey)).toBeNull();
  });
});

describe('a send the backend never took or refused', () => {
  it.each([
    [
      'the shell’s unreachable backend',
      (backend: ReturnType<typeof fakeBackend>) => backend.lastStream().fail('upstream_unavailable'),
      '网络异常，请稍后重试',
    ],
    [
      'a refused path',
      (backend: ReturnType<typeof fakeBackend>) => backend.lastStream().fail('bad_path'),
      '网络异常，请稍后重试',
    ],
    [
      'an upstream refusal',
      (backend: ReturnType<typeof fakeBackend>) =>
        backend.lastStream().fail(new HttpStatusError(503, '{"detail":"busy"}')),
      '请求失败（503）：busy',
    ],
  ])('after %s frees the composer at once, also when the page shows again', async (_name, end, text) => {
    const { backend, store, notices } = await startedChat();
    void store.sendPurchaseMessage('下单');
    await flush();
    end(backend);
    await flush();
    const shown = [
      ...notices.map(([, notice]) => notice),
      ...store.getSnapshot().messages.map((message) =>
        message.content.kind === 'text' ? message.content.text : '',
      ),
    ];
    expect(shown).toContain(text);
    expect(store.getSnapshot()).toMatchObject({ streaming: false, awaiting: false });
    expect(sessionStorage.getItem(awaitingKey)).toBeNull();
    store.onVisible();
    await flush();
    expect(store.getSnapshot().awaiting).toBe(false);
  });
});

describe('the poll after a turn that did not end', () => {
  const userText = { seq: 1, role: 'user', message_type: 'text', content: '买两瓶' };
  const stored = { seq: 2, role: 'assistant', message_type: 'text', content: '已选好商品，共两瓶，请确认' };
  it.each([
    [
      'a stream cut after its first chunk',
      async (backend: ReturnType<typeof fakeBackend>) => {
        backend.lastStream().send({ type: 'text_chunk', content: '已选好商品' });
        await flush();
        backend.lastStream().fail(new Error('stream_channel_closed'));
      },
    ],
    [
      'a reply later than the response timer',
      async () => {
        await vi.advanceTimersByTimeAsync(60000);
      },
    ],
  ])('after %s shows the stored reply once', async (_name, end) => {
    const { backend, store } = await startedChat();
    void store.sendPurchaseMessage('买两瓶');
    await flush();
    await end(backend);
    await flush();
    backend.routes[`GET ${base}/sessions/${sid}/messages`] = () => ({ json: [userText, stored] });
    await store.pollOnce();
    await flush();
    const shown = store
      .getSnapshot()
      .messages.filter((message) => message.content.kind === 'text')
      .map((message) => (message.content.kind === 'text' ? message.content.text : ''));
    expect(shown.filter((text) => text === '买两瓶')).toHaveLength(1);
    expect(shown).toContain('已选好商品，共两瓶，请确认');
    expect(store.getSnapshot().awaiting).toBe(false);
    await store.pollOnce();
    expect(
      store.getSnapshot().messages.filter(
        (message) =>
          message.content.kind === 'text' && message.content.text === '已选好商品，共两瓶，请确认',
      ),
    ).toHaveLength(1);
  });

  it('after a whole turn and a broken one with no poll between shows each stored reply once', async () => {
    const { backend, store } = await startedChat();
    void store.sendPurchaseMessage('买两瓶');
    await flush();
    backend.lastStream().send({ type: 'text_chunk', content: '已选好商品，共两瓶，请确认' });
    backend.lastStream().send({ type: 'done' });
    backend.lastStream().close();
    await flush();
    void store.sendPurchaseMessage('再加一瓶');
    await flush();
    backend.lastStream().send({ type: 'text_chunk', content: '好的' });
    await flush();
    backend.lastStream().fail(new Error('stream_channel_closed'));
    await flush();
    backend.routes[`GET ${base}/sessions/${sid}/messages`] = () => ({
      json: [
        userText,
        stored,
        { seq: 3, role: 'user', message_type: 'text', content: '再加一瓶' },
        { seq: 4, role: 'assistant', message_type: 'text', content: '好的，已加到三瓶' },
      ],
    });
    await store.pollOnce();
    await flush();
    const shown = texts(store.getSnapshot().messages).filter((text) => text !== 'process');
    expect(shown.slice(1)).toEqual(['买两瓶', '已选好商品，共两瓶，请确认', '再加一瓶', '好的，已加到三瓶']);
  });
});

describe('turn preconditions', () => {
  it('warns without a session and refuses a terminal one', async () => {
    const backend = fakeBackend({});
    const { store, notices } = makeChat(backend);
    store.show();
    await store.sendPurchaseMessage('hi');
    expect(notices).toContainEqual(['warning', '代购会话未创建，请先点击「开始代购」']);

    const opened = await startedChat({ session_status: 'active', draft_status: 'submitted' });
    await opened.store.refreshPurchaseState(sid, false);
    await opened.store.sendPurchaseMessage('hi');
    expect(opened.notices).toContainEqual(['warning', '会话已提交，请重新进入代购']);
    expect(opened.backend.streams).toHaveLength(0);
  });

  // The failed timeline of a session its order closed still offers its retry: nothing would
  // ever send it, and held in the queue it would keep the chat for good.
  it('warns of a retry asked with no session open and holds nothing of it', async () => {
    const { store, notices, backend } = await startedChat();
    store.leavePurchaseSession();
    store.retryStep();
    await flush();
    expect(notices).toContainEqual(['warning', '代购会话未创建，请先点击「开始代购」']);
    expect(store.idle()).toBe(true);
    expect(backend.streams).toHaveLength(0);
  });

  it('answers in the bubble when the login is gone', async () => {
    const { store } = await startedChat();
    localStorage.removeItem('token');
    await store.sendPurchaseMessage('hi');
    const state = store.getSnapshot();
    const answer = state.messages.find((message) => message.key.startsWith('asst-'))!;
    expect(answer.content).toEqual({
      kind: 'text',
      text: '登录凭证已失效，请刷新页面重新登录后再试',
    });
    expect(state).toMatchObject({ streaming: false, awaiting: false });
    expect(sessionStorage.getItem(awaitingKey)).toBeNull();
  });
});

describe('quick messages', () => {
  it('wait for the streaming turn and for an awaited reply, then go one per turn', async () => {
    const { backend, store } = await startedChat();
    void store.sendPurchaseMessage('第一句');
    await flush();
    store.queueQuickMessage('用原话作备注');
    store.queueQuickMessage('上一步操作失败了，请重试');
    expect(backend.streams).toHaveLength(1);

    backend.lastStream().send({ type: 'text_chunk', content: '在处理' });
    backend.lastStream().close();
    await flush();
    // The turn ended without "done": the reply is awaited, so the queue holds.
    expect(store.getSnapshot().awaiting).toBe(true);
    expect(backend.streams).toHaveLength(1);

    backend.routes[`GET ${base}/sessions/${sid}/messages`] = () => ({
      json: [{ seq: 9, role: 'assistant', message_type: 'text', content: '好了' }],
    });
    await store.pollOnce();
    await flush();
    expect(store.getSnapshot().awaiting).toBe(false);
    expect(backend.streams).toHaveLength(2);
    expect(
      backend.calls
        .filter((call) => call.path.endsWith('/chat'))
        .map((call) => (call.body as { message: string }).message),
    ).toEqual(['第一句', '用原话作备注']);

    backend.lastStream().send({ type: 'done' });
    backend.lastStream().close();
    await flush();
    expect(backend.streams).toHaveLength(3);
  });
});

describe('copying a step’s error', () => {
  it.each([
    ['a clipboard that takes it', async () => {}, ['success', '错误详情已复制']],
    [
      'a clipboard that refuses it',
      () => Promise.reject(new Error('denied')),
      ['error', '复制失败，请手动选择文本'],
    ],
    ['no clipboard', null, ['warning', '当前环境不支持自动复制']],
  ])('with %s says so', async (_name, writeClipboard, notice) => {
    const written: string[] = [];
    const { store, notices } = makeChat(fakeBackend(), {
      writeClipboard: writeClipboard
        ? (text) => {
            written.push(text);
            return writeClipboard();
          }
        : null,
    });
    await store.copyError('库存不足');
    expect(notices).toEqual([notice]);
    expect(written).toEqual(writeClipboard ? ['库存不足'] : []);
  });
});

describe('a failure worded in blank text', () => {
  it.each<[string, Record<string, unknown>, string]>([
    ['a blank message before a worded detail', { message: '  ', detail: '库存不足' }, '库存不足'],
    ['an empty message and no detail', { message: '' }, '处理失败'],
    ['a blank message and a blank detail', { message: '\n', detail: ' ' }, '处理失败'],
  ])('an error event with %s says the next worded reason', async (_name, fields, text) => {
    const { backend, store, notices } = await startedChat();
    void store.sendPurchaseMessage('查一下');
    await flush();
    const stream = backend.lastStream();
    stream.send({ type: 'tool_start', tool_name: 'open_purchase_form' });
    stream.send({ type: 'error', ...fields });
    stream.close();
    await flush();
    expect(notices).toContainEqual(['error', text]);
    expect(processOf(store.getSnapshot().messages)).toMatchObject({
      failed: true,
      errorTitle: text,
    });
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['a blank summary before a worded reason', { summary: '  ', erp_msg: '库存不足' }, '库存不足'],
    ['a blank summary and a blank reason', { summary: '\n', erp_msg: ' ' }, '调用失败'],
  ])('a refused step with %s says the next worded reason', async (_name, fields, text) => {
    const { store, stream } = await streamingChat('查一下');
    stream.send({ type: 'tool_start', tool_name: 'query_stock' });
    stream.send({
      type: 'tool_result',
      message_type: 'tool_result',
      tool_name: 'query_stock',
      success: false,
      ...fields,
    });
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    expect(processOf(store.getSnapshot().messages)).toMatchObject({
      failed: true,
      errorTitle: text,
    });
  });
});

describe('a step named in its second member', () => {
  it('is shown when the first name is blank', async () => {
    const { store, stream } = await streamingChat('查一下');
    stream.send({ type: 'tool_start', tool_name: ' ', name: 'query_stock' });
    stream.send({ type: 'tool_result', tool_name: '\n', name: 'query_stock', success: false });
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    const process = processOf(store.getSnapshot().messages);
    expect(process?.steps.filter((step) => step.status !== 'pending')).toEqual([
      { toolName: 'query_stock', status: 'error', summary: '调用失败' },
    ]);
  });
});

describe('a progress note, thinking or system seed of blanks alone', () => {
  it.each([
    ['a progress note', { type: 'progress_chunk', content: ' \n ' }],
    ['thinking', { type: 'thinking_chunk', content: ' \n ', final: true }],
    ['a system seed', { message_type: 'system_seed', content: ' \n ' }],
  ])('%s shows nothing, as an empty one shows nothing', async (_name, event) => {
    const { store, stream } = await streamingChat('查一下');
    stream.send(event);
    stream.send({ type: 'text_chunk', content: '好的' });
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    expect(texts(store.getSnapshot().messages).slice(1)).toEqual(['查一下', '好的']);
  });
});

describe('a progress note or system seed whose content is blanks', () => {
  it('takes the words the payload holds', async () => {
    const { store, stream } = await streamingChat('查一下');
    stream.send({ message_type: 'system_seed', content: ' ', payload: { content: '客户偏好：大瓶' } });
    stream.send({ type: 'progress_chunk', content: ' \n', payload: { content: '查询商品' } });
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    const { messages } = store.getSnapshot();
    expect(texts(messages).slice(1)).toContain('客户偏好：大瓶');
    expect(processOf(messages)?.note).toBe('查询商品');
  });
});

describe('an option question without a worded option', () => {
  it('is skipped, so the question asked before stays as it was', async () => {
    const { store, stream } = await streamingChat('买');
    stream.send({ type: 'kefu_options_card', payload: { question: '规格？', options: ['1L'] } });
    for (const options of [[' ', { label: '' }, null, []], [], '大瓶']) {
      stream.send({ type: 'kefu_options_card', payload: { question: '哪种？', options } });
    }
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    const asked = store
      .getSnapshot()
      .messages.filter((message) => message.key.startsWith('kefu-options-'));
    expect(texts(asked)).toEqual(['规格？\n\n1. 1L\n\n请直接回复选项内容']);
  });
});

describe('a screenshot request', () => {
  it.each([
    ['its worded note', { note: '请上传截图' }, '请上传截图'],
    ['no note for a blank one', { note: ' \n' }, ''],
    ['no note for one that is no text', { note: ['截图'] }, ''],
  ])('shows the uploader with %s', async (_name, payload, note) => {
    const { backend, store } = await startedChat();
    void store.sendPurchaseMessage('充值');
    await flush();
    backend.lastStream().send({ type: 'image_request_card', payload });
    backend.lastStream().close();
    await flush();
    const uploader = store
      .getSnapshot()
      .messages.find((message) => message.content.kind === 'uploader');
    expect(uploader?.content).toMatchObject({ kind: 'uploader', note });
  });
});

describe('events of any shape', () => {
  const eventNames = [
    'type', 'message_type', 'tool_name', 'name', 'content', 'delta', 'message', 'payload',
    'summary', 'erp_msg', 'detail', 'success', 'final', 'note', 'upload_path', 'question',
    'options', 'kind', 'state', 'data', 'order_no', 'error_code', 'pay_money', 'need_pay',
  ];
  const reasons = fc.constantFrom('', ' ', '\n', '库存不足');
  // A detail may also come as a flag or an empty record, which says nothing either.
  const details = fc.oneof(reasons, fc.constantFrom(true, false, {}, []));
  const head = fc.record(
    {
      type: fc.constantFrom(
        'thinking_chunk', 'progress_chunk', 'text_chunk', 'tool_start', 'tool_result',
        'image_request_card', 'repurchase_candidate_card', 'kefu_options_card',
        'order_confirm_card', 'state_update', 'error', 'done', 'constructor',
      ),
      message_type: fc.constantFrom('thinking', 'system_seed', 'progress', 'text', 'tool_result'),
      tool_name: fc.constantFrom('query_stock', 'submit_purchase_form', 'submit_prepay_recharge'),
      success: fc.boolean(),
      // Reasons worded, blank or empty, where the agent puts them.
      ...Object.fromEntries(['message', 'summary', 'erp_msg'].map((name) => [name, reasons])),
      detail: details,
    },
    { requiredKeys: [] },
  );
  const events = fc.array(
    fc.tuple(recordShapes(eventNames), head).map(([members, kind]) => ({ ...members, ...kind })),
    { maxLength: 6 },
  );

  it('end the turn with worded notices and timelines, never code', async () => {
    await fc.assert(
      fc.asyncProperty(events, async (list) => {
        const { backend, store, notices } = await startedChat();
        void store.sendPurchaseMessage('查一下');
        await flush();
        const stream = backend.lastStream();
        for (const event of list) stream.send(event);
        stream.send({ type: 'done' });
        stream.close();
        await flush();
        const { messages, streaming } = store.getSnapshot();
        const process = processOf(messages);
        const worded = [
          ...notices.map(([, text]) => text),
          ...(process?.failed ? [process.errorTitle] : []),
          ...(process?.errorDetail ? [process.errorDetail] : []),
          ...(process?.steps ?? []).flatMap((step) => step.summary ?? []),
        ];
        expect(streaming).toBe(false);
        expect(textsIn(messages).filter(printsCode)).toEqual([]);
        expect(worded.filter((text) => printsCode(text) || text.trim() === '')).toEqual([]);
        expect(['true', 'false']).not.toContain(process?.errorDetail);
      }),
      { numRuns: 300 },
    );
  });
});
