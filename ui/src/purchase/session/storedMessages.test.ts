// Every stored message of a session shows exactly once on screen, in the order of its seq,
// however its turn went on screen (whole, broken, timed out, cut before an answer) and however
// the polls fall.
import { expect, it, vi } from 'vitest';
import { messageText, type PurchaseMessage } from './chatState';
import type { PurchaseChatStore } from './purchaseChatStore';
import {
  aiText,
  base,
  fakeBackend,
  flush,
  historyPath,
  makeChat,
  scriptedStream,
  sid,
  statePath,
  userText,
  useSignedInChatTests,
} from '../testkit';

const now = 1_700_000_000_000;
useSignedInChatTests(now);

type Row = Record<string, unknown> & { seq: number };
const step = (seq: number, type: 'tool_call' | 'tool_result', tool: string): Row => ({
  seq,
  role: 'assistant',
  message_type: type,
  content: { tool_name: tool, success: true, summary: `${tool} ok` },
});
const relay = (seq: number, text: string): Row => ({
  seq,
  role: 'user',
  message_type: 'text',
  content: { text, source: 'system_relay' },
});
const live = {
  steps: (tool: string) => [
    { type: 'tool_start', message_type: 'tool_call', tool_name: tool },
    { type: 'tool_result', message_type: 'tool_result', tool_name: tool, success: true },
  ],
  text: (content: string) => ({ type: 'text_chunk', content }),
};

const picturesNamed = (...names: string[]) =>
  names.map((name) => ({ name, file: new File(['x'], name, { type: 'image/png' }) }));

