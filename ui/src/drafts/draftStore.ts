// The page-wide draft-generation registry: requests go to the shell through the bridge, phases
// come back from it; subscribers hear of every change.
import type { Bridge } from '../host/transport/bridge';
import type { DraftPhaseEvent } from '../host/transport/draftPhase';
import { PageEventType, uuidV4 } from '../host/transport/protocol';
import { labelFor } from '../fields/readers';
import {
  adoptDraftRequests,
  applyDraftPhase,
  draftView,
  draftRequestsKey,
  emptyRegistry,
  endOverdueRequests,
  followDraftRequests,
  forgetDraft,
  newDraftRequest,
  nextRequestDeadline,
  readPersisted,
  reconcileDraftRequests,
  restoreDraftRequests,
  updatePersisted,
  withoutRequests,
  writePersisted,
  type DraftGenRegistry,
  type PersistedRequest,
} from './draftRegistry';

export interface DraftStoreContext {
  storage: Storage;
  bridge(): Bridge | undefined;
  capabilities(): string[];
  hostBootId(): string;
  now?(): number;
  timers?: Pick<Window, 'setTimeout' | 'clearTimeout'>;
  // The page's session storage, which lasts as long as its window, over reloads.
  pageStorage?: Pick<Storage, 'getItem' | 'setItem'>;
  // Where other sidebars' writes to the shared requests are heard (the `storage` event), and
  // where this page hears that it goes away (`pagehide`).
  events?: Pick<Window, 'addEventListener' | 'removeEventListener'>;
}

const askerIdKey = 'dorl.toolbar.draftgen.asker';
// A longer delay fires at once; a deadline beyond it is waited for in steps.
const longestTimerDelay = 2 ** 31 - 1;

// This window's id as an asker: the one a reloaded page kept, else a new one.
function askerIdOf(pageStorage: DraftStoreContext['pageStorage']): string {
  const kept = pageStorage?.getItem(askerIdKey);
  if (kept) return kept;
  const id = uuidV4();
  pageStorage?.setItem(askerIdKey, id);
  return id;
}

