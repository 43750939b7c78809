import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHostIpc } from '../../test/fakeHostIpc';
import { backendRequest } from './backendRequest';
import { resetCredentialRecord, setHostCredential } from '../auth/credential';
import { readEventStream, splitEventStream } from './eventStream';
import { hostFetch, responseFromAnswer } from './hostFetch';
import { hostStreamFetch } from './hostStreamFetch';

let host: FakeHostIpc;
beforeEach(() => {
  host = new FakeHostIpc();
  window.__HOST_IPC__ = host;
  localStorage.clear();
  resetCredentialRecord();
});
afterEach(() => {
  delete window.__HOST_IPC__;
  vi.restoreAllMocks();
});

const lastArgs = (cmd: string) =>
  host.sent.filter((s) => s.cmd === cmd).at(-1)!.args as Record<string, unknown>;

describe('hostFetch arguments', () => {
  it('splits a relative address, keeps the last repeated query value and defaults', async () => {
    await hostFetch('api/x?a=1&a=2', { headers: { 'CONTENT-Type': 'x', 'X-Other': 'y' } });
    expect(lastArgs('http_request')).toEqual({
      method: 'GET',
      path: '/api/x',
      query: { a: '2' },
      headers: { 'X-Other': 'y' },
      timeoutMs: 20000,
      bodyKind: 'none',
      body: null,
    });
  });

  it.each([
    ['json text', '{"a":1}', 'json', { a: 1 }],
    ['number text', '123', 'json', 123],
    ['null text', 'null', 'json', null],
    ['plain text', 'hello', 'text', 'hello'],
    ['object', { b: 2 }, 'json', { b: 2 }],
  ])('sends a %s body', async (_name, body, bodyKind, sent) => {
    await hostFetch('/api/x', { method: 'post', body });
    expect(lastArgs('http_request')).toMatchObject({ method: 'POST', bodyKind, body: sent });
  });

  it('sends form data as Base64 parts that round-trip past one slice', async () => {
    const bytes = Uint8Array.from({ length: 40000 }, (_, i) => (i * 7) % 256);
    const form = new FormData();
    form.append('note', '你好');
    form.append('file', new File([bytes], 'a.bin'));
    await hostFetch('/api/upload', { method: 'POST', body: form });
    const { bodyKind, body, multipart } = lastArgs('http_request') as {
      bodyKind: string;
      body: unknown;
      multipart: { field: string; filename: string; contentType: string; dataBase64: string }[];
    };
    expect([bodyKind, body]).toEqual(['multipart', null]);
    expect(multipart.map(({ dataBase64: _, ...rest }) => rest)).toEqual([
      { field: 'note', filename: '', contentType: 'text/plain; charset=utf-8' },
      { field: 'file', filename: 'a.bin', contentType: 'application/octet-stream' },
    ]);
    expect(
      new TextDecoder().decode(
        Uint8Array.from(atob(multipart[0].dataBase64), (c) => c.charCodeAt(0)),
      ),
    ).toBe('你好');
    expect(Uint8Array.from(atob(multipart[1].dataBase64), (c) => c.charCodeAt(0))).toEqual(bytes);
  });

  it.each(['https://a.example/api/x', 'http://upstream.invalid/api/x'])(
    'refuses %s before invoking',
    async (address) => {
      await expect(hostFetch(address)).rejects.toThrow(
        `host proxy refuses absolute upstream url: ${address}`,
      );
      expect(host.sent).toEqual([]);
    },
  );

  it('refuses a credential-bearing request before the hand-off', async () => {
    await expect(hostFetch('/ai-api/x', { credentials: 'include' })).rejects.toMatchObject({
      name: 'CredentialHandoffError',
      message: 'credential handoff missing before cookie-bearing request: /ai-api/x',
    });
    host.respond = async () => ({ ok: true, generation: 1 });
    await setHostCredential('tok', {});
    await hostFetch('/ai-api/x', { credentials: 'include' });
    expect(lastArgs('http_request').path).toBe('/ai-api/x');
  });
});

describe('answers as responses', () => {
  it.each([
    ['null json with a generation', { status: 200, json: null, generation: 3 }, 200, '', '3'],
    ['no status', { json: { a: 1 } }, 502, '{"a":1}', null],
    ['no body status', { status: 204, json: null }, 204, '', null],
    ['304 with a body', { status: 304, json: 'x' }, 304, '', null],
    ['odd status', { status: 99, json: 1 }, 502, '1', null],
    ['no record', 'ok', 502, '', null],
  ])('%s', async (_name, answer, status, text, generation) => {
    const response = responseFromAnswer(answer);
    expect(response.status).toBe(status);
    expect(await response.text()).toBe(text);
    expect(response.headers.get('x-cred-generation')).toBe(generation);
  });
});