// A session whose backend keeps the rows the test stores; a poll answers those above its seq.
function storedSession() {
  const rows: Row[] = [];
  let held: ((rows: Row[]) => void) | null = null;
  let holdNext = false;
  const backend = fakeBackend({
    [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
    [statePath]: () => ({ json: { session_status: 'active' } }),
    [historyPath]: (call) => {
      const since = Number(new URL(call.address, 'http://page').searchParams.get('since_seq') ?? 0);
      const answer = () => rows.filter((row) => row.seq > since);
      if (!holdNext) return { json: answer() };
      holdNext = false;
      const taken = answer();
      return new Promise((resolve) => {
        held = () => resolve({ json: taken });
      });
    },
  });
  const chat = makeChat(backend);
  return {
    ...chat,
    backend,
    rows,
    store: chat.store as PurchaseChatStore,
    keep: (...added: Row[]) => rows.push(...added),
    // The next poll reads the rows stored now and answers only when released.
    holdPoll: () => {
      holdNext = true;
    },
    release: () => held?.([]),
  };
}

type Session = ReturnType<typeof storedSession>;
type Ending = 'done' | 'cut' | 'silent' | 'reset';

// One turn as its stream shows it: the events, then how the stream ends.
async function turn(
  session: Session,
  text: string,
  events: unknown[],
  ending: Ending,
  source?: string,
) {
  if (source) session.store.queueQuickMessage(text, source);
  else void session.store.sendPurchaseMessage(text);
  await flush();
  const stream = session.backend.lastStream();
  for (const event of events) stream.send(event);
  await flush();
  if (ending === 'done') {
    stream.send({ type: 'done' });
    stream.close();
  } else if (ending === 'cut') {
    stream.fail(new Error('stream_channel_closed'));
  } else if (ending === 'reset') {
    stream.fail('transport');
  } else {
    await vi.advanceTimersByTimeAsync(60000);
  }
  await flush();
}

async function poll(session: Session) {
  await session.store.pollOnce();
  await flush();
}

async function started() {
  const session = storedSession();
  session.store.show();
  await session.store.startPurchaseSession();
  await flush();
  return session;
}

// Where each stored row shows: a text or a picture in a bubble of its side (a bubble may hold
// more than one, and a failure line after them), a step in a timeline that ran it.
function placesOf(messages: readonly PurchaseMessage[], row: Row): number[] {
  const content = (typeof row.content === 'string' ? { text: row.content } : row.content) as {
    text?: string;
    tool_name?: string;
    filename?: string;
  };
  const side = row.role === 'user' ? 'user' : row.message_type === 'system_seed' ? 'system' : 'ai';
  const places: number[] = [];
  messages.forEach((message, at) => {
    const shown = message.content;
    if (shown.kind === 'text') {
      const text = row.message_type === 'image' ? content.filename : content.text;
      if (text && message.role === side && shown.text.includes(text)) places.push(at);
    } else if (shown.kind === 'process') {
      const ran = shown.process.steps.some(
        (step) => step.toolName === content.tool_name && step.status !== 'pending',
      );
      if (ran) places.push(at);
    }
  });
  return places;
}

// A seed keeps the place its stream gave it (after the turn's bubbles), wherever it is stored.
function expectEachRowOnceInOrder(session: Session) {
  const messages = session.store.getSnapshot().messages;
  const shown = session.rows.filter(
    (row) => !(typeof row.content === 'object' && row.content && 'source' in row.content),
  );
  const places = shown.map((row) => ({ row, at: placesOf(messages, row) }));
  expect(places.filter((place) => place.at.length !== 1).map(({ row }) => row.seq)).toEqual([]);
  const order = places
    .filter(({ row }) => row.message_type !== 'system_seed')
    .map((place) => place.at[0]);
  expect(order).toEqual([...order].sort((a, b) => a - b));
}

const sequences: [string, () => Promise<Session>][] = [
  [
    'a whole turn',
    async () => {
      const session = await started();
      await turn(session, '问一', [...live.steps('pick_goods'), live.text('答一')], 'done');
      session.keep(
        userText(2, '问一'),
        step(3, 'tool_call', 'pick_goods'),
        step(4, 'tool_result', 'pick_goods'),
        aiText(5, '答一'),
      );
      await poll(session);
      await poll(session);
      return session;
    },
  ],
  [
    'a broken turn',
    async () => {
      const session = await started();
      await turn(session, '问一', [...live.steps('pick_goods'), live.text('答一的')], 'cut');
      session.keep(
        userText(2, '问一'),
        step(3, 'tool_call', 'pick_goods'),
        step(4, 'tool_result', 'pick_goods'),
        aiText(5, '答一的全文'),
      );
      await poll(session);
      await poll(session);
      return session;
    },
  ],
  [
    'a whole turn, then a turn asked elsewhere in the session',
    async () => {
      const session = await started();
      await turn(session, '问一', [live.text('答一')], 'done');
      session.keep(userText(2, '问一'), aiText(3, '答一'));
      await poll(session);
      session.keep(userText(4, '别处问的'), aiText(5, '别处的答'));
      await poll(session);
      return session;
    },
  ],
  [
    'a timeout',
    async () => {
      const session = await started();
      await turn(session, '问一', [], 'silent');
      session.keep(userText(2, '问一'), aiText(3, '迟到的答一'));
      await poll(session);
      return session;
    },
  ],
  [
    'a timeout, then the question sent again before a poll',
    async () => {
      const session = await started();
      await turn(session, '问一', [], 'silent');
      await turn(session, '还在吗', [live.text('在的')], 'done');
      session.keep(
        userText(2, '问一'),
        aiText(3, '迟到的答一'),
        userText(4, '还在吗'),
        aiText(5, '在的'),
      );
      await poll(session);
      return session;
    },
  ],
  [
    'two broken turns in a row',
    async () => {
      const session = await started();
      await turn(session, '问一', [...live.steps('pick_goods'), live.text('答一的')], 'cut');
      session.keep(
        userText(2, '问一'),
        step(3, 'tool_call', 'pick_goods'),
        step(4, 'tool_result', 'pick_goods'),
      );
      await poll(session);
      expect(session.store.getSnapshot().awaiting).toBe(true);
      session.keep(aiText(5, '答一的全文'));
      await poll(session);
      expect(session.store.getSnapshot().awaiting).toBe(false);
      await turn(session, '问二', [...live.steps('fill_form'), live.text('答二的')], 'cut');
      session.keep(
        userText(6, '问二'),
        step(7, 'tool_call', 'fill_form'),
        step(8, 'tool_result', 'fill_form'),
        aiText(9, '答二的全文'),
      );
      await poll(session);
      expect(session.store.getSnapshot().awaiting).toBe(false);
      return session;
    },
  ],
  [
    'a timeout, a poll with its question alone, then a resend',
    async () => {
      const session = await started();
      await turn(session, '问一', [], 'silent');
      session.keep(userText(2, '问一'));
      await poll(session);
      await turn(session, '还在吗', [live.text('在的')], 'done');
      session.keep(aiText(3, '迟到的答一'), userText(4, '还在吗'), aiText(5, '在的'));
      await poll(session);
      await poll(session);
      return session;
    },
  ],
  [
    'a relay turn after a timeout',
    async () => {
      const session = await started();
      await turn(session, '问一', [], 'silent');
      await turn(session, '提交被拒，请调整', [live.text('已调')], 'done', 'system_relay');
      session.keep(
        userText(2, '问一'),
        aiText(3, '迟到的答一'),
        relay(4, '提交被拒，请调整'),
        aiText(5, '已调'),
      );
      await poll(session);
      return session;
    },
  ],
  [
    'a relay turn that breaks after a whole turn',
    async () => {
      const session = await started();
      await turn(session, '问一', [live.text('答一')], 'done');
      await turn(session, '提交被拒，请调整', [live.text('已调')], 'cut', 'system_relay');
      session.keep(
        userText(2, '问一'),
        aiText(3, '答一'),
        relay(4, '提交被拒，请调整'),
        step(5, 'tool_result', 'fix_form'),
        aiText(6, '已调整好了'),
      );
      await poll(session);
      return session;
    },
  ],
  [
    'a broken turn whose steps come over two polls',
    async () => {
      const session = await started();
      await turn(session, '问一', live.steps('pick_goods'), 'cut');
      session.keep(
        userText(2, '问一'),
        step(3, 'tool_call', 'pick_goods'),
        step(4, 'tool_result', 'pick_goods'),
      );
      await poll(session);
      session.keep(
        step(5, 'tool_call', 'fill_form'),
        step(6, 'tool_result', 'fill_form'),
        aiText(7, '答一'),
      );
      await poll(session);
      return session;
    },
  ],
  [
    'a poll in flight across a whole turn',
    async () => {
      const session = await started();
      session.holdPoll();
      const polling = session.store.pollOnce();
      await flush();
      await turn(session, '问一', [live.text('答一')], 'done');
      session.keep(userText(2, '问一'), aiText(3, '答一'));
      session.release();
      await polling;
      await flush();
      await poll(session);
      await poll(session);
      return session;
    },
  ],
  [
    'a broken turn right after a whole one, its reply stored after the next poll',
    async () => {
      const session = await started();
      await turn(session, '问一', [live.text('答一')], 'done');
      await turn(session, '问二', live.steps('pick_goods'), 'cut');
      session.keep(
        userText(2, '问一'),
        aiText(3, '答一'),
        userText(4, '问二'),
        step(5, 'tool_call', 'pick_goods'),
        step(6, 'tool_result', 'pick_goods'),
      );
      await poll(session);
      // The earlier turn's reply is no reply to the broken one.
      expect(session.store.getSnapshot().awaiting).toBe(true);
      session.keep(aiText(7, '答二'));
      await poll(session);
      expect(session.store.getSnapshot().awaiting).toBe(false);
      return session;
    },
  ],
  [
    'a poll asked before a broken turn, answered after it',
    async () => {
      const session = await started();
      await turn(session, '问一', [live.text('答一')], 'done');
      session.keep(userText(2, '问一'), aiText(3, '答一'));
      session.holdPoll();
      const polling = session.store.pollOnce();
      await flush();
      await turn(session, '问二', [live.text('答二的')], 'cut');
      session.keep(userText(4, '问二'), aiText(5, '答二的全文'));
      session.release();
      await polling;
      await flush();
      expect(session.store.getSnapshot().awaiting).toBe(true);
      await poll(session);
      expect(session.store.getSnapshot().awaiting).toBe(false);
      return session;
    },
  ],
  [
    'a turn cut by a reset after it was sent',
    async () => {
      const session = await started();
      await turn(session, '问一', [], 'reset');
      session.keep(userText(2, '问一'), aiText(3, '答一'));
      await poll(session);
      return session;
    },
  ],
  [
    'a turn that never reached the backend, then another',
    async () => {
      const session = await started();
      await turn(session, '问一', [], 'reset');
      await turn(session, '问二', [...live.steps('pick_goods'), live.text('答二')], 'done');
      session.keep(
        userText(2, '问二'),
        step(3, 'tool_call', 'pick_goods'),
        step(4, 'tool_result', 'pick_goods'),
        aiText(5, '答二'),
      );
      await poll(session);
      return session;
    },
  ],
  [
    'a whole picture turn whose seed is stored before its pictures',
    async () => {
      const session = await started();
      void session.store.sendPurchaseImages('看看这个', picturesNamed('a.png', 'b.png'));
      await flush();
      const stream = session.backend.lastStream();
      stream.send({ message_type: 'system_seed', content: '已载入客户档案' });
      stream.send(live.text('图里是洗发水'));
      stream.send({ type: 'done' });
      stream.close();
      await flush();
      const picture = (seq: number, filename: string): Row => ({
        seq,
        role: 'user',
        message_type: 'image',
        content: { filename },
      });
      session.keep(
        { seq: 2, role: 'system', message_type: 'system_seed', content: '已载入客户档案' },
        picture(3, 'a.png'),
        picture(4, 'b.png'),
        userText(5, '看看这个'),
        aiText(6, '图里是洗发水'),
      );
      await poll(session);
      return session;
    },
  ],
  [
    'a reload during a turn',
    async () => {
      sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
      sessionStorage.setItem(
        'dorl.purchase.awaiting.svc_cust',
        JSON.stringify({ sessionId: sid, sentAt: now - 5000, watermark: 1, text: '问一' }),
      );
      const session = storedSession();
      session.keep(
        aiText(1, '欢迎'),
        userText(2, '问一'),
        step(3, 'tool_call', 'pick_goods'),
        step(4, 'tool_result', 'pick_goods'),
      );
      session.store.show();
      await flush();
      expect(session.store.getSnapshot().awaiting).toBe(true);
      session.keep(
        step(5, 'tool_call', 'fill_form'),
        step(6, 'tool_result', 'fill_form'),
        aiText(7, '答一'),
      );
      await poll(session);
      expect(session.store.getSnapshot().awaiting).toBe(false);
      return session;
    },
  ],
];

it.each(sequences)('after %s every stored message shows once, in order', async (_name, run) => {
  const session = await run();
  expectEachRowOnceInOrder(session);
});

it('a stored question without words takes no turn’s place, so the turn shows once', async () => {
  const session = await started();
  await turn(session, '问一', [live.text('答一')], 'done');
  session.keep(userText(2, ' '), userText(3, '问一'), aiText(4, '答一'));
  await poll(session);
  const messages = session.store.getSnapshot().messages;
  expect(messages.slice(1).map(messageText)).toEqual(['问一', '答一']);
});

// Whichever of a failed turn and its resend in the same words gets the one stored question (the
// answered resend, unless a poll asked before it brings it), the turn after them keeps its own.
it('a turn after a resend in the same words shows its stored messages once', async () => {
  const session = await started();
  await turn(session, '问一', [], 'reset');
  await turn(session, '问一', [live.text('答一')], 'done');
  session.keep(userText(2, '问一'), aiText(3, '答一'));
  await poll(session);
  await turn(session, '问三', [live.text('答三')], 'done');
  const later = [userText(4, '问三'), aiText(5, '答三')];
  session.keep(...later);
  await poll(session);
  const messages = session.store.getSnapshot().messages;
  expect(later.map((row) => placesOf(messages, row).length)).toEqual([1, 1]);
  const third = messages.filter((message) => message.stored?.seqs.some((seq) => seq >= 4));
  expect(third.map((message) => [message.content, message.stored?.seqs])).toEqual([
    [{ kind: 'text', text: '问三' }, [4]],
    [{ kind: 'text', text: '答三' }, [5]],
  ]);
});

// A turn that timed out before a single event may or may not be stored, but its resend in the
// same words was answered, so it is: when only one such question is stored, it is the resend's.
// The reply then shows once, in the resend's bubble, and the timed-out turn stays as it ended.
it.each([
  ['whose answer never began', 'unanswered'],
  ['whose stream stayed silent', 'silent'],
] as const)(
  'a turn %s, sent again in the same words, leaves its resend the stored reply',
  async (_name, ending) => {
    const session = await started();
    if (ending === 'unanswered') {
      session.backend.streamImpl.mockImplementationOnce(
        async (_address, init = {}) =>
          new Promise<Response>((_resolve, reject) =>
            init.signal?.addEventListener('abort', () =>
              reject(new DOMException('aborted', 'AbortError')),
            ),
          ),
      );
      void session.store.sendPurchaseMessage('确认下单');
      await flush();
      await vi.advanceTimersByTimeAsync(60000);
      await flush();
    } else {
      await turn(session, '确认下单', [], ending);
    }
    const timedOut = session.store.getSnapshot().messages;
    expect(timedOut.map(messageText)).toContain('连接超时，请重新发送');
    await turn(session, '确认下单', [live.text('好的已下单')], 'done');
    const rows = [userText(2, '确认下单'), aiText(3, '好的已下单')];
    session.keep(...rows);
    await poll(session);
    const messages = session.store.getSnapshot().messages;
    expect(rows.map((row) => placesOf(messages, row).length)).toEqual([2, 1]);
    const asked = messages.filter((message) => message.role === 'user');
    expect(asked.map((message) => message.stored?.seqs ?? null)).toEqual([null, [2]]);
    expect(messages.slice(0, timedOut.length)).toEqual(timedOut);
  },
);

// Stored, the timed-out turn's question comes before its resend's and both are in the answer; a
// poll asked before the resend was heard cannot hold the resend's, so what it holds is the first's.
it.each([
  ['in one answer', false],
  ['partly in a poll asked before the resend', true],
])('a timed-out turn the backend stored keeps its question and reply, %s', async (_name, early) => {
  const session = await started();
  await turn(session, '确认下单', [], 'silent');
  session.keep(userText(2, '确认下单'));
  const polling = early ? (session.holdPoll(), session.store.pollOnce()) : null;
  await flush();
  await turn(session, '确认下单', [live.text('好的已下单')], 'done');
  session.keep(aiText(3, '请稍等'), userText(4, '确认下单'), aiText(5, '好的已下单'));
  session.release();
  await polling;
  await flush();
  await poll(session);
  const messages = session.store.getSnapshot().messages;
  const asked = messages.filter((message) => message.role === 'user');
  expect(asked.map((message) => message.stored?.seqs ?? null)).toEqual([[2], [4]]);
  const replies = messages.filter((message) => message.role === 'ai').map(messageText);
  const times = (text: string) => replies.filter((shown) => shown === text).length;
  expect([times('请稍等'), times('好的已下单')]).toEqual([1, 1]);
});

// Pictures pasted from the clipboard share one name, so one stored question holds that name more
// than once: all of them are the answered resend's, none left over for the timed-out turn.
it('pictures of one name, timed out and resent, leave the resend its stored reply', async () => {
  const session = await started();
  const send = async (reply: string | null) => {
    void session.store.sendPurchaseImages('看看这个', picturesNamed('image.png', 'image.png'));
    await flush();
    const stream = session.backend.lastStream();
    if (reply === null) {
      await vi.advanceTimersByTimeAsync(60000);
    } else {
      stream.send(live.text(reply));
      stream.send({ type: 'done' });
      stream.close();
    }
    await flush();
  };
  await send(null);
  const timedOut = session.store.getSnapshot().messages;
  await send('图里是洗发水');
  const picture = (seq: number): Row => ({
    seq,
    role: 'user',
    message_type: 'image',
    content: { filename: 'image.png' },
  });
  session.keep(picture(2), picture(3), userText(4, '看看这个'), aiText(5, '图里是洗发水'));
  await poll(session);
  const messages = session.store.getSnapshot().messages;
  const asked = messages.filter((message) => message.role === 'user');
  expect(asked.map((message) => message.stored?.seqs ?? null)).toEqual([null, [2, 3, 4]]);
  expect(placesOf(messages, aiText(5, '图里是洗发水'))).toHaveLength(1);
  expect(messages.slice(0, timedOut.length)).toEqual(timedOut);
});

// A turn refused with a status, or one that could not reach the backend at all, is never stored:
// its resend in the same words gets the stored question and reply, and the refusal stays.
it.each([
  ['refused with a status', async () => new Response('busy', { status: 502 })],
  [
    'that could not reach the backend',
    async () => Promise.reject(new Error('upstream_unavailable')),
  ],
  [
    'refused inside the shell',
    async () => {
      const stream = scriptedStream();
      stream.fail(Object.assign(new Error('busy'), { status: 502 }));
      return stream.response;
    },
  ],
])(
  'a turn %s, sent again in the same words, leaves its resend the stored reply',
  async (_name, fail) => {
    const session = await started();
    session.backend.streamImpl.mockImplementationOnce(fail);
    void session.store.sendPurchaseMessage('确认下单');
    await flush();
    const failed = session.store.getSnapshot().messages;
    await turn(session, '确认下单', [live.text('好的已下单')], 'done');
    session.keep(userText(2, '确认下单'), aiText(3, '好的已下单'));
    await poll(session);
    const messages = session.store.getSnapshot().messages;
    const seqsOf = (message: PurchaseMessage) => message.stored?.seqs ?? null;
    expect(messages.filter((message) => message.role === 'user').map(seqsOf)).toEqual([
      null,
      [2],
    ]);
    const reply = aiText(3, '好的已下单');
    const replies = messages.filter((message) => placesOf([message], reply).length > 0);
    expect(replies.map(seqsOf)).toEqual([[3]]);
    // The refused turn shows as it did, its refusal included.
    expect(messages.slice(0, failed.length)).toEqual(failed);
  },
);

// A slow poll asked before the resend reads the backend after the resend's question and reply
// are stored, and answers once the resend has ended: they are the resend's, as the timed-out turn
// was never stored.
it('a slow poll asked before a resend in the same words leaves the resend its reply', async () => {
  const session = await started();
  await turn(session, '确认下单', [], 'silent');
  const timedOut = session.store.getSnapshot().messages;
  let answer!: () => void;
  session.backend.routes[historyPath] = () =>
    new Promise((resolve) => (answer = () => resolve({ json: [...session.rows] })));
  const polling = session.store.pollOnce();
  await flush();
  await turn(session, '确认下单', [live.text('好的已下单')], 'done');
  session.keep(userText(1, '确认下单'), aiText(2, '好的已下单'));
  answer();
  await polling;
  await flush();
  const messages = session.store.getSnapshot().messages;
  expect(placesOf(messages, aiText(2, '好的已下单'))).toHaveLength(1);
  expect(messages.slice(0, timedOut.length)).toEqual(timedOut);
});

// A turn the backend refused is kept with its session, and the page loaded anew shows it where it
// stood: after the turns before it, also those whose stored messages had not come when it was
// refused.
const picture = (seq: number, filename: string): Row => ({
  seq,
  role: 'user',
  message_type: 'image',
  content: { filename },
});
it.each<[string, (session: Session) => Promise<void>, Row[], string[]]>([
  [
    'a whole turn whose stored messages had not come',
    (session) => turn(session, '问一', [live.text('答一')], 'done'),
    [userText(2, '问一'), aiText(3, '答一')],
    ['问一', '答一'],
  ],
  [
    'a turn shown stored, then two (one of pictures) whose stored messages had not come',
    async (session) => {
      await turn(session, '问一', [live.text('答一')], 'done');
      session.keep(userText(2, '问一'), aiText(3, '答一'));
      await poll(session);
      await poll(session);
      await turn(session, '问二', [live.text('答二')], 'done');
      void session.store.sendPurchaseImages('看看这个', picturesNamed('a.png', 'b.png'));
      await flush();
      session.backend.lastStream().send(live.text('图里是洗发水'));
      session.backend.lastStream().send({ type: 'done' });
      session.backend.lastStream().close();
      await flush();
    },
    [
      userText(4, '问二'),
      aiText(5, '答二'),
      picture(6, 'a.png'),
      picture(7, 'b.png'),
      userText(8, '看看这个'),
      aiText(9, '图里是洗发水'),
    ],
    ['问一', '答一', '问二', '答二', '[图片：a.png]', '[图片：b.png]', '看看这个', '图里是洗发水'],
  ],
])('a refused turn after %s shows after them on the page loaded anew', async (
  _name,
  before,
  rows,
  stored,
) => {
  const session = await started();
  await before(session);
  session.backend.streamImpl.mockImplementationOnce(
    async () => new Response('busy', { status: 500 }),
  );
  void session.store.sendPurchaseMessage('再来两瓶');
  await flush();
  session.keep(...rows);
  const reloaded = makeChat(session.backend).store;
  reloaded.show();
  await flush();
  const texts = reloaded.getSnapshot().messages.flatMap((message) =>
    message.content.kind === 'text' ? [message.content.text] : [],
  );
  expect(texts).toEqual([...stored, '再来两瓶', '请求失败（500）']);
});
