import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { normalizeDraftPhase } from '../host/transport/draftPhase';
import { createBridge } from '../host/transport/bridge';
import {
  applyDraftPhase,
  draftRequestsKey,
  draftView,
  emptyRegistry,
  forgetDraft,
  newDraftRequest,
  readPersisted,
  reconcileDraftRequests,
  restoreDraftRequests,
  type DraftGenRegistry,
} from './draftRegistry';
import { createDraftStore } from './draftStore';

const now = 10_000_000;
const minute = 60_000;
const persist = (requests: object) => localStorage.setItem(draftRequestsKey, JSON.stringify(requests));
const phase = (reqId: string, name: string, detail: object = {}) =>
  normalizeDraftPhase({ reqId, phase: name, detail })!;

beforeEach(() => localStorage.clear());

describe('restore and reconcile', () => {
  it('drops requests older than an hour or without a customer, keeps the rest working', () => {
    persist({ old: { customerWxId: 'a', at: now - 61 * minute }, fresh: { customerWxId: 'b', at: now - 59 * minute }, bare: 'c', none: { at: now } });
    const registry = restoreDraftRequests(localStorage, now);
    expect(Object.keys(registry.byCustomer)).toEqual(['b', 'c']);
    expect(draftView(registry, 'b').working).toBe(true);
    expect(draftView(registry, 'c').entry!.startedAt).toBe(now);
    expect(Object.keys(readPersisted(localStorage))).toEqual(['fresh', 'bare']);
  });

  it('shows requests of an earlier shell process as interrupted and keeps current ones working', () => {
    persist({ r1: { customerWxId: 'a', at: now, hostBootId: 'old' }, r2: { customerWxId: 'b', at: now, hostBootId: 'boot' }, r3: { at: now } });
    const registry = reconcileDraftRequests(emptyRegistry, localStorage, 'boot', now);
    expect(draftView(registry, 'a').notice).toEqual({ type: 'error', errorCode: 'interrupted', text: '生成已中断，请重试', retryable: true });
    expect(draftView(registry, 'b').entry!.phase).toBe('precheck');
    expect(readPersisted(localStorage)).toEqual({
      r1: { customerWxId: 'a', at: now, hostBootId: 'boot', interrupted: true },
      r2: { customerWxId: 'b', at: now, hostBootId: 'boot' },
    });
  });

  it('changes nothing when storage holds no request', () => {
    const registry = newDraftRequest(emptyRegistry, 'r', 'a', now);
    expect(reconcileDraftRequests(registry, localStorage, 'boot', now)).toBe(registry);
  });

  it('reads unreadable storage as empty', () => {
    localStorage.setItem(draftRequestsKey, '[1,2');
    expect(restoreDraftRequests(localStorage, now)).toEqual(emptyRegistry);
  });
});

