import type { FollowStore } from '../follow/followStore';
import type { FollowTodo } from './followTodo';
import type { MarkParams } from './followRequests';
import type { RefreshOptions } from './followTodosStore';

export interface FollowLocate {
  orderNo: string;
  customerName: string;
  // The customer the request pinned; only that customer's purchase chat takes it.
  customerWxId: string;
  switched: boolean;
  ts: number;
}

export interface ReplenishOrder {
  orderNo: string;
  orderId: string;
  targetOrderType: number;
}

export interface ResubmitOrder {
  orderNo: string;
  orderId: string;
  orderType: unknown;
}

// The follow-up state that the purchase chat publishes page-wide for the order success cards.
export interface FollowRuntime {
  store: FollowStore | null;
  todos: FollowTodo[];
  version: number;
  mark: ((params: MarkParams) => Promise<boolean>) | null;
  // Each answers when its request has run, so the card can hold its button meanwhile.
  onReplenish: ((order: ReplenishOrder) => Promise<void> | void) | null;
  onResubmit: ((order: ResubmitOrder) => Promise<void> | void) | null;
  refreshTodos?: (options?: RefreshOptions) => Promise<void>;
  todosLoaded?: boolean;
  locate?: FollowLocate;
}

type Listener = (runtime: FollowRuntime) => void;

const initial: FollowRuntime = {
  store: null,
  todos: [],
  version: 0,
  mark: null,
  onReplenish: null,
  onResubmit: null,
};

let current: FollowRuntime = initial;
const listeners = new Set<Listener>();

export function getFollowRuntime(): FollowRuntime {
  return current;
}

// Replaces the record as a whole, so readers can compare by identity.
export function setFollowRuntime(change: Partial<Omit<FollowRuntime, 'version'>>): FollowRuntime {
  current = { ...current, ...change, version: current.version + 1 };
  for (const listener of [...listeners]) {
    try {
      listener(current);
    } catch {
      // One broken card must not stop the others from updating.
    }
  }
  return current;
}

// Hands the locate request to the chat of the customer it belongs to, once: the request leaves
// the runtime, so no chat mounted later shows it again.
export function takeFollowLocate(customerWxId: string): FollowLocate | null {
  const locate = current.locate;
  if (!locate || customerWxId === '' || locate.customerWxId !== customerWxId) return null;
  setFollowRuntime({ locate: undefined });
  return locate;
}

export function subscribeFollowRuntime(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function resetFollowRuntimeForTests(): void {
  current = initial;
  listeners.clear();
}