describe('backendRequest', () => {
  it('appends only non-null params, then the token', async () => {
    localStorage.setItem('token', 't k');
    host.respond = async () => ({ status: 200, json: { ok: 1 } });
    expect(await backendRequest('/api/x', { params: { a: null, b: 0, c: '' } })).toEqual({ ok: 1 });
    expect(lastArgs('http_request').query).toEqual({ b: '0', c: '', user_token: 't k' });
  });

  it.each([
    ['login invalid', true, { message: ' 用户未登录 ' }, 'ToolbarAuthError', 5],
    ['other message', true, { message: '用户没有权限' }, 'Error', undefined],
    ['no token sent', false, { message: '用户未登录' }, 'Error', undefined],
  ])('classifies a 401: %s', async (_name, withToken, json, name, generation) => {
    localStorage.setItem('token', 'tok');
    host.respond = async () => ({ status: 401, json, generation: 5 });
    const error = (await backendRequest('/api/x', { withToken }).catch(
      (e: unknown) => e,
    )) as Error & {
      generation?: number;
    };
    expect(error.name).toBe(name);
    if (name === 'ToolbarAuthError') expect(error.generation).toBe(generation);
    else expect(error).toMatchObject({ message: 'http_401', status: 401 });
  });

  it('turns other statuses and failures into errors', async () => {
    host.respond = async () => ({ status: 500, json: null });
    await expect(backendRequest('/api/x')).rejects.toMatchObject({
      message: 'http_500',
      status: 500,
    });
    host.respond = async () => Promise.reject('timeout');
    await expect(backendRequest('/api/x')).rejects.toMatchObject({
      name: 'ToolbarNetworkError',
      message: 'network',
    });
    host.respond = async () => ({ status: 204, json: null });
    await expect(backendRequest('/api/x')).resolves.toBeNull();
  });

  it('sends a form body without null members and a JSON body as JSON', async () => {
    host.respond = async () => ({ status: 200, json: null });
    await backendRequest('/api/login', {
      method: 'POST',
      body: { u: 'a', p: null },
      form: true,
      withToken: false,
    });
    expect(lastArgs('http_request').multipart).toHaveLength(1);
    await backendRequest('/api/y', { method: 'POST', body: { tabType: '1' } });
    expect(lastArgs('http_request')).toMatchObject({
      bodyKind: 'json',
      body: { tabType: '1' },
      headers: { Accept: 'application/json' },
    });
  });
});

