import { afterEach, describe, expect, it, vi } from 'vitest';
import type { HostRequestInit } from '../../host/fetch/hostFetch';
import {
  applyNoteAction,
  askAssistant,
  createManualNote,
  fetchAssistantBrief,
  listAssistantConversations,
  markAssistantRead,
} from './assistantApi';
import { readAssistantError, type FetchImpl } from './assistantRequest';
import { splitEventFrames, type AssistantEvent } from './eventFrames';

const json = (body: unknown, status = 200) =>
  new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });

function recordingFetch(answer: () => Response = () => json({})) {
  const calls: { address: string; init: HostRequestInit }[] = [];
  const fetchImpl = vi.fn(async (address: string, init: HostRequestInit) => {
    calls.push({ address, init });
    return answer();
  });
  return { calls, fetchImpl };
}

afterEach(() => localStorage.clear());

describe('assistant requests', () => {
  it('leaves blank members out of the query and sends the token', async () => {
    localStorage.setItem('token', ' tok ');
    const { calls, fetchImpl } = recordingFetch(() => json({ items: [{ id: 'c1' }] }));
    await fetchAssistantBrief({ customerWxId: 'wx 1', csWxUin: '42', csWxId: ' ', fetchImpl });
    const conversations = await listAssistantConversations({
      customerWxId: '',
      csWxUin: '42',
      fetchImpl,
    });
    expect(conversations).toEqual([{ id: 'c1' }]);
    expect(calls.map((call) => call.address)).toEqual([
      '/ai-api/v1/assistant/brief?customer_wx_id=wx%201&cs_wx_uin=42',
      '/ai-api/v1/assistant/conversations?cs_wx_uin=42',
    ]);
    expect(calls[0].init.headers).toEqual({ Accept: 'application/json', 'X-User-Token': 'tok' });
  });

  it.each([
    ['a list', [null, 3, ' ', [], { id: 'c1' }]],
    ['a list under "items"', { items: [{ id: 'c1' }, 'c2', null] }],
    ['a list naming one conversation twice', [{ id: 'c1' }, { conversation_id: 'c1' }]],
  ])('keeps only the conversation records of %s, each once', async (_name, answer) => {
    const { fetchImpl } = recordingFetch(() => json(answer));
    const context = { customerWxId: 'c', csWxUin: '42', fetchImpl };
    expect(await listAssistantConversations(context)).toEqual([{ id: 'c1' }]);
  });

  type Send = (fetchImpl: FetchImpl) => Promise<unknown>;
  it.each<[string, Send, string, unknown]>([
    [
      'a note action, its text untrimmed and its segments encoded',
      (fetchImpl) =>
        applyNoteAction({
          noteId: ' n/1 ',
          action: 'modify',
          text: ' 原样 ',
          customerWxId: '',
          csWxUin: '42',
          fetchImpl,
        }),
      '/ai-api/v1/assistant/notes/n%2F1/modify',
      { customer_wx_id: '', cs_wx_uin: '42', text: ' 原样 ' },
    ],
    [
      'a manual note',
      (fetchImpl) =>
        createManualNote({
          customerWxId: 'c',
          csWxUin: '42',
          csWxId: 'me',
          text: ' 要发票 ',
          fetchImpl,
        }),
      '/ai-api/v1/assistant/notes',
      { customer_wx_id: 'c', cs_wx_uin: '42', text: '要发票', cs_wx_id: 'me' },
    ],
    [
      'a read mark',
      (fetchImpl) => markAssistantRead({ customerWxId: 'c', csWxUin: '42', id: 'a1', fetchImpl }),
      '/ai-api/v1/assistant/read',
      { customer_wx_id: 'c', cs_wx_uin: '42', target: 'alert', id: 'a1' },
    ],
  ])('posts %s', async (_, send, address, body) => {
    const { calls, fetchImpl } = recordingFetch();
    await send(fetchImpl);
    expect(calls[0].address).toBe(address);
    expect(calls[0].init.method).toBe('POST');
    expect(calls[0].init.body).toBe(JSON.stringify(body));
  });

  it('throws the worded error of a failed answer', async () => {
    const { fetchImpl } = recordingFetch(() => json({ detail: { code: 'note_not_found' } }, 404));
    const action = { noteId: 'n', action: 'confirm', customerWxId: 'c', csWxUin: '1' };
    await expect(applyNoteAction({ ...action, fetchImpl })).rejects.toMatchObject({
      code: 'note_not_found',
      status: 404,
      message: '请求失败（404）',
    });
  });

  it('refuses note ids that a path would read as a step', async () => {
    const { fetchImpl } = recordingFetch();
    for (const noteId of ['..', ' . ']) {
      await expect(
        applyNoteAction({ noteId, action: 'confirm', customerWxId: 'c', csWxUin: '1', fetchImpl }),
      ).rejects.toThrow('invalid note path segment');
    }
    expect(fetchImpl).not.toHaveBeenCalled();
  });

  it.each([
    [409, { detail: { code: 'note_state_conflict' } }, 'note_state_conflict', '请求失败（409）'],
    [404, { detail: '没有这位客户' }, 'http_404', '没有这位客户'],
    [400, { message: '参数错误', code: 'bad_args' }, 'bad_args', '参数错误'],
    [500, 'Internal Server Error', 'http_500', '请求失败（500）'],
    [422, { detail: ' ', message: '参数错误', code: 'bad_args' }, 'bad_args', '参数错误'],
    [503, { detail: '\n' }, 'http_503', '请求失败（503）'],
  ])('reads a %s answer', async (status, body, code, message) => {
    const error = await readAssistantError(json(body, status));
    expect([error.code, error.message, error.status]).toEqual([code, message, status]);
  });
});