describe('phases', () => {
  let registry: DraftGenRegistry;
  beforeEach(() => {
    registry = newDraftRequest(emptyRegistry, 'r1', 'a', now);
    persist({ r1: { customerWxId: 'a', at: now } });
  });

  it('does not reopen a finished request, and clears it from storage', () => {
    registry = applyDraftPhase(registry, localStorage, phase('r1', 'ready', { sessionId: 's1' }), now + 5);
    expect(readPersisted(localStorage)).toEqual({});
    registry = applyDraftPhase(registry, localStorage, phase('r1', 'reading'), now + 6);
    expect(registry.byCustomer.a).toMatchObject({ phase: 'ready', startedAt: now });
    expect(draftView(registry, 'a').readyDraft).toMatchObject({ sessionId: 's1', status: 'generated', trigger: 'client_manual', createdAt: new Date(now) });
  });

  it('ignores unknown request ids and media_ready', () => {
    expect(applyDraftPhase(registry, localStorage, phase('zz', 'reading'), now)).toBe(registry);
    expect(applyDraftPhase(registry, localStorage, phase('r1', 'media_ready'), now)).toBe(registry);
  });

  it.each(['constructor', 'toString', '__proto__'])('knows no request and no customer named %s', (word) => {
    expect(applyDraftPhase(registry, localStorage, phase(word, 'ready', { sessionId: 's1' }), now)).toBe(registry);
    expect(draftView(registry, word)).toEqual({ entry: null, working: false, readyDraft: null, notice: null });
    expect(forgetDraft(registry, localStorage, word, { sessionId: 's1' })).toBe(registry);
  });

  it("shows the ready draft of an older request that ends after the newer one was refused busy", () => {
    registry = applyDraftPhase(registry, localStorage, phase('r1', 'generating'), now + 1);
    registry = newDraftRequest(registry, 'r2', 'a', now + 2);
    registry = applyDraftPhase(registry, localStorage, phase('r2', 'failed', { errorCode: 'busy' }), now + 3);
    expect(draftView(registry, 'a').notice).toMatchObject({ errorCode: 'busy', retryable: false });
    registry = applyDraftPhase(registry, localStorage, phase('r1', 'ready', { sessionId: 's1' }), now + 4);
    expect(draftView(registry, 'a')).toMatchObject({ notice: null, readyDraft: { sessionId: 's1' } });
    expect(registry.byCustomer.a).toMatchObject({ reqId: 'r1', startedAt: now + 2 });
  });

  it("lets an older request's phase replace a working newer one, which cannot reopen it", () => {
    registry = newDraftRequest(registry, 'r2', 'a', now + 1);
    registry = applyDraftPhase(registry, localStorage, phase('r1', 'failed', { errorCode: 'task_error' }), now + 2);
    expect(registry.byCustomer.a).toMatchObject({ reqId: 'r1', phase: 'failed' });
    registry = applyDraftPhase(registry, localStorage, phase('r2', 'generating'), now + 3);
    expect(registry.byCustomer.a).toMatchObject({ reqId: 'r1', phase: 'failed' });
    registry = applyDraftPhase(registry, localStorage, phase('r2', 'ready', { sessionId: 's2' }), now + 4);
    expect(draftView(registry, 'a').readyDraft).toMatchObject({ sessionId: 's2' });
  });

  it.each([
    ['busy', '', { type: 'error', text: '当前客户草稿正在生成中', retryable: false }],
    ['cooldown', '', { type: 'cooldown', text: '24 小时内已生成过草稿', retryable: false }],
    ['superseded', '', { type: 'superseded', retryable: false }],
    ['strange', '  ', { type: 'error', text: '生成失败，请重试', retryable: true }],
    ['toString', '', { type: 'error', text: '生成失败，请重试', retryable: true }],
    ['timeout', ' 自定义 ', { type: 'error', text: '自定义', retryable: true }],
  ])('gives a notice for failure code %s', (errorCode, text, notice) => {
    registry = applyDraftPhase(registry, localStorage, phase('r1', 'failed', { errorCode, text }), now);
    expect(draftView(registry, 'a').notice).toMatchObject({ errorCode, ...notice });
  });

  // "." and ".." would resolve into another address once put into the session's path.
  it.each([[undefined], ['.'], [' .. ']])('gives no ready draft with the session id %j', (sessionId) => {
    registry = applyDraftPhase(registry, localStorage, phase('r1', 'ready', { sessionId }), now);
    expect(draftView(registry, 'a')).toMatchObject({ working: false, readyDraft: null, notice: null });
  });
});

describe('forgetting', () => {
  it.each([
    [{ sessionId: 'other' }, true],
    [{ sessionId: 's1' }, false],
    [{ registryId: 'g2' }, true],
    [{ registryId: 'g1' }, false],
    [null, false],
  ])('with draft %j keeps the entry: %s', (draft, kept) => {
    persist({ r1: { customerWxId: 'a', at: now } });
    let registry = newDraftRequest(emptyRegistry, 'r1', 'a', now);
    registry = applyDraftPhase(registry, localStorage, phase('r1', 'generating', { sessionId: 's1', registryId: 'g1' }), now);
    const next = forgetDraft(registry, localStorage, 'a', draft);
    expect(next.byCustomer.a !== undefined).toBe(kept);
    expect('r1' in readPersisted(localStorage)).toBe(kept);
  });
});

