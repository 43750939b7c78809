// The life of one customer's chat: while it lasts its requests, timers and messages run; once it
// is dropped (nothing of it out, or the operator's account changed or logged out) they are
// aborted, cleared and silenced.
import type { FetchImpl } from '../protocol/requests';
import type { PurchaseChatDeps } from './chatCore';

const ended = () => new DOMException('chat_ended', 'AbortError');

// A request that stops, its streamed body too, when either its own signal or the chat's life
// ends. The signal joining them leaves no listener on either: a chat polls all day.
function tiedTo(life: AbortSignal, fetchImpl: FetchImpl): FetchImpl {
  return (address, init = {}) => {
    if (life.aborted) return Promise.reject(ended());
    const signal = init.signal ? AbortSignal.any([init.signal, life]) : life;
    return fetchImpl(address, { ...init, signal });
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
    ended: () => life.signal.aborted,
    end() {
      life.abort();
      timers.forEach((handle) => given.timers.clearTimeout(handle));
      timers.clear();
    },
  };
}
