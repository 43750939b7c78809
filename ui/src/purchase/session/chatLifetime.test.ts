// A chat's requests stop when the chat ends or their own signal does, a streamed body too, and a
// request done leaves nothing behind on the chat's life: a chat kept in view all day polls on.
import { getEventListeners } from 'node:events';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FetchImpl } from '../protocol/requests';
import type { PurchaseChatDeps } from './chatCore';
import { createChatLifetime } from './chatLifetime';

function lifetimeWith(fetchImpl: FetchImpl) {
  const given: PurchaseChatDeps = {
    fetchImpl,
    streamImpl: fetchImpl,
    backendRequest: async () => null,
    now: () => Date.now(),
    timers: { setTimeout: () => undefined, clearTimeout: () => {} },
    notify: () => {},
  };
  return createChatLifetime(given);
}

// The abort listeners still on any signal that was given one.
function watchAbortListeners() {
  const eventTarget = Object.getPrototypeOf(AbortSignal.prototype) as EventTarget;
  const added = vi.spyOn(eventTarget, 'addEventListener');
  return () =>
    [...new Set(added.mock.contexts as EventTarget[])].reduce((left, target) => left + getEventListeners(target, 'abort').length, 0);
}

let server: Server | null = null;
afterEach(() => {
  vi.restoreAllMocks();
  server?.closeAllConnections();
  server?.close();
  server = null;
});

describe('a chat’s requests', () => {
  it('leave no listener behind once answered or failed', async () => {
    const listenersLeft = watchAbortListeners();
    let calls = 0;
    const lifetime = lifetimeWith(async () => {
      calls += 1;
      if (calls % 2 === 0) throw new TypeError('Failed to fetch');
      return new Response('{}');
    });
    // The open session's signal lives as long as the session: every poll of it is given it.
    const session = new AbortController();
    for (let poll = 0; poll < 40; poll += 1) {
      const own = poll % 4 === 0 ? new AbortController().signal : session.signal;
      await lifetime.deps.fetchImpl('/state', { signal: own }).catch(() => null);
      await lifetime.deps.streamImpl('/stream', {}).catch(() => null);
    }
    expect(calls).toBe(80);
    expect(listenersLeft()).toBe(0);
  });

  it.each([
    ['the chat ends', (lifetime: ReturnType<typeof lifetimeWith>) => lifetime.end()],
    ['its own signal aborts', (_: unknown, own: AbortController) => own.abort()],
  ] as const)('stop a body still streaming when %s', async (_name, stop) => {
    let gone = false;
    server = createServer((request, response) => {
      response.writeHead(200, { 'content-type': 'text/event-stream' });
      response.write('data: first\n\n');
      const more = setInterval(() => response.write('data: more\n\n'), 20);
      request.on('close', () => {
        clearInterval(more);
        gone = true;
      });
    });
    await new Promise<void>((resolve) => server?.listen(0, '127.0.0.1', resolve));
    const { port } = server.address() as AddressInfo;
    const lifetime = lifetimeWith((address, init) => fetch(address, init as RequestInit));
    const own = new AbortController();
    const answer = await lifetime.deps.streamImpl(`http://127.0.0.1:${port}/`, {
      signal: own.signal,
    });
    const reader = answer.body!.getReader();
    // A slow reader may get the next event in the same chunk.
    expect(new TextDecoder().decode((await reader.read()).value)).toMatch(/^data: first\n\n/);
    stop(lifetime, own);
    const rest = async () => {
      for (;;) if ((await reader.read()).done) return;
    };
    await expect(rest()).rejects.toMatchObject({ name: 'AbortError' });
    await vi.waitFor(() => expect(gone).toBe(true));
  });
});
