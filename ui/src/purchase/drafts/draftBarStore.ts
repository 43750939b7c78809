// The chat's pre-generated drafts: the poller of the service account's drafts, the banner's
// manual generation with its notice, ignoring a draft, and entering one for review.
import { idOf } from '../../fields/readers';
import { createPregenDraftPoller } from '../../cards/pregen/pregenPoller';
import {
  ignorePregenDraft,
  requestManualPregen,
  fetchPregenDrafts,
} from '../../cards/pregen/pregenApi';
import type { PregenDraft } from '../../cards/pregen/pregenDraft';
import type { PregenNotice } from '../../cards/pregen/pregenRules';
import { customerPregenDrafts, splitPregenDrafts } from '../../cards/pregen/pregenRules';
import { pregenTimeText } from '../../cards/pregen/pregenTimeTexts';
import type { FetchImpl } from '../protocol/requests';
import type { ServiceAccount } from '../protocol/headers';
import { purchaseHeaders } from '../protocol/headers';
import type { NoticeKind, Timers } from '../session/chatCore';
import { draftTexts } from '../texts';
import { createListeners } from '../../shared/listeners';

export const manualRefreshMs = 60000;

export interface DraftBarState {
  drafts: PregenDraft[];
  enabled: boolean;
  manualLoading: boolean;
  manualNotice: PregenNotice | null;
  ignoringId: string | null;
  entering: boolean;
}

export interface DraftBarDeps {
  fetchImpl: FetchImpl;
  now(): number;
  timers: Timers;
  notify(kind: NoticeKind, text: string): void;
  // Opens a draft's session for review; answers when the chat has it open.
  openDraft(draft: PregenDraft): Promise<void>;
  report(fields: { action_type: string; payload: Record<string, unknown> }): void;
  // A draft is gone: what else offers it goes too, before another draft action may start.
  ignored?(draft: PregenDraft): void;
  // Counts the work as the chat's, kept while it is out.
  track?<T>(work: Promise<T>): Promise<T>;
}

// The service account as the drafts' poller reads it.
export const serviceInfoOf = (account: ServiceAccount) => ({
  wxId: account.wxId ?? '',
  wxUin: idOf(account.wxUin) || idOf(account.wx_uin),
});

