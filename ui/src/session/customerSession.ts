// The customer on screen: recognition runs relayed by the shell, identification against the
// backend, the operator's pin, the customer's profile data and the two recognising timers.
// A plain store read through `subscribe`/`getSnapshot`; every change replaces the snapshot.
import type { ProfileLoadOptions } from '../api/profileLoader';
import { dataReadyKeys, profileKeys } from '../api/profileLoader';
import {
  recognitionGate,
  sellerWxId,
  sellerWxUin,
  type SellerAccount,
} from '../api/sellerAccounts';
import type { WorkTrajectory } from '../api/workTrajectory';
import {
  identityOutcome,
  immediateOutcome,
  perfErrorCode,
  perfExpiryMs,
  type PerfReporter,
} from '../perf/perfReporter';
import type { CustomerData, CustomerError, CustomerRecord, CustomerStatus } from './customerTypes';
import {
  customerDisplayName,
  customerKey,
  customerUnionId,
  customerWxId,
} from './customerRecord';
import { manualBindRecord, type ManualBindEvent } from './manualBindRecord';
import {
  emptyRecognition,
  noteRecognition,
  readRecognition,
  type LastRecognition,
} from './recognitionPayload';
import {
  initialRecognitionEpochs,
  trackRecognitionEpoch,
  type RecognitionEpochs,
} from './recognitionEpochs';
import {
  decideLookup,
  findExactWxid,
  isSameCustomer,
  keepsCustomerOnPollFailure,
  pinDecision,
} from './recognitionRules';
import { isStaleSessionEvent, sessionReducer, type SessionEvent } from './sessionReducer';
import { initialSessionState, type SessionState } from './sessionState';
import { createListeners } from '../shared/listeners';

export const recognizingTimeoutMs = 10000;
export const recognizingFlagMs = 10000;
// A failed look-up of the service account's record is tried again after 2 s, 4 s, … up to 60 s.
export const serviceLookupRetry = { firstMs: 2000, maxMs: 60000 } as const;
const trajectoryModule = '工具栏';

export interface CustomerSessionApi {
  searchCustomers(wxUin: string, keyword: string): Promise<unknown[]>;
  findSellerAccount(wxId: string): Promise<SellerAccount | null>;
  // The profile loader with its fetchers already given.
  loadProfile(
    options: Pick<
      ProfileLoadOptions,
      'customer' | 'service' | 'onPatch' | 'onStatus' | 'onKeySettled' | 'onAuthError'
    >,
  ): Promise<void>;
  addWorkTrajectory(entry: WorkTrajectory): Promise<unknown>;
}

export interface Timers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export type SessionPerf = Pick<
  PerfReporter,
  | 'begin'
  | 'supersede'
  | 'finalize'
  | 'finalizePending'
  | 'noteDataReady'
  | 'noteRenderComplete'
  | 'expire'
  | 'reset'
>;

export interface CustomerSessionDeps {
  api: CustomerSessionApi;
  // None when recognition runs are not measured.
  perf: SessionPerf | null;
  now(): number;
  timers: Timers;
  // Runs the callback once the next frame has been drawn.
  nextFrame(callback: () => void): void;
  cancelDraftFor(customerWxId: string): void;
  // The page session's handling of a backend failure that may end the login.
  onAuthError(error: unknown): void;
  // Closes the open pane without its slide-out (the body stays where it is).
  closePaneNow(): void;
  // Closes the open pane without its slide-out and brings the body back to where it stood when
  // the pane opened.
  returnFromPane(): void;
}

// What the page session knows that the customer session follows.
export interface PageContext {
  authed: boolean;
  protocolBlocked: boolean;
  serviceWxId: string;
  // The host version reported in telemetry.
  hostVersion: string;
}

export interface CustomerSessionSnapshot {
  session: SessionState;
  serviceWxId: string;
  serviceAccount: SellerAccount | null;
  customerData: CustomerData | null;
  customerStatus: CustomerStatus;
  customerLoading: boolean;
  customerError: CustomerError;
  // The operator clicked into a chat while a customer is shown; the body is inert meanwhile.
  recognizing: boolean;
  lastRecognition: LastRecognition;
  recognitionEpoch: string;
}

