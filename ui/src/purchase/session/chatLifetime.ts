// The life of one customer's chat: while it lasts its requests, timers and messages run; once it
// is dropped (nothing of it out, or the operator's account changed or logged out) they are
// aborted, cleared and silenced.
import type { FetchImpl } from '../protocol/requests';
import type { PurchaseChatDeps } from './chatCore';

const ended = () => new DOMException('chat_ended', 'AbortError');

// A request that stops when either its own signal or the chat's life ends.
function tiedTo(life: AbortSignal, fetchImpl: FetchImpl): FetchImpl {
  return (address, init = {}) => {
    if (life.aborted) return Promise.reject(ended());
    const own = init.signal;
    if (!own) return fetchImpl(address, { ...init, signal: life });
    const both = new AbortController();
    const stop = () => both.abort();
    own.addEventListener('abort', stop, { once: true });
    life.addEventListener('abort', stop, { once: true });
    if (own.aborted) both.abort();
    return fetchImpl(address, { ...init, signal: both.signal });
  };
}

export function createChatLifetime(given: PurchaseChatDeps) {
  const life = new AbortController();
  const timers = new Set<unknown>();
  const deps: PurchaseChatDeps = {
    ...given,
    fetchImpl: tiedTo(life.signal, given.fetchImpl),
    streamImpl: tiedTo(life.signal, given.streamImpl),
    backendRequest: (path, options) =>
      life.signal.aborted ? Promise.reject(ended()) : given.backendRequest(path, options),
    notify: (kind, text) => {
      if (!life.signal.aborted) given.notify(kind, text);
    },
    timers: {
      setTimeout(callback, ms) {
        if (life.signal.aborted) return undefined;
        const handle = given.timers.setTimeout(() => {
          timers.delete(handle);
          callback();
        }, ms);
        timers.add(handle);
        return handle;
      },
      clearTimeout(handle) {
        timers.delete(handle);
        given.timers.clearTimeout(handle);
      },
    },
  };
  return {
    deps,
    end() {
      life.abort();
      timers.forEach((handle) => given.timers.clearTimeout(handle));
      timers.clear();
    },
  };
}
