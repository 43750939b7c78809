// The page's purchase chats, and how one is made for a customer: its chat store and its drafts
// bar, served by the page's fetch routines, telling the operator only while shown on a page in
// view.
import { backendRequest } from '../../host/fetch/backendRequest';
import { hostFetch } from '../../host/fetch/hostFetch';
import { hostStreamFetch } from '../../host/fetch/hostStreamFetch';
import { createWorkbenchEventReporter } from '../../metrics/workbenchEventReporter';
import { serviceAccountOf } from '../../cards/pregen/pregenAddress';
import type { PregenDraft } from '../../cards/pregen/pregenDraft';
import {
  createDraftBarStore,
  serviceInfoOf,
  type DraftBarStore,
} from '../drafts/draftBarStore';
import { purchaseHeaders } from '../protocol/headers';
import type { NoticeKind, PurchaseChatDeps } from '../session/chatCore';
import { createChatSet } from '../session/chatSet';
import { createOrderChanges } from '../session/orderRecords';
import type { ChatContext } from '../session/chatState';
import { createPurchaseChatStore, type PurchaseChatStore } from '../session/purchaseChatStore';
import { pageAutoSynced } from '../session/setupFlow';

export interface PurchaseChat {
  store: PurchaseChatStore;
  drafts: DraftBarStore;
  // Whether the shell's ready local draft is to be entered now.
  takeLocalDraft(sessionId: string): boolean;
  // What the shell's view of the customer holds now. Its notice speaks of the session it was
  // asked beside, as the page's own answer does: it goes as the chat's session changes, and one
  // answering a request still working then is not shown.
  followLocalGeneration(view: LocalGeneration): void;
  // Ignores a draft; once it is gone the shell's draft of it is forgotten too, and its session
  // left.
  ignoreDraft(draft: PregenDraft): Promise<void>;
  idle(): boolean;
  onIdle(listener: () => void): void;
  dispose(): void;
}

function storage(): Storage | undefined {
  try {
    return window.sessionStorage;
  } catch {
    return undefined;
  }
}

// What a chat's store tells its drafts: a session whose draft is no longer on offer (its order
// closed it, or it reads as read-only), and when to read the drafts again.
export type ChatDraftLinks = Required<Pick<PurchaseChatDeps, 'dismissDraft' | 'refreshDrafts'>>;

export interface LocalGeneration {
  reqId: string;
  working: boolean;
  // A cooldown or failure, no draft ready.
  noticeAlone: boolean;
}

export interface PurchaseChatMaking {
  notify(kind: NoticeKind, text: string): void;
  context: ChatContext;
  // Forgets the shell's local draft of the chat's customer when it is this one: of its session,
  // else of its registry id; whatever the shell holds of the customer when none is named.
  forgetLocalDraft(draft: { sessionId: string; registryId?: string } | null): void;
  // Makes the chat's store; the page's fetch routines serve it when not given.
  createStore?(context: ChatContext, links: ChatDraftLinks): PurchaseChatStore;
}

// The page's order records change for all its chats: every chat of a session hears of its order.
const pageOrderChanges = createOrderChanges();

// The shell's ready local drafts the page's chats have seen, by service account and session: a
// chat made anew for its customer (dropped while idle, another account shown and back, or its
// account's record filled in) does not enter one again. The account is the one the drafts belong
// to, not the set's, which changes as the record fills in. The login's end forgets them.
const takenLocalDrafts = new Set<string>();

// The shell's local generations still working when their chat's session changed, by request: their
// later notice speaks of a session left, also to the chat made anew for the customer (dropped
// while idle as another customer was shown, or after a logout and login).
const outlivedLocalRequests = new Set<string>();

// Acts each time what `read` gives of the source changes.
function whenChanged<T>(
  source: { subscribe(listener: () => void): unknown },
  read: () => T,
  act: () => void,
) {
  let last = read();
  source.subscribe(() => {
    const next = read();
    if (next === last) return;
    last = next;
    act();
  });
}

