// Test helpers: a scripted event stream and a routed fake backend for the purchase chat's
// injected fetch pair.
import { afterEach, beforeEach, vi } from 'vitest';
import type { HostRequestInit } from '../host/fetch/hostFetch';
import { deferred } from '../test/deferred';
import type { ChatContext, PurchaseMessage } from './session/chatState';
import type { PurchaseChatDeps } from './session/chatCore';
import { createOrderChanges } from './session/orderRecords';
import { createPurchaseChatStore, type PurchaseChatStore } from './session/purchaseChatStore';

export interface ScriptedStream {
  response: Response;
  send(event: unknown): void;
  raw(text: string): void;
  close(): void;
  fail(error: unknown): void;
}

// A stream the test feeds; an abort closes it, as the shell's stream does.
export function scriptedStream(signal?: AbortSignal | null): ScriptedStream {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  let open = true;
  const body = new ReadableStream<Uint8Array>({
    start(c) {
      controller = c;
    },
  });
  const encoder = new TextEncoder();
  const end = (action: () => void) => {
    if (!open) return;
    open = false;
    action();
  };
  signal?.addEventListener('abort', () => end(() => controller.close()));
  return {
    response: new Response(body, { status: 200, headers: { 'content-type': 'text/event-stream' } }),
    send: (event) =>
      open && controller.enqueue(encoder.encode(`data: ${JSON.stringify(event)}\n\n`)),
    raw: (text) => open && controller.enqueue(encoder.encode(text)),
    close: () => end(() => controller.close()),
    fail: (error) => end(() => controller.error(error)),
  };
}

export interface Call {
  method: string;
  path: string;
  address: string;
  init: HostRequestInit;
  body: unknown;
}

type Route = (
  call: Call,
) => { status?: number; json?: unknown } | Promise<{ status?: number; json?: unknown }>;

export function jsonResponse(status: number, json: unknown): Response {
  return new Response(json === undefined ? '' : JSON.stringify(json), {
    status,
    headers: { 'content-type': 'application/json' },
  });
}

// Routes are keyed "METHOD /path" (the query left out); an unrouted call answers 404.
export function fakeBackend(routes: Record<string, Route> = {}) {
  const calls: Call[] = [];
  const streams: ScriptedStream[] = [];
  const callOf = (address: string, init: HostRequestInit): Call => {
    const body = typeof init.body === 'string' ? JSON.parse(init.body) : init.body;
    return {
      method: (init.method ?? 'GET').toUpperCase(),
      path: address.split('?')[0],
      address,
      init,
      body,
    };
  };
  const fetchImpl = vi.fn(async (address: string, init: HostRequestInit = {}) => {
    const call = callOf(address, init);
    calls.push(call);
    const route = routes[`${call.method} ${call.path}`];
    if (!route) return jsonResponse(404, { detail: 'not found' });
    const answer = await route(call);
    return jsonResponse(answer.status ?? 200, answer.json);
  });
  const streamImpl = vi.fn(async (address: string, init: HostRequestInit = {}) => {
    calls.push(callOf(address, init));
    const stream = scriptedStream(init.signal);
    streams.push(stream);
    return stream.response;
  });
  return {
    routes,
    calls,
    streams,
    fetchImpl,
    streamImpl,
    lastStream: () => streams[streams.length - 1],
  };
}

export const base = '/ai-api/v1/purchase/v1';
export const sid = 'S1';
export const statePath = `GET ${base}/sessions/${sid}/state`;
export const historyPath = `GET ${base}/sessions/${sid}/messages`;

export function signIn() {
  localStorage.setItem('token', 'tok');
  localStorage.setItem('uid', '7');
}

// Lets pending promises and stream reads run; the timers stay where they are.
export async function flush() {
  for (let round = 0; round < 10; round += 1) {
    await new Promise<void>((resolve) => setImmediate(resolve));
  }
}

export const fakeTimerOptions = {
  toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] as const,
};