export function createDraftBarStore(given: DraftBarDeps) {
  // Once the chat is dropped, answers still arriving say nothing and start nothing.
  let ended = false;
  const deps: DraftBarDeps = {
    ...given,
    notify: (kind, text) => {
      if (!ended) given.notify(kind, text);
    },
  };
  let service: ServiceAccount = {};
  let customerWxId = '';
  let erpCustomerId = '';
  const customer = () => ({ wxId: customerWxId, erpCustomerId });
  let state: DraftBarState = {
    drafts: [],
    enabled: false,
    manualLoading: false,
    manualNotice: null,
    ignoringId: null,
    entering: false,
  };
  let refreshTimer: unknown;
  // Counts the notices cleared: a generation's answer is left out of the bar once the notice was
  // cleared after it was asked (its chat moved on to another session).
  let noticesCleared = 0;
  const listeners = createListeners();
  const headers = () => purchaseHeaders(service);
  const poller = createPregenDraftPoller({
    includePending: true,
    now: deps.now,
    fetchDrafts: (pollHeaders, pending) =>
      fetchPregenDrafts({
        headers: pollHeaders,
        includePending: pending,
        fetchImpl: deps.fetchImpl,
      }),
  });

  function set(change: Partial<DraftBarState>) {
    state = { ...state, ...change };
    listeners.notify();
  }

  poller.subscribe(() => {
    const { drafts, enabled } = poller.getSnapshot();
    const mine = customerPregenDrafts(drafts, customer());
    const hasReady = splitPregenDrafts(mine, deps.now()).ready.length > 0;
    set({ drafts: mine, enabled, ...(hasReady ? { manualNotice: null } : {}) });
  });

  const refreshSilently = () => void poller.refresh({ silent: true });

  function setContext(next: {
    service: ServiceAccount;
    customerWxId: string;
    erpCustomerId: string;
  }) {
    const customerChanged =
      next.customerWxId !== customerWxId || next.erpCustomerId !== erpCustomerId;
    service = next.service;
    customerWxId = next.customerWxId;
    erpCustomerId = next.erpCustomerId;
    if (customerChanged) set({ manualNotice: null });
    poll(erpCustomerId !== '');
  }

  function poll(active: boolean) {
    poller.update({ serviceInfo: serviceInfoOf(service), active });
  }

  async function generate(force: boolean) {
    if (!customerWxId) {
      deps.notify('warning', draftTexts.pickCustomer);
      return;
    }
    set({ manualLoading: true });
    const cleared = noticesCleared;
    const showNotice = (manualNotice: PregenNotice) => {
      if (cleared === noticesCleared) set({ manualNotice });
    };
    try {
      const result = await requestManualPregen({
        customerWxId,
        force,
        headers: headers(),
        fetchImpl: deps.fetchImpl,
      });
      if (result.confirmRequired) {
        showNotice({
          type: 'cooldown',
          text: draftTexts.cooldown(pregenTimeText(result.lastGeneratedAt)),
        });
        return;
      }
      const text = result.message || draftTexts.submitted;
      showNotice({ type: 'submitted', text });
      deps.notify('success', text);
      if (ended) return;
      refreshSilently();
      if (refreshTimer !== undefined) deps.timers.clearTimeout(refreshTimer);
      refreshTimer = deps.timers.setTimeout(() => {
        refreshTimer = undefined;
        refreshSilently();
      }, manualRefreshMs);
    } catch (error) {
      const text = (error as Error)?.message || draftTexts.manualFailed;
      showNotice({ type: 'error', text });
      deps.notify('error', text);
    } finally {
      set({ manualLoading: false });
    }
  }

  // One draft action at a time: an ignore landing while its draft is being entered would leave
  // the ignored draft open. Answers whether the draft is gone, so that the chat can leave its
  // session.
  async function ignore(draft: PregenDraft): Promise<boolean> {
    if (state.ignoringId !== null || state.entering) return false;
    set({ ignoringId: draft.registryId });
    try {
      await ignorePregenDraft({
        registryId: draft.registryId,
        headers: headers(),
        fetchImpl: deps.fetchImpl,
      });
      poller.dismissDraft(draft);
      given.ignored?.(draft);
      deps.notify('success', draftTexts.ignored);
      return true;
    } catch (error) {
      if ((error as { status?: unknown })?.status === 404) {
        poller.dismissDraft(draft);
        given.ignored?.(draft);
        deps.notify('info', draftTexts.ignoreGone);
        return true;
      }
      deps.notify('error', (error as Error)?.message || draftTexts.ignoreFailed);
      return false;
    } finally {
      set({ ignoringId: null });
      refreshSilently();
    }
  }

  async function enter(draft: PregenDraft, subSource: string) {
    if (state.entering || state.ignoringId !== null) return;
    const usable =
      draft.sessionId !== '' &&
      customerPregenDrafts([draft], customer()).length === 1 &&
      (draft.expiresAt === null || draft.expiresAt > deps.now());
    if (!usable) {
      deps.notify('warning', draftTexts.changed);
      refreshSilently();
      return;
    }
    set({ entering: true });
    try {
      await deps.openDraft(draft);
      deps.report({
        action_type: 'draft_review_open',
        payload: { trigger: 'list', sub_source: subSource || 'drawer' },
      });
    } finally {
      set({ entering: false });
    }
  }

  const track = <T>(work: Promise<T>) => given.track?.(work) ?? work;

  return {
    getSnapshot: () => state,
    subscribe: listeners.subscribe,
    setContext,
    // While its chat is hidden the drafts are not polled; showing it sets the context again.
    hide: () => poll(false),
    generate: (force: boolean) => track(generate(force)),
    ignore: (draft: PregenDraft) => track(ignore(draft)),
    enter: (draft: PregenDraft, subSource: string) => track(enter(draft, subSource)),
    clearNotice: () => {
      noticesCleared += 1;
      set({ manualNotice: null });
    },
    refresh: refreshSilently,
    dismiss: (sessionId: string) => poller.dismissDraft({ registryId: '', sessionId }),
    // Read under the given account: a chat's first view asks before its context is set.
    isDismissed: (draft: PregenDraft, account: ServiceAccount) =>
      poller.isDismissed(draft, serviceInfoOf(account)),
    dispose() {
      ended = true;
      if (refreshTimer !== undefined) deps.timers.clearTimeout(refreshTimer);
      poller.end();
      listeners.clear();
    },
  };
}

export type DraftBarStore = ReturnType<typeof createDraftBarStore>;