const loadingStatus = (): CustomerStatus => ({ pending: [...profileKeys], failed: [] });

export const initialCustomerSnapshot: CustomerSessionSnapshot = {
  session: initialSessionState,
  serviceWxId: '',
  serviceAccount: null,
  customerData: null,
  customerStatus: loadingStatus(),
  customerLoading: false,
  customerError: '',
  recognizing: false,
  lastRecognition: emptyRecognition,
  recognitionEpoch: '',
};

const isAuthError = (error: unknown) =>
  (error as { name?: unknown } | null)?.name === 'ToolbarAuthError';
const guardedStates = ['started', 'succeeded', 'failed'];

const unmeasured: SessionPerf = {
  begin: () => 'ignored',
  supersede: () => false,
  finalize: () => false,
  finalizePending: () => false,
  noteDataReady: () => false,
  noteRenderComplete: () => false,
  expire: () => false,
  reset: () => {},
};

export function createCustomerSession(deps: CustomerSessionDeps) {
  const { api, timers } = deps;
  const perf = deps.perf ?? unmeasured;
  let snapshot = initialCustomerSnapshot;
  const listeners = createListeners();
  let page: PageContext = {
    authed: false,
    protocolBlocked: false,
    serviceWxId: '',
    hostVersion: '',
  };
  let epochs: RecognitionEpochs = initialRecognitionEpochs;
  // Stepped by every request that makes older answers worthless.
  let requestEpoch = 0;
  let lookupCounter = 0;
  let lookupRetryTimer: unknown = undefined;
  let lookupRetryMs: number = serviceLookupRetry.firstMs;
  // "重试识别" asked while the record was unknown: it goes on once the record is known.
  let retryAwaitsAccount = false;
  // The last look-up answered that the bound id has no record: nothing loads until a retry.
  let accountMissing = false;
  let dataCustomerKey = '';
  let deferred: unknown = undefined;
  let lastSuccessTime = 0;
  let bindingRecognition: LastRecognition = emptyRecognition;
  const correctedSeqs = new Set<string>();
  let recognizingTimer: { handle: unknown; seq: number | null } | null = null;
  let flagTimer: unknown = undefined;
  let perfTimer: unknown = undefined;

  const update = (changes: Partial<CustomerSessionSnapshot>) => {
    snapshot = { ...snapshot, ...changes };
    if (changes.session !== undefined) followRecognizingPhase();
    listeners.notify();
  };
  const apply = (event: SessionEvent) => {
    const next = sessionReducer(snapshot.session, event, deps.now());
    if (next !== snapshot.session) update({ session: next });
  };

  // A 10 s limit on every (phase "recognizing", seq) the record passes through.
  function followRecognizingPhase() {
    const { phase, seq } = snapshot.session;
    if (phase === 'recognizing' && recognizingTimer?.seq === seq) return;
    if (recognizingTimer !== null) timers.clearTimeout(recognizingTimer.handle);
    recognizingTimer = null;
    if (phase !== 'recognizing') return;
    const handle = timers.setTimeout(() => {
      recognizingTimer = null;
      perf.expire(seq);
      const current = snapshot.session;
      if (current.phase === 'recognizing' && current.seq === seq) {
        apply({ type: 'session.failed', reason: 'TIMEOUT' });
      }
    }, recognizingTimeoutMs);
    recognizingTimer = { handle, seq };
  }

  const setRecognizing = (on: boolean) => {
    timers.clearTimeout(flagTimer);
    flagTimer = on ? timers.setTimeout(() => setRecognizing(false), recognizingFlagMs) : undefined;
    if (snapshot.recognizing !== on) update({ recognizing: on });
  };

  const armPerfExpiry = (seq: unknown) => {
    timers.clearTimeout(perfTimer);
    perfTimer = timers.setTimeout(() => perf.expire(seq), perfExpiryMs);
  };

  function loadCustomerData(customer: CustomerRecord | null, epoch: number, seq?: number | null) {
    const service = snapshot.serviceAccount;
    if (service === null || customer === null) return;
    const key = customerKey(customer);
    const keepsData = key === dataCustomerKey;
    dataCustomerKey = key;
    update({
      customerData: keepsData ? snapshot.customerData : null,
      customerLoading: true,
      customerError: '',
      customerStatus: loadingStatus(),
    });
    const live = () => requestEpoch === epoch && page.authed;
    let readyNoted = false;
    api
      .loadProfile({
        customer,
        service: { ...service, wxId: sellerWxId(service) },
        onPatch(patch) {
          if (!live()) return;
          update({ customerData: { ...snapshot.customerData, ...patch } });
          if (readyNoted || !dataReadyKeys.some((key) => key in patch)) return;
          readyNoted = true;
          if (perf.noteDataReady(seq)) {
            deps.nextFrame(() => deps.nextFrame(() => perf.noteRenderComplete(seq)));
          }
        },
        onStatus(status) {
          if (live()) update({ customerStatus: status });
        },
        onKeySettled(summary) {
          if (!live()) return;
          if (summary.okCount > 0) {
            update({ customerLoading: false });
            return;
          }
          const customerError = summary.network ? 'network' : 'unknown';
          update({ customerLoading: false, customerError });
          const field = (summary.firstFailedField || 'detail').toUpperCase();
          perf.finalize(seq, 'failed', perfErrorCode(summary.firstError, field));
        },
        onAuthError(error) {
          if (live()) deps.onAuthError(error);
        },
      })
      .catch(() => {})
      .finally(() => {
        if (requestEpoch === epoch && snapshot.customerLoading) update({ customerLoading: false });
      });
  }

  async function identifyByWxid(wxid: string, seq: number | null) {
    const service = snapshot.serviceAccount;
    if (service === null) {
      apply({ type: 'session.failed', reason: 'NO_SERVICE' });
      perf.finalize(seq, 'failed', 'NO_SERVICE');
      return;
    }
    const id = wxid.trim();
    if (id === '') return;
    const epoch = ++requestEpoch;
    let rows: unknown[];
    try {
      rows = await api.searchCustomers(sellerWxUin(service), id);
    } catch (error) {
      deps.onAuthError(error);
      if (requestEpoch !== epoch) return;
      if (!isAuthError(error)) apply({ type: 'session.failed', reason: 'SEARCH_FAILED' });
      perf.finalize(seq, 'failed', perfErrorCode(error, 'SEARCH'));
      return;
    }
    if (requestEpoch !== epoch) return;
    const row = findExactWxid(rows, id);
    if (row === null) {
      apply({ type: 'session.failed', reason: 'NO_RECORD' });
      perf.finalize(seq, 'no_record', 'NO_RECORD');
      return;
    }
    const before = snapshot.session;
    apply({
      type: 'session.identified',
      seq,
      customer: row,
      name: customerDisplayName(row),
      matchType: 'wxid',
      candidateCount: rows.length,
    });
    bindingRecognition = snapshot.lastRecognition;
    // A pin (or a newer run) that ignored the row must not get the row's profile under its name.
    const bound = snapshot.session.customer === row;
    const samePinned = before.pinned && customerWxId(before.customer) === id;
    if (bound || samePinned) loadCustomerData(row, epoch, seq);
  }

  function handleRecognition(payload: unknown) {
    const run = readRecognition(payload);
    const tracked = trackRecognitionEpoch(epochs, run.recognitionEpoch);
    if (tracked.action === 'retired') return;
    let restartLoadAt: number | null = null;
    if (tracked.action === 'rotate' || tracked.action === 'adopt') {
      epochs = tracked.record;
      restartLoadAt = ++requestEpoch;
      dataCustomerKey = '';
      deferred = undefined;
      perf.reset();
      timers.clearTimeout(perfTimer);
      update({
        recognitionEpoch: epochs.current,
        lastRecognition: emptyRecognition,
        session: { ...snapshot.session, seq: null, handledTerminalSeq: null },
      });
    }
    consume(payload, run);
    // A collector restart must not leave the bound customer's cards loading for good, nor drop
    // the row lookup of a pin that overtook it.
    if (restartLoadAt !== null && restartLoadAt === requestEpoch) loadBound(requestEpoch);
  }

  function consume(payload: unknown, run: ReturnType<typeof readRecognition>) {
    const { seq, state } = run;
    const guarded = guardedStates.includes(state);
    if (guarded && isStaleSessionEvent(snapshot.session, `recognition.${state}`, seq)) return;

    const consumption = recognitionGate(snapshot.serviceWxId, snapshot.serviceAccount);
    if (guarded) perf.supersede(seq);
    if (state === 'succeeded' && perf.begin({ seq, t0: run.t0 }) === 'tracking') {
      armPerfExpiry(seq);
      const outcome = immediateOutcome({ authed: page.authed, isGroup: run.isGroup, consumption });
      if (outcome !== undefined) perf.finalize(seq, outcome);
    }
    if (consumption === 'skip') return;
    if (consumption === 'defer') {
      deferred = payload;
      return;
    }

    const last = noteRecognition(run);
    update({ lastRecognition: last });
    const { title, wxid, lookup, reason, isGroup, errorCode } = run;
    const session = snapshot.session;

    if (state === 'started') {
      if (reason === 'click' && !session.pinned && session.customer !== null) {
        setRecognizing(true);
      }
      apply({ type: 'recognition.started', seq, title });
      return;
    }

    if (state === 'succeeded') {
      lastSuccessTime = deps.now();
      setRecognizing(false);
      const succeeded = {
        type: 'recognition.succeeded',
        ...{ seq, title, isGroup, wxid, lookup },
      } as const;
      if (!isGroup && session.customer !== null && isSameCustomer(session, run)) {
        apply(succeeded);
        perf.finalize(seq, 'skip');
        return;
      }
      const decision = pinDecision(session, run);
      if (!decision.keepsPinned) update({ customerData: null });
      apply(succeeded);
      if (isGroup || !decision.shouldResolve) {
        const outcome = identityOutcome({
          keepsPinned: decision.keepsPinned,
          hasIdentity: title !== '' || wxid !== '',
        });
        if (!isGroup && outcome !== undefined) perf.finalize(seq, outcome);
        return;
      }
      const lookupDecision = decideLookup(wxid, lookup);
      if (lookupDecision.action === 'fail') {
        apply({ type: 'session.failed', reason: lookupDecision.reason });
        perf.finalize(seq, 'no_record', lookupDecision.reason);
        return;
      }
      void identifyByWxid(lookupDecision.keyword, last.seq);
      return;
    }

    if (state === 'failed') {
      setRecognizing(false);
      const failed = { type: 'recognition.failed', seq, errorCode, title, reason } as const;
      if (session.pinned) {
        apply(failed);
        return;
      }
      if (keepsCustomerOnPollFailure(session, reason, deps.now() - lastSuccessTime)) return;
      requestEpoch += 1;
      update({ customerData: null });
      apply(failed);
    }
  }

  const report = (
    event: ManualBindEvent,
    before: SessionState,
    extra: { keyword?: unknown; count?: number },
  ) => {
    const service = snapshot.serviceAccount;
    const data = manualBindRecord(event, {
      now: deps.now(),
      hostVersion: page.hostVersion,
      sellerWxId: sellerWxId(service),
      sessionSeq: before.seq,
      prevBindingSource: before.bindingSource ?? '',
      sinceBindMs: before.boundAt === null ? null : deps.now() - before.boundAt,
      matchType: before.matchType,
      candidateCount: before.candidateCount,
      bindingRecognition,
      ...extra,
    });
    api
      .addWorkTrajectory({
        module: trajectoryModule,
        action: event,
        category: 1,
        customerWxId: customerWxId(before.customer),
        data,
        success: 1,
        wxUin: sellerWxUin(service),
      })
      .catch(() => {});
  };

  // False when refused: without the account's record, and with no look-up to bring it, the
  // customer's data could never load.
  function pinCustomer(customer: CustomerRecord, options: { keyword?: unknown } = {}): boolean {
    if (snapshot.serviceAccount === null && !canLookUp()) return false;
    const epoch = ++requestEpoch;
    // A run held for a missing account came before this choice and must not undo it later; it
    // still names the chat the pin is made in, which later runs of that chat must keep.
    const heldTitle = deferred === undefined ? '' : readRecognition(deferred).title;
    deferred = undefined;
    perf.finalizePending('skip', 'MANUAL_BIND');
    const before = snapshot.session;
    const sameAsBound =
      before.customer !== null && customerWxId(before.customer) === customerWxId(customer);
    const session = sessionReducer(
      heldTitle === '' ? before : { ...before, sessionTitle: heldTitle },
      { type: 'customer.pin', customer, name: customerDisplayName(customer) },
      deps.now(),
    );
    if (sameAsBound) {
      update({ session });
    } else {
      // Another customer: the previous one's data goes with the same change, so no view ever
      // gets this customer together with the other one's ERP id.
      dataCustomerKey = '';
      update({ session, customerData: null, customerLoading: true, customerError: '' });
    }
    deps.returnFromPane();
    report('manual_bind_applied', before, options);
    const correctionKey = before.seq === null ? 'na' : String(before.seq);
    if (before.bindingSource === 'auto' && !sameAsBound && !correctedSeqs.has(correctionKey)) {
      correctedSeqs.add(correctionKey);
      report('manual_correction', before, { ...options, count: 1 });
    }
    void loadPinned(customer, epoch);
    return true;
  }

  // A pin that names a chat id without a union id (a located follow-up) has too little to read
  // the profile by: the customer's own row is looked up first; without one it loads as given.
  async function loadPinned(customer: CustomerRecord, epoch: number) {
    const id = customerWxId(customer);
    const service = snapshot.serviceAccount;
    if (service === null) {
      // It loads once the record arrives; one not found leaves the customer a retry.
      if (accountMissing) giveUpPinnedLoad();
      return;
    }
    if (customerUnionId(customer) !== '' || id === '') {
      loadCustomerData(customer, epoch);
      return;
    }
    // The row's search is part of the load: a retry shows at once that it is on its way.
    if (!snapshot.customerLoading) update({ customerLoading: true, customerError: '' });
    let row: CustomerRecord | null = null;
    try {
      row = findExactWxid(await api.searchCustomers(sellerWxUin(service), id), id);
    } catch (error) {
      deps.onAuthError(error);
    }
    // A run of another chat may have let the pin go meanwhile: the row must not make it again.
    if (requestEpoch !== epoch || snapshot.session.customer !== customer) return;
    if (row !== null) apply({ type: 'customer.pin', customer: row, name: customerDisplayName(row) });
    loadCustomerData(row ?? customer, epoch);
  }

  function retryRecognition() {
    if (snapshot.serviceAccount === null && canLookUp()) {
      retryAwaitsAccount = true;
      lookupRetryMs = serviceLookupRetry.firstMs;
      apply({ type: 'session.begin' });
      lookUpServiceAccount();
      return;
    }
    const last = snapshot.lastRecognition;
    if (last.wxid !== '') void identifyByWxid(last.wxid, last.seq);
    else apply({ type: 'session.begin' });
  }

  function reloadCustomerData() {
    if (snapshot.serviceAccount === null && snapshot.session.customer !== null && canLookUp()) {
      // Data read under the account that went missing counts as none: the record found loads anew.
      dataCustomerKey = '';
      update({ customerLoading: true, customerError: '' });
      lookupRetryMs = serviceLookupRetry.firstMs;
      lookUpServiceAccount();
      return;
    }
    loadBound(++requestEpoch);
  }

  // A pin still known by its chat id alone looks its row up again.
  function loadBound(epoch: number) {
    const { customer, pinned } = snapshot.session;
    if (pinned && customer !== null) void loadPinned(customer, epoch);
    else loadCustomerData(customer, epoch);
  }

  const giveUpPinnedLoad = () => {
    if (snapshot.customerLoading) update({ customerLoading: false, customerError: 'unknown' });
  };

  const canLookUp = () => page.authed && !page.protocolBlocked && snapshot.serviceWxId !== '';
  const cancelLookupRetry = () => {
    timers.clearTimeout(lookupRetryTimer);
    lookupRetryTimer = undefined;
  };

  // Each call starts over: a newer look-up overtakes an older one and its pending retry.
  function lookUpServiceAccount() {
    cancelLookupRetry();
    const counter = ++lookupCounter;
    if (!canLookUp()) return;
    accountMissing = false;
    api.findSellerAccount(snapshot.serviceWxId).then(
      (account) => {
        if (counter !== lookupCounter) return;
        lookupRetryMs = serviceLookupRetry.firstMs;
        const retrying = retryAwaitsAccount;
        retryAwaitsAccount = false;
        accountMissing = account === null;
        update({ serviceAccount: account });
        if (account === null) {
          if (retrying) apply({ type: 'session.failed', reason: 'NO_SERVICE' });
          giveUpPinnedLoad();
          return;
        }
        // A customer pinned while the account was unknown got nothing loaded.
        const { customer } = snapshot.session;
        if (customer !== null && customerKey(customer) !== dataCustomerKey) {
          void loadPinned(customer, ++requestEpoch);
        }
        if (deferred !== undefined) {
          const held = deferred;
          deferred = undefined;
          handleRecognition(held);
        } else if (retrying) {
          retryRecognition();
        }
      },
      (error: unknown) => {
        // A login the login handling resets overtakes this look-up (the page reset); a refusal
        // it leaves alone (another generation's) is retried like any failure.
        deps.onAuthError(error);
        if (counter !== lookupCounter) return;
        const delay = lookupRetryMs;
        lookupRetryMs = Math.min(delay * 2, serviceLookupRetry.maxMs);
        lookupRetryTimer = timers.setTimeout(lookUpServiceAccount, delay);
      },
    );
  }

  // A run held for the old account's record, and its last recognition, belong to that
  // account's chat.
  const dropCustomer = () => {
    requestEpoch += 1;
    dataCustomerKey = '';
    deferred = undefined;
    bindingRecognition = emptyRecognition;
    setRecognizing(false);
    update({
      serviceAccount: null,
      lastRecognition: emptyRecognition,
      session: initialSessionState,
      customerData: null,
      customerStatus: loadingStatus(),
      customerLoading: false,
      customerError: '',
    });
  };

  // Follows the login, the protocol state and the bound service account of the page.
  function syncPage(next: PageContext) {
    const previous = page;
    const serviceWxId = next.serviceWxId.trim();
    page = { ...next, serviceWxId };
    if (serviceWxId !== snapshot.serviceWxId) {
      const shown = customerWxId(snapshot.session.customer);
      if (snapshot.serviceWxId !== '' && shown !== '') deps.cancelDraftFor(shown);
      dropCustomer();
      update({ serviceWxId });
      deps.closePaneNow();
    } else if (
      previous.authed === next.authed &&
      previous.protocolBlocked === next.protocolBlocked
    ) {
      return;
    }
    lookupRetryMs = serviceLookupRetry.firstMs;
    retryAwaitsAccount = false;
    lookUpServiceAccount();
  }

  return {
    subscribe: listeners.subscribe,
    getSnapshot: () => snapshot,
    handleRecognition,
    identifyByWxid: (wxid: string, seq: number | null) => identifyByWxid(wxid, seq),
    pinCustomer,
    retryRecognition,
    reloadCustomerData,
    syncPage,
    // The page reset (logout, expired login): nothing of the customer or the account stays.
    reset() {
      lookupCounter += 1;
      cancelLookupRetry();
      retryAwaitsAccount = false;
      dropCustomer();
    },
    stop() {
      lookupCounter += 1;
      cancelLookupRetry();
      requestEpoch += 1;
      timers.clearTimeout(perfTimer);
      timers.clearTimeout(flagTimer);
      if (recognizingTimer !== null) timers.clearTimeout(recognizingTimer.handle);
      recognizingTimer = null;
      listeners.clear();
    },
  };
}

export type CustomerSession = ReturnType<typeof createCustomerSession>;
