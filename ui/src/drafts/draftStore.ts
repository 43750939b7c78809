// The page-wide draft-generation registry: requests go to the shell through the bridge, phases
// come back from it; subscribers hear of every change.
import type { Bridge } from '../host/transport/bridge';
import type { DraftPhaseEvent } from '../host/transport/draftPhase';
import { PageEventType, uuidV4 } from '../host/transport/protocol';
import { labelFor } from '../fields/readers';
import {
  applyDraftPhase,
  draftView,
  draftRequestsKey,
  emptyRegistry,
  followDraftRequests,
  forgetDraft,
  newDraftRequest,
  reconcileDraftRequests,
  restoreDraftRequests,
  updatePersisted,
  type DraftGenRegistry,
} from './draftRegistry';

export interface DraftStoreContext {
  storage: Storage;
  bridge(): Bridge | undefined;
  capabilities(): string[];
  hostBootId(): string;
  now?(): number;
  // Where other sidebars' writes to the shared requests are heard (the `storage` event).
  events?: Pick<Window, 'addEventListener' | 'removeEventListener'>;
}

export function createDraftStore(context: DraftStoreContext) {
  const now = context.now ?? Date.now;
  let registry: DraftGenRegistry = emptyRegistry;
  const subscribers = new Set<(registry: DraftGenRegistry) => void>();
  const replace = (next: DraftGenRegistry) => {
    if (next === registry) return;
    registry = next;
    subscribers.forEach((subscriber) => subscriber(next));
  };
  // The requests this page made: their phases come here.
  const own = new Set<string>();
  const onStorage = (event: StorageEvent) => {
    if (event.key !== draftRequestsKey && event.key !== null) return;
    replace(followDraftRequests(registry, context.storage, own, now()));
  };
  context.events?.addEventListener('storage', onStorage);

  return {
    get registry() {
      return registry;
    },
    subscribe(subscriber: (registry: DraftGenRegistry) => void) {
      subscribers.add(subscriber);
      return () => subscribers.delete(subscriber);
    },
    restore() {
      replace(restoreDraftRequests(context.storage, now()));
    },
    reconcile(bootId: string) {
      replace(reconcileDraftRequests(registry, context.storage, bootId, now()));
    },
    requestDraft(customerWxId: string, options: { force?: boolean } = {}): boolean {
      const bridge = context.bridge();
      if (!bridge || !context.capabilities().includes('draftgen.local') || customerWxId === '') {
        return false;
      }
      const reqId = uuidV4();
      own.add(reqId);
      const at = now();
      replace(newDraftRequest(registry, reqId, customerWxId, at));
      updatePersisted(context.storage, (requests) => {
        requests[reqId] = { customerWxId, at, hostBootId: context.hostBootId() };
      });
      bridge.emit(PageEventType.draftGenRequest, {
        reqId,
        customerWxId,
        ...(options.force ? { force: true } : {}),
      });
      return true;
    },
    applyPhase(event: DraftPhaseEvent) {
      replace(applyDraftPhase(registry, context.storage, event, now()));
    },
    forgetDraft(customerWxId: string, draft?: { sessionId?: unknown; registryId?: unknown } | null) {
      replace(forgetDraft(registry, context.storage, customerWxId, draft));
    },
    draftView(customerWxId: string) {
      return draftView(registry, customerWxId);
    },
    cancelDraftFor(customerWxId: string) {
      const entry = labelFor(registry.byCustomer, customerWxId);
      if (entry) context.bridge()?.emit(PageEventType.draftGenCancel, { reqId: entry.reqId });
    },
    dispose() {
      context.events?.removeEventListener('storage', onStorage);
    },
  };
}

export type DraftStore = ReturnType<typeof createDraftStore>;