describe('store requests', () => {
  it('sends a request only with the capability and a customer, force only when forced', () => {
    const bridge = createBridge(window, {})!;
    let capabilities: string[] = [];
    const store = createDraftStore({ storage: localStorage, bridge: () => bridge, capabilities: () => capabilities, hostBootId: () => 'boot', now: () => now });
    expect(store.requestDraft('a')).toBe(false);
    capabilities = ['draftgen.local'];
    expect(store.requestDraft('')).toBe(false);
    expect(store.requestDraft('a')).toBe(true);
    expect(store.requestDraft('a', { force: true })).toBe(true);
    const sent = window.__dorlToolbarOutbox!.filter((e) => e.type === 'toolbar.draftGen.request').map((e) => e.payload as Record<string, unknown>);
    expect(sent.map((p) => Object.keys(p))).toEqual([['reqId', 'customerWxId'], ['reqId', 'customerWxId', 'force']]);
    expect(Object.values(readPersisted(localStorage))).toEqual([
      expect.objectContaining({ customerWxId: 'a', at: now, hostBootId: 'boot', serviceWxId: '' }),
      expect.objectContaining({ customerWxId: 'a', at: now, hostBootId: 'boot', serviceWxId: '' }),
    ]);
    store.cancelDraftFor('a');
    expect(window.__dorlToolbarOutbox!.at(-1)).toMatchObject({ type: 'toolbar.draftGen.cancel', payload: { reqId: sent[1].reqId } });
    bridge.dispose();
  });
});

// Sidebars over one local storage: each live page hears the others' writes, as browsers deliver
// them. A sidebar is a window, numbered; its pages come and go, its session storage stays.
function twoSidebars() {
  const livePages = new Set<EventTarget>();
  const pageStorages = new Map<number, Storage>();
  const pageStorageOf = (window: number) => {
    if (!pageStorages.has(window)) {
      const items = new Map<string, string>();
      pageStorages.set(window, {
        getItem: (key: string) => items.get(key) ?? null,
        setItem: (key: string, value: string) => void items.set(key, value),
      } as Storage);
    }
    return pageStorages.get(window)!;
  };
  // A page not yet greeted by the shell has no account, not even none.
  const sidebar = (window: number, serviceWxId?: string) => {
    const events = new EventTarget();
    const storage = Object.assign(Object.create(localStorage) as Storage, {
      getItem: (key: string) => localStorage.getItem(key),
      setItem(key: string, value: string) {
        localStorage.setItem(key, value);
        const heard = new StorageEvent('storage', { key, newValue: value });
        livePages.forEach((page) => page !== events && page.dispatchEvent(heard));
      },
    });
    livePages.add(events);
    const bridge = createBridge(globalThis.window, {})!;
    const store = createDraftStore({
      storage,
      events,
      bridge: () => bridge,
      capabilities: () => ['draftgen.local'],
      hostBootId: () => 'boot',
      now: () => Date.now(),
      pageStorage: pageStorageOf(window),
    });
    store.restore();
    if (serviceWxId !== undefined) store.followService(serviceWxId);
    const goAway = () => {
      events.dispatchEvent(new Event('pagehide'));
      livePages.delete(events);
    };
    // The page's web process died: no pagehide.
    const crash = () => livePages.delete(events);
    return { store, goAway, crash, dispose: () => (store.dispose(), bridge.dispose()) };
  };
  return sidebar;
}