export function createDraftStore(context: DraftStoreContext) {
  const now = context.now ?? Date.now;
  const askerId = askerIdOf(context.pageStorage);
  const timers = context.timers ?? window;
  let registry: DraftGenRegistry = emptyRegistry;
  const subscribers = new Set<(registry: DraftGenRegistry) => void>();
  let deadlineTimer: number | undefined;
  const replace = (next: DraftGenRegistry) => {
    if (next === registry) return;
    registry = next;
    armDeadline();
    subscribers.forEach((subscriber) => subscriber(next));
  };
  // A request that hears nothing in its time ends here, whoever asked for it.
  function armDeadline() {
    timers.clearTimeout(deadlineTimer);
    const deadline = nextRequestDeadline(registry);
    if (deadline === null) return;
    deadlineTimer = timers.setTimeout(() => {
      const next = endOverdueRequests(registry, context.storage, now());
      if (next === registry) armDeadline();
      else replace(next);
    }, Math.min(longestTimerDelay, Math.max(0, deadline - now())));
  }
  // The requests this page made, or took up, by the service account they are of: their phases
  // come here.
  const own = new Map<string, string>();
  // The service account this sidebar is bound to.
  let serviceWxId = '';
  // A request that another sidebar ended for its time ends here with the same note, even when
  // that sidebar's timer fired before this one's.
  const onStorage = (event: StorageEvent) => {
    if (event.key !== draftRequestsKey && event.key !== null) return;
    const ended = endOverdueRequests(registry, context.storage, now());
    replace(followDraftRequests(ended, context.storage, new Set(own.keys()), now()));
  };
  // Changes the stored requests that `which` picks; storage is written only when there are any.
  const changeStored = (
    which: (reqId: string, request: PersistedRequest) => boolean,
    change: (requests: Record<string, PersistedRequest>, reqId: string) => void,
  ) => {
    const requests = readPersisted(context.storage);
    const picked = Object.keys(requests).filter((reqId) => which(reqId, requests[reqId]));
    picked.forEach((reqId) => change(requests, reqId));
    if (picked.length > 0) writePersisted(context.storage, requests);
  };
  // Nobody hears the phases of these requests until their window's next page takes them up: they
  // stop showing in the other sidebars.
  const markAskerGone = (gone: (reqId: string, request: PersistedRequest) => boolean) =>
    changeStored(
      (reqId, request) => !request.askerGone && gone(reqId, request),
      (requests, reqId) => (requests[reqId].askerGone = true),
    );
  const leave = () => markAskerGone((reqId) => own.has(reqId));
  const adopt = (taken: (reqId: string, request: PersistedRequest) => boolean) => {
    const adoption = adoptDraftRequests(registry, context.storage, askerId, taken, now());
    adoption.adopted.forEach(([reqId, request]) => own.set(reqId, request.serviceWxId ?? ''));
    replace(adoption.registry);
  };
  context.events?.addEventListener('storage', onStorage);
  context.events?.addEventListener('pagehide', leave);

  return {
    get registry() {
      return registry;
    },
    subscribe(subscriber: (registry: DraftGenRegistry) => void) {
      subscribers.add(subscriber);
      return () => subscribers.delete(subscriber);
    },
    restore() {
      // This window's previous page is gone, also one whose web process died without a pagehide.
      markAskerGone((_, request) => request.askerId === askerId);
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
      own.set(reqId, serviceWxId);
      const at = now();
      replace(newDraftRequest(registry, reqId, customerWxId, at));
      updatePersisted(context.storage, (requests) => {
        requests[reqId] = {
          customerWxId,
          at,
          hostBootId: context.hostBootId(),
          serviceWxId,
          askerId,
        };
      });
      bridge.emit(PageEventType.draftGenRequest, {
        reqId,
        customerWxId,
        ...(options.force ? { force: true } : {}),
      });
      return true;
    },
    // The shell sends a request's phases to the window that asked: one of a request this window's
    // previous page left is this page's, even before the service account is known, unless the
    // two are known to be bound to different accounts.
    applyPhase(event: DraftPhaseEvent) {
      if (!Object.hasOwn(registry.byReq, event.reqId)) {
        const sameAccount = (asked = '') => !asked || !serviceWxId || asked === serviceWxId;
        adopt((reqId, request) => reqId === event.reqId && sameAccount(request.serviceWxId));
      }
      replace(applyDraftPhase(registry, context.storage, event, now()));
    },
    forgetDraft(customerWxId: string, draft?: { sessionId?: unknown; registryId?: unknown } | null) {
      replace(forgetDraft(registry, context.storage, customerWxId, draft));
    },
    draftView(customerWxId: string) {
      return draftView(registry, customerWxId);
    },
    // Only a request of this page: another sidebar's is its own to cancel.
    cancelDraftFor(customerWxId: string) {
      const entry = labelFor(registry.byCustomer, customerWxId);
      if (entry && own.has(entry.reqId)) {
        context.bridge()?.emit(PageEventType.draftGenCancel, { reqId: entry.reqId });
      }
    },
    // A request is of the service account it was asked or left under, else of the one this
    // sidebar is bound to: it stops being shared when the sidebar is bound to another (the root
    // cancels the one on screen). Those of the new account that this window's previous page left,
    // and those it left before any account was named, are this page's now.
    followService(next: string) {
      const ended = new Set<string>();
      own.forEach((asked, reqId) => {
        const account = asked || serviceWxId;
        if (account !== '' && account !== next) ended.add(reqId);
      });
      if (ended.size > 0) {
        updatePersisted(context.storage, (requests) => ended.forEach((id) => delete requests[id]));
        replace(withoutRequests(registry, ended));
        ended.forEach((reqId) => own.delete(reqId));
      }
      serviceWxId = next;
      // The shell ended those the window's previous page left under another account as it bound
      // the window to this one, or to none: bound back later, the window has nothing of them to
      // finish.
      changeStored(
        (_, { askerGone, askerId: asker, serviceWxId: asked = '' }) =>
          askerGone === true && asker === askerId && asked !== '' && asked !== next,
        (requests, reqId) => delete requests[reqId],
      );
      if (next === '') return;
      adopt((_, request) => !request.serviceWxId || request.serviceWxId === next);
      // Those asked before any account was named are of the one named now, also for the
      // window's next page that takes them up.
      const unnamed = [...own].filter(([, asked]) => asked === '').map(([reqId]) => reqId);
      if (unnamed.length === 0) return;
      unnamed.forEach((reqId) => own.set(reqId, next));
      updatePersisted(context.storage, (requests) => {
        for (const reqId of unnamed) {
          if (Object.hasOwn(requests, reqId)) requests[reqId].serviceWxId = next;
        }
      });
    },
    dispose() {
      leave();
      timers.clearTimeout(deadlineTimer);
      context.events?.removeEventListener('storage', onStorage);
      context.events?.removeEventListener('pagehide', leave);
    },
  };
}

export type DraftStore = ReturnType<typeof createDraftStore>;
