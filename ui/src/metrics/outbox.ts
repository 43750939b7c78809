import { isFields, wordedText } from '../fields/readers';

export const outboxKey = 'dorl.workbench_events.outbox.v1';
export const outboxLimit = 200;

// The outbox in session storage, shared by every reporter of the page. Unreadable storage reads as
// empty and a failed write is ignored: reports never reach the operator.
export function readOutbox(storage: Storage): Record<string, unknown>[] {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(outboxKey) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter(isFields) : [];
  } catch {
    return [];
  }
}

export function writeOutbox(storage: Storage, events: Record<string, unknown>[]): void {
  try {
    storage.setItem(outboxKey, JSON.stringify(events.slice(-outboxLimit)));
  } catch {
    // Reports are best effort.
  }
}

export function removeFromOutbox(storage: Storage, ids: ReadonlySet<string>): void {
  writeOutbox(
    storage,
    readOutbox(storage).filter((event) => !ids.has(wordedText(event.event_id))),
  );
}

// True the first time for a key in this page session.
export function markFirstOnce(storage: Storage | undefined, key: string): boolean {
  try {
    if (!storage || storage.getItem(key) !== null) return false;
    storage.setItem(key, '1');
    return true;
  } catch {
    return false;
  }
}