// Registers the file's hooks: each test on fake timers (at `now` when given), with empty storage,
// a stored login and console warnings muted.
export function useSignedInChatTests(now?: number | Date) {
  beforeEach(() => {
    vi.useFakeTimers(fakeTimerOptions as never);
    if (now !== undefined) vi.setSystemTime(now);
    sessionStorage.clear();
    localStorage.clear();
    signIn();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
}

// The stores the test makes, one per customer shown, telling the operator through one list;
// `store` is the demo customer's, made on first use. A panel's chat gives a store it makes the
// links to its drafts.
export function makeChat(
  backend: ReturnType<typeof fakeBackend>,
  extra: Partial<PurchaseChatDeps> = {},
) {
  const notices: [string, string][] = [];
  const reports: unknown[] = [];
  const stores: PurchaseChatStore[] = [];
  // The chats of one page hear of each other's orders.
  const orderChanges = createOrderChanges();
  const createStore = (context: ChatContext, links: Partial<PurchaseChatDeps> = {}) => {
    const made = createPurchaseChatStore(
      {
        ...links,
        fetchImpl: backend.fetchImpl,
        streamImpl: backend.streamImpl,
        backendRequest: async () => null,
        storage: sessionStorage,
        now: () => Date.now(),
        timers: {
          setTimeout: (callback, ms) => setTimeout(callback, ms),
          clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
        },
        notify: (kind, text) => notices.push([kind, text]),
        report: (fields) => reports.push(fields),
        isHidden: () => false,
        orderChanges,
        ...extra,
      },
      context,
    );
    stores.push(made);
    return made;
  };
  const store = createStore(demoContext);
  return { store, createStore, stores, notices, reports };
}

// A chat of the demo customer with a session just started on a backend that reads its state.
export async function startedChat(stateAnswer: unknown = { session_status: 'active' }) {
  const backend = fakeBackend({
    [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
    [statePath]: () => ({ json: stateAnswer }),
  });
  const chat = makeChat(backend);
  chat.store.show();
  await chat.store.startPurchaseSession();
  await flush();
  return { backend, ...chat };
}

// A started chat with a turn sent, its stream open for the test to feed.
export async function streamingChat(text: string) {
  const chat = await startedChat();
  void chat.store.sendPurchaseMessage(text);
  await flush();
  return { ...chat, stream: chat.backend.lastStream() };
}

// An answer held back while a turn streams comes back before the turn's card; any state read it
// asks for is answered with `midTurnState` only once that card has come.
export async function answerBeforeTurnCard(
  backend: ReturnType<typeof fakeBackend>,
  stream: ScriptedStream,
  answer: () => Promise<void>,
  turnCard: unknown,
  midTurnState: unknown,
) {
  const stateRead = deferred<{ json: unknown }>();
  backend.routes[statePath] = () => stateRead.promise;
  await answer();
  stream.send({ type: 'order_confirm_card', payload: turnCard });
  await flush();
  stateRead.resolve({ json: midTurnState });
  await flush();
}

export const demoContext = {
  service: { wxId: 'svc', wxUin: '99' },
  customer: { wx_id: 'cust', remark_name: '王姐' },
  customerWxId: 'cust',
  erpCustomerId: '42',
};

// A media recorder that records what the test hands it and stops when told.
export class FakeRecorder {
  static supported = ['audio/mp4'];
  static isTypeSupported = (type: string) => FakeRecorder.supported.includes(type);
  static last: FakeRecorder | null = null;
  state = 'inactive';
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  mimeType: string;
  constructor(
    readonly stream: unknown,
    options?: { mimeType?: string },
  ) {
    this.mimeType = options?.mimeType ?? '';
    FakeRecorder.last = this;
  }
  start() {
    this.state = 'recording';
  }
  stop() {
    this.state = 'inactive';
    this.onstop?.();
  }
}

// History rows as the backend stores them.
export const userText = (seq: number, text: string, extra: object = {}) => ({
  seq,
  role: 'user',
  message_type: 'text',
  content: text,
  ...extra,
});
export const aiText = (seq: number, text: string) => ({
  seq,
  role: 'assistant',
  message_type: 'text',
  content: text,
});

// What the chat shows of each message: its text, else its kind.
export const texts = (messages: PurchaseMessage[]) =>
  messages.map((message) =>
    message.content.kind === 'text' ? message.content.text : message.content.kind,
  );
