// Streamed backend requests: inside the shell through `http_stream` with a byte channel, and
// `http_stream_abort` to cancel; outside it the browser's fetch.
import { requireCredentialHandoff } from '../auth/credential';
import { HttpStatusError } from './errors';
import { member, idOf } from '../../fields/readers';
import { isInsideShell } from '../transport/frameworkApi';
import type { HostRequestInit } from './hostFetch';
import { uuidV4 } from '../transport/protocol';
import { proxyBody, proxyHeaders, splitAddress } from './proxyRequest';

interface StreamAnswer {
  streamId?: unknown;
  status?: unknown;
  detail?: unknown;
}

// A chunk is text or bytes; anything else the channel brings is skipped.
function bytesOf(chunk: unknown): Uint8Array | null {
  if (typeof chunk === 'string') return new TextEncoder().encode(chunk);
  if (ArrayBuffer.isView(chunk)) {
    return new Uint8Array(chunk.buffer, chunk.byteOffset, chunk.byteLength);
  }
  const isBuffer = Object.prototype.toString.call(chunk) === '[object ArrayBuffer]';
  return isBuffer ? new Uint8Array(chunk as ArrayBuffer) : null;
}

function newStreamId(): string {
  return typeof crypto?.randomUUID === 'function' ? crypto.randomUUID() : uuidV4();
}

export async function hostStreamFetch(
  address: string,
  init: HostRequestInit = {},
): Promise<Response> {
  if (!isInsideShell(window)) {
    return fetch(address, init as RequestInit);
  }
  const { invoke, Channel, unregisterCallback } = await import('../transport/api/core');
  const { path, query } = splitAddress(address);
  if (init.credentials === 'include') requireCredentialHandoff(path);
  const body = await proxyBody(init.body);

  const record = {
    cancelled: false,
    streamId: init.requestId !== undefined ? String(init.requestId) : newStreamId(),
  };
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  let done = false;
  // Once the stream is over, nothing of it stays registered.
  let cleanUp = () => {};
  const end = () => {
    done = true;
    cleanUp();
  };
  const finish = (action: () => void) => {
    if (done) return;
    end();
    action();
  };
  const stream = new ReadableStream<Uint8Array>({
    start(c) {
      controller = c;
    },
    cancel() {
      record.cancelled = true;
      end();
    },
  });
  const push = (chunk: unknown) => {
    if (done) return;
    const bytes = bytesOf(chunk);
    if (bytes !== null && bytes.byteLength > 0) controller.enqueue(bytes);
  };

  const channel = new Channel<unknown>();
  channel.onmessage = (message) => {
    if (record.cancelled) return;
    if (typeof message === 'object' && message !== null && 'error' in message) {
      finish(() => controller.error(new Error(idOf(member(message, 'error')))));
    } else {
      push(message);
    }
  };

  const abortStream = () =>
    invoke('http_stream_abort', { streamId: record.streamId }).catch(() => {});
  const onAbort = () => {
    record.cancelled = true;
    abortStream();
    finish(() => controller.close());
  };
  cleanUp = () => {
    init.signal?.removeEventListener('abort', onAbort);
    unregisterCallback(channel.id);
  };
  if (init.signal?.aborted) onAbort();
  else init.signal?.addEventListener('abort', onAbort, { once: true });

  invoke<StreamAnswer>('http_stream', {
    method: (init.method ?? 'POST').toUpperCase(),
    path,
    query,
    headers: proxyHeaders(init.headers),
    ...body,
    inactivityTimeoutMs: init.inactivityTimeoutMs ?? 0,
    requestId: record.streamId,
    onChunk: channel,
  }).then(
    (answer) => {
      if (typeof answer?.streamId === 'string') record.streamId = answer.streamId;
      if (record.cancelled) {
        abortStream();
        return;
      }
      const status = answer?.status;
      if (typeof status === 'number' && (status < 200 || status > 299)) {
        const detail = typeof answer?.detail === 'string' ? answer.detail : '';
        finish(() => controller.error(new HttpStatusError(status, detail)));
      } else {
        finish(() => controller.close());
      }
    },
    (reason: unknown) => {
      if (!record.cancelled) finish(() => controller.error(reason));
    },
  );

  return new Response(stream, { status: 200, headers: { 'content-type': 'text/event-stream' } });
}
