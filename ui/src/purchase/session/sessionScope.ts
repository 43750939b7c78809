// The session a piece of work was started in. Whenever the chat's open session changes (opened,
// started, entered, left or closed), the scope of the one before closes: its requests that may
// be dropped are aborted, and what its answers would do to the chat no longer applies.
export interface SessionScope {
  // The session open when the work started; null for a start, which has none yet.
  sessionId: string | null;
  signal: AbortSignal;
  // No other session was opened, and this one was not left, since the work started.
  open(): boolean;
}

export function createSessionScopes() {
  let count = 0;
  let life = new AbortController();
  return {
    current(sessionId: string | null): SessionScope {
      const at = count;
      return { sessionId, signal: life.signal, open: () => at === count };
    },
    close() {
      count += 1;
      life.abort();
      life = new AbortController();
    },
  };
}