describe('hostStreamFetch', () => {
  // The shell's side of one stream: the channel id and a way to answer the invocation.
  function streamShell() {
    let answer!: (value: unknown) => void;
    let fail!: (reason: unknown) => void;
    host.respond = (cmd) =>
      cmd === 'http_stream'
        ? new Promise((resolve, reject) => {
            answer = resolve;
            fail = reject;
          })
        : Promise.resolve(null);
    const channel = () => Number(String(lastArgs('http_stream').onChunk).split(':')[1]);
    return { answer: (v: unknown) => answer(v), fail: (r: unknown) => fail(r), channel };
  }

  async function readAll(response: Response) {
    const reader = response.body!.getReader();
    const chunks: string[] = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return chunks;
      chunks.push(new TextDecoder().decode(value));
    }
  }

  it('delivers chunks in order and ends when the shell answers', async () => {
    const shell = streamShell();
    const response = await hostStreamFetch('/ai-api/chat', { body: { q: 1 }, requestId: 'r1' });
    expect(response.headers.get('content-type')).toBe('text/event-stream');
    expect(lastArgs('http_stream')).toMatchObject({
      method: 'POST',
      requestId: 'r1',
      inactivityTimeoutMs: 0,
      bodyKind: 'json',
    });
    host.deliver(shell.channel(), new TextEncoder().encode('ab').buffer);
    host.deliver(shell.channel(), new ArrayBuffer(0));
    host.deliver(shell.channel(), 'cd');
    shell.answer({ streamId: 'r1', status: 200 });
    expect(await readAll(response)).toEqual(['ab', 'cd']);
  });

  it('skips chunks that are neither bytes nor text and reads on', async () => {
    const shell = streamShell();
    const response = await hostStreamFetch('/ai-api/chat');
    for (const chunk of [3, -1, { a: 1 }, null, true, 'ok']) host.deliver(shell.channel(), chunk);
    shell.answer({ status: 200 });
    expect(await readAll(response)).toEqual(['ok']);
  });

  it('ends normally on abort and tells the shell', async () => {
    const shell = streamShell();
    const abort = new AbortController();
    const response = await hostStreamFetch('/ai-api/chat', {
      requestId: 'r2',
      signal: abort.signal,
    });
    abort.abort();
    expect(await readAll(response)).toEqual([]);
    shell.answer({ streamId: 'r2', status: 200 });
    await vi.waitFor(() =>
      expect(host.sent.filter((s) => s.cmd === 'http_stream_abort')).toHaveLength(2),
    );
    expect(lastArgs('http_stream_abort')).toEqual({ streamId: 'r2' });
  });

  it('lets nothing of an ended stream stay registered', async () => {
    const shell = streamShell();
    const abort = new AbortController();
    const response = await hostStreamFetch('/ai-api/chat', {
      requestId: 'r3',
      signal: abort.signal,
    });
    const channel = shell.channel();
    shell.answer({ streamId: 'r3', status: 200 });
    expect(await readAll(response)).toEqual([]);
    expect(host.registered(channel)).toBe(false);
    abort.abort();
    expect(host.sent.filter((s) => s.cmd === 'http_stream_abort')).toEqual([]);
  });

  it('takes an abort after the reader cancelled quietly', async () => {
    const shell = streamShell();
    const abort = new AbortController();
    const response = await hostStreamFetch('/ai-api/chat', {
      requestId: 'r4',
      signal: abort.signal,
    });
    const channel = shell.channel();
    await response.body!.cancel();
    expect(host.registered(channel)).toBe(false);
    expect(() => abort.abort()).not.toThrow();
    shell.answer({ streamId: 'r4', status: 200 });
    await vi.waitFor(() =>
      expect(host.sent.filter((s) => s.cmd === 'http_stream_abort')).toHaveLength(1),
    );
  });

  it.each([
    [
      'a 404 answer',
      (s: ReturnType<typeof streamShell>) => s.answer({ status: 404, detail: 'gone' }),
      { message: 'http_404', status: 404, detail: 'gone' },
    ],
    [
      'a rejection',
      (s: ReturnType<typeof streamShell>) => s.fail('stream_inactivity_timeout'),
      'stream_inactivity_timeout',
    ],
    [
      'a channel error',
      (s: ReturnType<typeof streamShell>) => host.deliver(s.channel(), { error: 'bad' }),
      { message: 'bad' },
    ],
    [
      'a channel error with no text',
      (s: ReturnType<typeof streamShell>) => host.deliver(s.channel(), { error: { code: 1 } }),
      { message: '' },
    ],
  ])('errors the stream on %s', async (_name, end, reason) => {
    const shell = streamShell();
    const response = await hostStreamFetch('/ai-api/chat');
    end(shell);
    const failure = readAll(response);
    if (typeof reason === 'string') await expect(failure).rejects.toBe(reason);
    else await expect(failure).rejects.toMatchObject(reason);
  });
});

describe('splitEventStream', () => {
  it.each([
    ['one event and an unfinished line', 'data: {"a":1}\n\ndata: {"b"', [{ a: 1 }], 'data: {"b"'],
    ['done and comments', 'data: [DONE]\n\ndata: :ping\n\nevent: x\ndata: 2\n\n', [2], ''],
    ['carriage returns inside a piece', 'data: 1\r\ndata: 2\r\n\n', [1, 2], ''],
    [
      'crlf events are not split',
      'data: 1\r\n\r\ndata: 2\r\n\r\n',
      [],
      'data: 1\r\n\r\ndata: 2\r\n\r\n',
    ],
  ])('%s', (_name, buffer, values, rest) => {
    const seen: unknown[] = [];
    expect(splitEventStream(buffer, (v) => seen.push(v))).toBe(rest);
    expect(seen).toEqual(values);
  });

  it('reports a value that is not JSON, cut to 200 characters, and goes on', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const failures: { raw: string; type: string }[] = [];
    const seen: unknown[] = [];
    splitEventStream(`data: {${'x'.repeat(300)}\n\ndata: 3\n\n`, (v) => seen.push(v), {
      onParseError: (f) => failures.push(f),
    });
    expect(seen).toEqual([3]);
    expect(failures[0].raw).toHaveLength(200);
    expect(failures[0].type).toBe('SyntaxError');
    expect(console.warn).toHaveBeenCalledWith('[B6-SSE-PARSE-FAIL]', failures[0]);
  });

  it('reads a body split inside a character and ending without a blank line', async () => {
    const bytes = new TextEncoder().encode('data: "你"\n\ndata: 2');
    const body = new ReadableStream<Uint8Array>({
      start(c) {
        c.enqueue(bytes.subarray(0, 8));
        c.enqueue(bytes.subarray(8));
        c.close();
      },
    });
    const seen: unknown[] = [];
    await readEventStream(body, (v) => seen.push(v));
    expect(seen).toEqual(['你', 2]);
  });
});