export function makePurchaseChat({
  notify,
  context,
  forgetLocalDraft,
  createStore,
}: PurchaseChatMaking): PurchaseChat {
  const account = serviceAccountOf(serviceInfoOf(context.service));
  const reporter = createWorkbenchEventReporter({
    getHeaders: () => purchaseHeaders(context.service),
  });
  const timers = {
    setTimeout: (callback: () => void, ms: number) => window.setTimeout(callback, ms),
    clearTimeout: (handle: unknown) => window.clearTimeout(handle as number),
  };
  // The chat opens a draft's session; the drafts learn of a session the chat closed.
  const chat: { store: PurchaseChatStore | null } = { store: null };
  const drafts = createDraftBarStore({
    fetchImpl: (address, init) => chat.store!.track(hostFetch(address, init)),
    now: Date.now,
    timers,
    notify: (kind, text) => chat.store!.notify(kind, text),
    openDraft: (draft) => chat.store!.openPurchaseSession(draft.sessionId, draft),
    report: (fields) => chat.store!.report(fields),
    ignored: (draft) =>
      forgetLocalDraft({ sessionId: draft.sessionId, registryId: draft.registryId }),
    track: (work) => chat.store!.track(work),
  });
  const links: ChatDraftLinks = {
    dismissDraft: (sessionId) => {
      drafts.dismiss(sessionId);
      forgetLocalDraft({ sessionId });
    },
    refreshDrafts: () => drafts.refresh(),
  };
  const store =
    createStore?.(context, links) ??
    createPurchaseChatStore(
      {
        fetchImpl: hostFetch,
        streamImpl: hostStreamFetch,
        backendRequest: (path, options) => backendRequest(path, options),
        storage: storage(),
        now: Date.now,
        timers,
        notify,
        isHidden: () => document.visibilityState === 'hidden',
        report: (fields) => reporter.report(fields),
        writeClipboard: navigator.clipboard ? (text) => navigator.clipboard.writeText(text) : null,
        ...links,
        autoSynced: pageAutoSynced,
        orderChanges: pageOrderChanges,
      },
      context,
    );
  chat.store = store;
  let local: LocalGeneration = { reqId: '', working: false, noticeAlone: false };
  // A draft generation's answer, the page's or the shell's notice, speaks of the session it was
  // asked beside; a session being read back (the stored one as the chat is shown) lands as that
  // session, not as another. A draft entered is read back the same way, but is another session.
  whenChanged(
    store,
    () => store.getSnapshot().sessionId,
    () => {
      if (store.getSnapshot().restoring && !drafts.getSnapshot().entering) return;
      drafts.clearNotice();
      if (local.noticeAlone) forgetLocalDraft(null);
      else if (local.working) outlivedLocalRequests.add(local.reqId);
    },
  );
  // The answer to a draft generation asked for is the operator's to see, as the chat's own are.
  whenChanged(drafts, () => drafts.getSnapshot().manualNotice, store.changedBeside);
  return {
    store,
    drafts,
    // Not while a session is being opened or restored (the stored one when the chat is first
    // shown too) nor while a draft is being ignored; only remembered while one is open; else
    // entered once.
    takeLocalDraft(sessionId) {
      const { busy, sessionId: open } = store.getSnapshot();
      if (busy || drafts.getSnapshot().ignoringId !== null) return false;
      const taken = [account, sessionId].join('\n');
      const seen = takenLocalDrafts.has(taken);
      takenLocalDrafts.add(taken);
      return !seen && !open;
    },
    followLocalGeneration(view) {
      local = view;
      const outlived = !view.working && outlivedLocalRequests.delete(view.reqId);
      if (outlived && view.noticeAlone) forgetLocalDraft(null);
    },
    async ignoreDraft(draft) {
      if (await drafts.ignore(draft)) store.leaveDraftSession(draft.sessionId);
    },
    idle: store.idle,
    onIdle: store.onIdle,
    dispose() {
      store.dispose();
      drafts.dispose();
    },
  };
}

// The page's set, which outlives every view of a chat.
export const purchaseChats = createChatSet<PurchaseChat>();

// The login ended: its chats go, and what they entered with them.
export function resetPurchaseChats() {
  purchaseChats.clear();
  takenLocalDrafts.clear();
}

// The shell's local draft notices said on this page, by customer, request and text.
export const saidLocalNotices = new Set<string>();