describe('several sidebars', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(now);
  });
  afterEach(() => vi.useRealTimers());

  // Phases reach only the requesting sidebar; the other follows the shared requests instead of
  // showing the customer as generating until it reloads.
  it('follows the draft requests of another sidebar as they start and end', () => {
    const sidebar = twoSidebars();
    const a = sidebar(0);
    a.store.requestDraft('cust');
    const b = sidebar(1);
    expect(b.store.draftView('cust').working).toBe(true);

    const reqIdOf = (wxId: string) => a.store.registry.byCustomer[wxId].reqId;
    a.store.requestDraft('cust2');
    expect(b.store.draftView('cust2').working).toBe(true);
    a.store.applyPhase(phase(reqIdOf('cust'), 'ready', { sessionId: 's1' }));
    a.store.applyPhase(phase(reqIdOf('cust2'), 'failed', { errorCode: 'timeout' }));
    expect(b.store.draftView('cust')).toMatchObject({ working: false, notice: null });
    expect(b.store.draftView('cust2')).toMatchObject({ working: false, notice: null });
    a.dispose();
    b.dispose();
  });

  // Phases go only to the asker: a request it can no longer finish is nobody's to show.
  it('ends a request with the sidebar that asked, unless that sidebar comes back', () => {
    const sidebar = twoSidebars();
    const a = sidebar(0, 'svc');
    a.store.requestDraft('cust');
    const b = sidebar(1, 'other');
    expect(b.store.draftView('cust').working).toBe(true);
    a.goAway();
    expect(b.store.draftView('cust').working).toBe(false);
    expect(sidebar(2, 'other').store.draftView('cust').working).toBe(false);
    const reloaded = sidebar(0, 'svc');
    expect(reloaded.store.draftView('cust').working).toBe(true);
    expect(b.store.draftView('cust').working).toBe(true);
  });

  // A page whose web process crashed or was ended says no goodbye: its reload is still the window
  // the phases go to, and ends the request as it goes away or is bound to another account.
  it.each([
    ['goes away', (page: { goAway(): void }) => page.goAway(), 'svc'],
    ['is bound to another account', () => {}, 'svc2'],
  ])('leaves the request of a page that died unheard to its reload, which %s', (_, then, to) => {
    const sidebar = twoSidebars();
    const crashed = sidebar(0, 'svc');
    crashed.store.requestDraft('cust');
    const b = sidebar(1, 'other');
    crashed.crash();
    const reloaded = sidebar(0, to);
    then(reloaded);
    expect(b.store.draftView('cust').working).toBe(false);
    expect(sidebar(2, 'other').store.draftView('cust').working).toBe(false);
  });

  // Only the asker's own window hears the phases after a reload; another sidebar of the same
  // account would show the request as made until it runs out of time.
  it('leaves the request of a sidebar gone to its reload, not to another of its account', () => {
    const sidebar = twoSidebars();
    const a = sidebar(0, 'svc');
    a.store.requestDraft('cust');
    a.goAway();
    expect(sidebar(2, 'svc').store.draftView('cust').working).toBe(false);
    expect(sidebar(0, 'svc').store.draftView('cust').working).toBe(true);
  });

  // The request of a page of window 0 bound to "svc", which then went away.
  const leftBehind = (sidebar: ReturnType<typeof twoSidebars>) => {
    const a = sidebar(0, 'svc');
    a.store.requestDraft('cust');
    const reqId = a.store.registry.byCustomer.cust.reqId;
    a.goAway();
    return reqId;
  };

  // The shell sends a request's phases to its window: one may reach the reloaded page before the
  // shell's greeting tells it its service account.
  it("shows the end of its window's request that reaches the reloaded page before its account", () => {
    const sidebar = twoSidebars();
    const reqId = leftBehind(sidebar);
    const b = sidebar(1, 'svc');
    const reloaded = sidebar(0);
    reloaded.store.applyPhase(phase(reqId, 'generating'));
    expect(reloaded.store.draftView('cust').working).toBe(true);
    expect(b.store.draftView('cust').working).toBe(true);
    reloaded.store.applyPhase(phase(reqId, 'ready', { sessionId: 's1' }));
    expect(reloaded.store.draftView('cust').readyDraft).toMatchObject({ sessionId: 's1' });
    expect(sidebar(2, 'svc').store.draftView('cust').entry).toBeNull();
  });

  // Bound to another account while it reloaded, the window no longer finishes the old account's
  // requests, as when its account changes on a live page.
  it("leaves a late phase of its window's request alone once the reloaded page has another account", () => {
    const sidebar = twoSidebars();
    const reqId = leftBehind(sidebar);
    const b = sidebar(1, 'svc');
    const reloaded = sidebar(0, 'svc2');
    reloaded.store.applyPhase(phase(reqId, 'generating'));
    expect(reloaded.store.draftView('cust').entry).toBeNull();
    expect(b.store.draftView('cust').working).toBe(false);
  });

  // The shell ends a window's requests as it binds the window to another account, or to none:
  // bound back to the first one later, the window has nothing left to finish, whether its page
  // lived through the change or died unheard before it.
  type Page = ReturnType<ReturnType<typeof twoSidebars>>;
  it.each([
    ['lives through it', (page: Page) => page.store.followService('svc2'), 'svc2'],
    ['died unheard before it', (page: Page) => page.crash(), 'svc2'],
    ['lives through being bound to none', (page: Page) => page.store.followService(''), ''],
    ['died unheard before being bound to none', (page: Page) => page.crash(), ''],
  ])("does not take up its window's request of an account it left, when its page %s", (_, change, between) => {
    const sidebar = twoSidebars();
    const a = sidebar(0, 'svc');
    a.store.requestDraft('cust');
    const b = sidebar(1, 'other');
    change(a);
    const page = sidebar(0, between);
    page.store.followService('svc');
    expect(page.store.draftView('cust').working).toBe(false);
    expect(b.store.draftView('cust').working).toBe(false);
    expect(sidebar(2, 'other').store.draftView('cust').working).toBe(false);
  });

  // Its phase came before the greeting: the request was taken up as the window's previous
  // account's, which the greeting then finds changed.
  it("ends its window's request taken up before the greeting named another account", () => {
    const sidebar = twoSidebars();
    const reqId = leftBehind(sidebar);
    const b = sidebar(1, 'other');
    const reloaded = sidebar(0);
    reloaded.store.applyPhase(phase(reqId, 'generating'));
    expect(b.store.draftView('cust').working).toBe(true);
    reloaded.store.followService('svc2');
    expect(reloaded.store.draftView('cust').working).toBe(false);
    expect(b.store.draftView('cust').working).toBe(false);
    expect(readPersisted(localStorage)).toEqual({});
  });

  it('ends the requests of a service account when the asking sidebar is bound to another', () => {
    const sidebar = twoSidebars();
    const a = sidebar(0, 'svc');
    a.store.requestDraft('cust');
    const b = sidebar(1, 'other');
    a.store.followService('svc2');
    expect(b.store.draftView('cust').working).toBe(false);
    expect(a.store.draftView('cust').working).toBe(false);
    expect(readPersisted(localStorage)).toEqual({});
  });

  // A request asked before the greeting named the account is of the account named then.
  it('keeps a request asked before the account was known as the account becomes known', () => {
    const sidebar = twoSidebars();
    const a = sidebar(0);
    a.store.requestDraft('cust');
    const b = sidebar(1, 'other');
    a.store.followService('svc');
    expect(a.store.draftView('cust').working).toBe(true);
    expect(b.store.draftView('cust').working).toBe(true);
    a.store.followService('svc2');
    expect(b.store.draftView('cust').working).toBe(false);
  });

  // Its window's next page, of that account, hears its phases, as with one asked under the account;
  // when no account was named before the page went, the one its window is greeted with next is it.
  it.each([
    ['goes away', (page: { goAway(): void }) => page.goAway(), true],
    ['dies unheard', (page: { crash(): void }) => page.crash(), true],
    ['goes away before any is named', (page: { goAway(): void }) => page.goAway(), false],
    ['dies unheard before any is named', (page: { crash(): void }) => page.crash(), false],
  ])('leaves a request asked before its account was named to its reload, when it %s', (_, end, named) => {
    const sidebar = twoSidebars();
    const a = sidebar(0);
    a.store.requestDraft('cust');
    if (named) a.store.followService('svc');
    const b = sidebar(1, 'other');
    end(a);
    const reloaded = sidebar(0, 'svc');
    expect(reloaded.store.draftView('cust').working).toBe(true);
    expect(b.store.draftView('cust').working).toBe(true);
    reloaded.goAway();
    expect(sidebar(0, 'svc').store.draftView('cust').working).toBe(true);
    expect(b.store.draftView('cust').working).toBe(true);
  });

  it('cancels only its own request', () => {
    window.__dorlToolbarOutbox = [];
    const sidebar = twoSidebars();
    const a = sidebar(0, 'svc');
    a.store.requestDraft('cust');
    const b = sidebar(1, 'other');
    const cancels = () =>
      window.__dorlToolbarOutbox!.filter((e) => e.type === 'toolbar.draftGen.cancel');
    b.store.cancelDraftFor('cust');
    expect(cancels()).toEqual([]);
    a.store.cancelDraftFor('cust');
    expect(cancels()).toHaveLength(1);
  });

  it('ends a request that hears nothing within its time with a note, and in the others', () => {
    const sidebar = twoSidebars();
    const a = sidebar(0, 'svc');
    a.store.requestDraft('cust');
    const b = sidebar(1, 'other');
    vi.advanceTimersByTime(59 * minute);
    expect(b.store.draftView('cust').working).toBe(true);
    vi.advanceTimersByTime(minute);
    expect(a.store.draftView('cust')).toMatchObject({
      working: false,
      notice: { errorCode: 'timeout', text: '生成超时，请稍后在草稿列表查看' },
    });
    expect(b.store.draftView('cust')).toMatchObject({ working: false, notice: { errorCode: 'timeout' } });
    expect(readPersisted(localStorage)).toEqual({});
  });

  // A stored time beyond a timer's range (a clock set far ahead when it was stored, or a mangled
  // record) must not arm a timer that fires at once and re-arms forever.
  it.each([
    ['a month ahead', `{"r1":{"customerWxId":"cust","at":${now + 30 * 24 * 60 * minute}}}`],
    ['out of range', '{"r1":{"customerWxId":"cust","at":1e400}}'],
  ])('waits quietly for a request stored %s', (_, stored) => {
    localStorage.setItem(draftRequestsKey, stored);
    const armed: number[] = [];
    const store = createDraftStore({
      storage: localStorage,
      bridge: () => undefined,
      capabilities: () => [],
      hostBootId: () => 'boot',
      timers: {
        setTimeout: ((handler: () => void, delay: number) => {
          armed.push(delay);
          return window.setTimeout(handler, delay);
        }) as Window['setTimeout'],
        clearTimeout: (id?: number) => window.clearTimeout(id),
      },
    });
    store.restore();
    vi.advanceTimersByTime(minute);
    expect(armed.length).toBeLessThan(3);
    expect(store.draftView('cust').working).toBe(true);
    store.dispose();
  });

  it("keeps its own request working when another sidebar's request for the customer ends", () => {
    const sidebar = twoSidebars();
    const a = sidebar(0);
    const b = sidebar(1);
    b.store.requestDraft('cust');
    const own = b.store.registry.byCustomer.cust.reqId;
    a.store.requestDraft('cust');
    a.store.applyPhase(phase(a.store.registry.byCustomer.cust.reqId, 'failed', { errorCode: 'busy' }));
    expect(b.store.draftView('cust')).toMatchObject({ working: true, entry: { reqId: own } });
    a.dispose();
    b.dispose();
  });
});