describe('splitEventFrames', () => {
  const split = (text: string) => {
    const events: AssistantEvent[] = [];
    const rest = splitEventFrames(text, (event) => events.push(event));
    return { events, rest };
  };

  it.each([
    ['event:fact\ndata:{"text":"a"}\n\n', [{ type: 'fact', text: 'a' }]],
    ['event: fact\r\ndata: {"type":"inference"}\r\n\r\n', [{ type: 'inference' }]],
    [
      'data: {"type":"done",\ndata: "conversation_id":"c1"}\n\n',
      [{ type: 'done', conversation_id: 'c1' }],
    ],
    ['data: [DONE]\n\nid: 3\n: comment\n\n', []],
    ['data: [1,2]\n\ndata: nope\n\ndata: {"type":"status"}\n\n', [{ type: 'status' }]],
    ['event:a\nevent:fact\ndata:{"type":""}\n\n', [{ type: 'fact' }]],
  ])('%j', (text, events) => {
    expect(split(text)).toEqual({ events, rest: '' });
  });

  it('keeps an unfinished frame as the rest', () => {
    expect(split('data: {"type":"done"}\n\ndata: {"ty')).toEqual({
      events: [{ type: 'done' }],
      rest: 'data: {"ty',
    });
  });
});

describe('askAssistant', () => {
  function streamed() {
    let controller!: ReadableStreamDefaultController<Uint8Array>;
    const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
    const encoder = new TextEncoder();
    return {
      response: new Response(body, { status: 200 }),
      push: (text: string) => controller.enqueue(encoder.encode(text)),
      end: () => controller.close(),
      fail: (error: Error) => controller.error(error),
    };
  }

  const ask = (streamImpl: FetchImpl, events: AssistantEvent[], signal?: AbortSignal) =>
    askAssistant({
      customerWxId: ' c ',
      csWxUin: '42',
      csWxId: '',
      conversationId: 'conv',
      question: ' 最近买了什么 ',
      signal,
      onEvent: (event) => events.push(event),
      streamImpl,
    });

  it('delivers frames across chunks and a last frame that ended with a line feed', async () => {
    const stream = streamed();
    const { calls, fetchImpl } = recordingFetch(() => stream.response);
    const events: AssistantEvent[] = [];
    const done = ask(fetchImpl, events);
    stream.push('data: {"type":"status","sta');
    stream.push('tus":"generating"}\n\nevent: done\ndata: {}\n');
    stream.end();
    await done;
    expect(events).toEqual([{ type: 'status', status: 'generating' }, { type: 'done' }]);
    expect(calls[0].init.body).toBe(
      JSON.stringify({
        customer_wx_id: 'c',
        cs_wx_uin: '42',
        message: '最近买了什么',
        conversation_id: 'conv',
      }),
    );
    expect(calls[0].init.headers).toMatchObject({ Accept: 'text/event-stream' });
  });

  it('drops a last frame whose line did not end', async () => {
    const stream = streamed();
    const events: AssistantEvent[] = [];
    const done = ask(recordingFetch(() => stream.response).fetchImpl, events);
    stream.push('data: {"type":"done"}');
    stream.end();
    await done;
    expect(events).toEqual([]);
  });

  it('ends quietly when aborted and delivers nothing more', async () => {
    const stream = streamed();
    const abort = new AbortController();
    const events: AssistantEvent[] = [];
    const done = ask(recordingFetch(() => stream.response).fetchImpl, events, abort.signal);
    stream.push('data: {"type":"fact","text":"a"}\n\n');
    await vi.waitFor(() => expect(events).toHaveLength(1));
    abort.abort();
    await expect(done).resolves.toBeUndefined();
    expect(events).toHaveLength(1);
  });

  it('throws a broken stream and a refused start', async () => {
    const stream = streamed();
    const broken = ask(recordingFetch(() => stream.response).fetchImpl, []);
    stream.fail(new Error('http_502'));
    await expect(broken).rejects.toThrow('http_502');
    const refused = ask(recordingFetch(() => json({ detail: '忙' }, 503)).fetchImpl, []);
    await expect(refused).rejects.toMatchObject({ message: '忙', code: 'http_503' });
  });
});
