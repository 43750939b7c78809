import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { draftRequestsKey } from '../drafts/draftRegistry';
import { HttpStatusError, ToolbarAuthError } from '../host/fetch/errors';
import { heldGeneration, resetCredentialRecord } from '../host/auth/credential';
import { readToken, readUserFields, writeUserFields } from '../host/auth/loginStorage';
import { hostContract } from '../host/transport/hostProbe';
import { makeEnvelope } from '../host/transport/protocol';
import { deferred } from '../test/deferred';
import { FakeHostIpc } from '../test/fakeHostIpc';
import { fillStorage } from '../test/fullStorage';
import { startPageSession, type PageSession } from './pageSession';

let host: FakeHostIpc;
let session: PageSession | undefined;
let hostHandler = 0;
let logins: boolean[] = [];
let resets = 0;

beforeEach(() => {
  localStorage.clear();
  resetCredentialRecord();
  window.__dorlToolbarOutbox = [];
  logins = [];
  resets = 0;
  host = new FakeHostIpc();
  host.respond = async (cmd, args) => {
    if (cmd === 'host_info') return { commands: hostContract.commands.map((c) => c.name) };
    if (cmd === 'plugin:event|listen') {
      hostHandler = args.handler as number;
      return 1;
    }
    if (cmd === 'cred_set') return { ok: true, generation: 4 };
    return null;
  };
  window.__HOST_IPC__ = host;
});
afterEach(() => {
  session?.stop();
  session = undefined;
  delete window.__HOST_IPC__;
  vi.restoreAllMocks();
});

async function start() {
  session = startPageSession(window, {
    onLogin: (authed) => logins.push(authed),
    onReset: () => (resets += 1),
  });
  expect(await session.bridge.ready).toBe(true);
  return session;
}
const hostEvent = (type: string, payload: object) =>
  host.deliver(hostHandler, { event: 'toolbar:host', id: 1, payload: makeEnvelope(type, payload) });
const commands = (cmd: string) => host.sent.filter((s) => s.cmd === cmd);
const emitted = (type: string) =>
  (window.__dorlToolbarOutbox ?? []).filter((e) => e.type === type).map((e) => e.payload);
const snapshot = () => session!.getSnapshot();

it('takes over a shared login once and resets on the expiry of the held generation', async () => {
  await start();
  hostEvent('toolbar.authState', { state: 'authed', token: 'tk', user: { uid: 3 }, generation: 4 });
  hostEvent('toolbar.authState', { state: 'authed', generation: 4 });
  await vi.waitFor(() => expect(commands('cred_set')).toHaveLength(1));
  expect(localStorage.getItem('uid')).toBe('3');
  hostEvent('toolbar.authState', { state: 'expired', previous_generation: 5, generation: 6 });
  expect(localStorage.getItem('token')).toBe('tk');
  hostEvent('toolbar.authState', { state: 'expired', previous_generation: 4, generation: 6 });
  expect(localStorage.getItem('token')).toBeNull();
  expect(logins).toEqual([true, true, false]);
  expect(resets).toBe(1);
  expect(commands('cred_clear')).toEqual([]);
});

it('logs out on a no_auth draft failure of the held generation, message last', async () => {
  localStorage.setItem('token', 'tk');
  await start();
  await vi.waitFor(() => expect(heldGeneration()).toBe(4));
  const failure = (generation: number) => ({
    reqId: 'r',
    phase: 'failed',
    detail: { reason: 'no_auth', generation },
  });
  hostEvent('toolbar.draftGen.phase', failure(3));
  expect(localStorage.getItem('token')).toBe('tk');
  hostEvent('toolbar.draftGen.phase', failure(4));
  expect(snapshot()).toMatchObject({ authed: false, loginMessage: '登录已失效，请重新登录' });
  expect(localStorage.getItem('token')).toBeNull();
  expect(resets).toBe(1);
});

it('reconciles stored draft requests when the shell boots anew', async () => {
  localStorage.setItem(
    draftRequestsKey,
    JSON.stringify({ r: { customerWxId: 'c', at: Date.now(), hostBootId: 'b0' } }),
  );
  await start();
  expect(session!.drafts.draftView('c').working).toBe(true);
  hostEvent('toolbar.init', { hostBootId: 'b1', capabilities: ['draftgen.local'] });
  expect(session!.drafts.draftView('c').notice?.errorCode).toBe('interrupted');
  expect(snapshot().hostView.capabilities).toEqual(['draftgen.local']);
});

// The root follows the page's snapshot and cancels the request on screen when the account changes;
// the request of the previous account ends here after that.
it('lets the root cancel the request on screen before the account change ends it', async () => {
  await start();
  hostEvent('toolbar.init', { serviceWxId: 'svc', capabilities: ['draftgen.local'] });
  expect(session!.drafts.requestDraft('cust')).toBe(true);
  let bound = 'svc';
  session!.subscribe(() => {
    const next = session!.getSnapshot().hostView.serviceWxId;
    if (next !== bound) session!.drafts.cancelDraftFor('cust');
    bound = next;
  });
  hostEvent('toolbar.init', { serviceWxId: 'svc2', capabilities: ['draftgen.local'] });
  expect(emitted('toolbar.draftGen.cancel')).toHaveLength(1);
  expect(session!.drafts.draftView('cust').working).toBe(false);
});

describe('host events', () => {
  it.each<[string, [string, object][], (s: PageSession) => void]>([
    [
      'logout ends the login without telling the shell',
      [['toolbar.logout', {}]],
      (s) => {
        expect(s.getSnapshot().authed).toBe(false);
        expect(localStorage.getItem('token')).toBeNull();
        expect(resets).toBe(1);
        expect(commands('cred_clear')).toEqual([]);
      },
    ],
    [
      'token only stores the token',
      [['toolbar.token', { token: 'tk2' }]],
      (s) => {
        expect(localStorage.getItem('token')).toBe('tk2');
        expect(s.getSnapshot().authed).toBe(true);
        expect(resets).toBe(0);
      },
    ],
    [
      'a blank token, told or in a shared login, leaves the stored one',
      [
        ['toolbar.token', { token: '  ' }],
        ['toolbar.authState', { state: 'authed', token: ' ', generation: 4 }],
      ],
      (s) => {
        expect(localStorage.getItem('token')).toBe('tk');
        expect(s.getSnapshot().authed).toBe(true);
      },
    ],
    [
      'side applies a valid side only',
      [
        ['toolbar.side', { side: 'left' }],
        ['toolbar.side', { side: 'top' }],
      ],
      (s) => expect(s.getSnapshot().hostView.side).toBe('left'),
    ],
    [
      'upgradeState feeds the upgrade reducer',
      [['toolbar.upgradeState', { state: 'downloading', progress: 37.6 }]],
      (s) => expect(s.getSnapshot().upgrade).toMatchObject({ state: 'downloading', progress: 38 }),
    ],
    [
      'collapsed without the capability changes nothing but the side',
      [['toolbar.collapsed', { collapsed: true, side: 'left' }]],
      (s) => expect(s.getSnapshot().hostView).toMatchObject({ collapsed: false, side: 'left' }),
    ],
    [
      'collapsed with the capability',
      [
        ['toolbar.init', { capabilities: ['collapse'] }],
        ['toolbar.collapsed', { collapsed: true }],
      ],
      (s) => expect(s.getSnapshot().hostView.collapsed).toBe(true),
    ],
  ])('%s', async (_name, events, check) => {
    localStorage.setItem('token', 'tk');
    const started = await start();
    events.forEach(([type, payload]) => hostEvent(type, payload));
    check(started);
  });

  it('sends measurements as "toolbar.perf"', async () => {
    const started = await start();
    started.perf!.begin({ seq: 9, t0: 1 });
    started.perf!.finalize(9, 'skip');
    await vi.waitFor(() =>
      expect(
        commands('toolbar_emit').map(
          (c) => (c.args as { envelope: { type: string } }).envelope.type,
        ),
      ).toContain('toolbar.perf'),
    );
    expect(emitted('toolbar.perf')).toMatchObject([{ seq: 9, outcome: 'skip' }]);
  });

  it('leaves neither listener nor bridge behind when stopped', async () => {
    const started = await start();
    started.stop();
    session = undefined;
    await vi.waitFor(() => expect(commands('plugin:event|unlisten')).toHaveLength(1));
    expect(host.registered(hostHandler)).toBe(false);
    const sent = host.sent.length;
    started.bridge.emit('toolbar.ready', {});
    expect(host.sent).toHaveLength(sent);
  });
});

describe('login errors of backend calls', () => {
  it.each<[string, boolean, number | null, object[], boolean, string]>([
    [
      'the held generation',
      true,
      4,
      [{ reason: 'unauthorized', expected_generation: 4 }],
      true,
      '',
    ],
    ['an older generation', true, 3, [], true, ''],
    ['no generation while logged in', true, null, [], true, ''],
    ['no generation while logged out', false, null, [], false, '登录已失效，请重新登录'],
  ])('inside the shell, %s', async (_name, stored, captured, reports, authed, message) => {
    if (stored) localStorage.setItem('token', 'tk');
    const started = await start();
    if (stored) await vi.waitFor(() => expect(heldGeneration()).toBe(4));
    expect(started.handleAuthError(new ToolbarAuthError(captured))).toBe(true);
    expect(emitted('toolbar.authExpired')).toEqual(reports);
    expect(snapshot()).toMatchObject({ authed, loginMessage: message });
  });

  it('outside the shell, reports, logs out and says so', async () => {
    delete window.__HOST_IPC__;
    localStorage.setItem('token', 'tk');
    const started = await start();
    expect(started.handleAuthError(new ToolbarAuthError(null))).toBe(true);
    expect(emitted('toolbar.authExpired')).toEqual([{ reason: 'unauthorized' }]);
    expect(snapshot()).toMatchObject({ authed: false, loginMessage: '登录已失效，请重新登录' });
    expect(localStorage.getItem('token')).toBeNull();
    expect(resets).toBe(1);
  });

  it('leaves every other error to its caller', async () => {
    const started = await start();
    expect(started.handleAuthError(new Error('http_500'))).toBe(false);
    expect(emitted('toolbar.authExpired')).toEqual([]);
  });
});

describe('login state', () => {
  it('logs in through the page session and out, even with the shell unreachable', async () => {
    const started = await start();
    host.respond = async (cmd) =>
      cmd === 'http_request'
        ? { status: 200, json: { user: { token: 'tk', uid: 1 } } }
        : cmd === 'cred_set'
          ? { ok: true, generation: 2 }
          : Promise.reject('transport');
    const outcome = started.login({ username: 'op', password: 'p' });
    expect(snapshot()).toMatchObject({ loggingIn: true, loginMessage: '' });
    expect(await outcome).toEqual({ ok: true });
    expect(snapshot()).toMatchObject({ authed: true, loggingIn: false });
    await started.logOut();
    expect(snapshot().authed).toBe(false);
    expect(localStorage.getItem('token')).toBeNull();
    expect(resets).toBe(1);
    expect(commands('cred_clear')).toHaveLength(1);
  });

  it('shows a failed login on the login screen', async () => {
    const started = await start();
    host.respond = async () => ({ status: 200, json: { code: 1 } });
    await started.login({ username: 'op', password: 'p' });
    expect(snapshot()).toMatchObject({
      authed: false,
      loggingIn: false,
      loginMessage: '账号或密码错误',
    });
  });

  it('starts with a storage that throws, as logged out', async () => {
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const started = await start();
    expect(snapshot().authed).toBe(false);
    expect(started.drafts.draftView('c').working).toBe(false);
  });
});

describe('one login across sidebars', () => {
  // Another sidebar's logout: the shared keys go and this page hears of it by the storage event.
  const otherWindowLogsOut = () => {
    localStorage.removeItem('token');
    window.dispatchEvent(
      new StorageEvent('storage', { key: 'token', oldValue: 'tk', newValue: null }),
    );
  };
  const loggedIn = async () => {
    localStorage.setItem('token', 'tk');
    const started = await start();
    await vi.waitFor(() => expect(heldGeneration()).toBe(4));
    return started;
  };

  it('follows a restarted collector to a lower generation and its later expiry', async () => {
    const started = await loggedIn();
    hostEvent('toolbar.authState', { state: 'authed', generation: 2 });
    hostEvent('toolbar.authState', { state: 'authed', generation: -1 });
    expect(heldGeneration()).toBe(2);
    started.handleAuthError(new ToolbarAuthError(2));
    expect(emitted('toolbar.authExpired')).toEqual([
      { reason: 'unauthorized', expected_generation: 2 },
    ]);
    hostEvent('toolbar.authState', { state: 'expired', previous_generation: 2, generation: 3 });
    expect(snapshot().authed).toBe(false);
    expect(resets).toBe(1);
  });

  it('goes back to the login screen when another window removed the token', async () => {
    await loggedIn();
    window.dispatchEvent(new StorageEvent('storage', { key: 'uid', newValue: null }));
    localStorage.setItem('token', 'tk2');
    window.dispatchEvent(new StorageEvent('storage', { key: 'token', newValue: 'tk2' }));
    expect(snapshot().authed).toBe(true);
    otherWindowLogsOut();
    expect(snapshot()).toMatchObject({ authed: false, loginMessage: '' });
    expect(resets).toBe(1);
    expect(commands('cred_clear')).toEqual([]);
  });

  it('goes back to the login screen when a request finds the token removed', async () => {
    const started = await loggedIn();
    expect(started.handleAuthError(new HttpStatusError(401))).toBe(false);
    expect(snapshot().authed).toBe(true);
    localStorage.removeItem('token');
    expect(started.handleAuthError(new HttpStatusError(500))).toBe(false);
    expect(started.handleAuthError(new HttpStatusError(401))).toBe(true);
    expect(snapshot().authed).toBe(false);
    expect(resets).toBe(1);
  });

  it('stays on the login screen for "authed" without a stored token', async () => {
    await loggedIn();
    otherWindowLogsOut();
    hostEvent('toolbar.authState', { state: 'authed', generation: 5 });
    expect(snapshot().authed).toBe(false);
    expect(logins).toEqual([true, false]);
    expect(commands('cred_set')).toHaveLength(1);
    hostEvent('toolbar.authState', { state: 'authed', token: 'tk', generation: 6 });
    expect(snapshot().authed).toBe(true);
  });

  it('takes an "authed" whose token shows after it, unless the login ended first', async () => {
    await start();
    const tokenShows = (token: string) => {
      localStorage.setItem('token', token);
      window.dispatchEvent(new StorageEvent('storage', { key: 'token', newValue: token }));
    };
    hostEvent('toolbar.authState', { state: 'authed', generation: 5 });
    expect(snapshot().authed).toBe(false);
    tokenShows('tk');
    expect(snapshot().authed).toBe(true);
    await vi.waitFor(() => expect(commands('cred_set')).toHaveLength(1));

    otherWindowLogsOut();
    hostEvent('toolbar.authState', { state: 'authed', generation: 6 });
    hostEvent('toolbar.authState', { state: 'expired', previous_generation: 6, generation: 7 });
    tokenShows('tk2');
    expect(snapshot().authed).toBe(false);
    expect(logins).toEqual([true, false]);
  });

  // Another sidebar logs out and in as another account; the shell's events overtake its storage.
  it('keeps waiting for the token of a shared login through an ignored expiry', async () => {
    await loggedIn();
    otherWindowLogsOut();
    hostEvent('toolbar.authState', { state: 'authed', generation: 5 });
    hostEvent('toolbar.authState', { state: 'expired', previous_generation: 4, generation: 5 });
    expect(snapshot().authed).toBe(false);
    localStorage.setItem('token', 'tk-b');
    window.dispatchEvent(new StorageEvent('storage', { key: 'token', newValue: 'tk-b' }));
    expect(snapshot().authed).toBe(true);
    await vi.waitFor(() => expect(commands('cred_set').at(-1)?.args).toMatchObject({ token: 'tk-b' }));
  });

  // A shared login that brings its user record is one account, stored as the login stores one.
  describe('with its user record', () => {
    const userA = { uid: '1', user_uid: 'u1', nickname: '甲', username: 'a' };
    const accountB = { uid: 2, user_uid: 'u2', nickname: '乙' };
    const storedB = { uid: '2', user_uid: 'u2', nickname: '乙', username: null, isChangPwd: null };

    it('takes the room the previous account leaves in a full storage', async () => {
      Object.entries(userA).forEach(([key, value]) => localStorage.setItem(key, value));
      await loggedIn();
      fillStorage();
      const token = 'tk-second';
      hostEvent('toolbar.authState', { state: 'authed', token, user: accountB, generation: 5 });
      expect(readUserFields()).toEqual({ ...storedB, token });
      expect(snapshot().authed).toBe(true);
    });

    // What the previous operator left on screen goes with the account, and the next one logs in
    // afresh without a logout; the same account, its ids as numbers or texts, keeps it.
    const sameAccountNumbered = { uid: 1, user_uid: 'u1', nickname: '甲' };
    // Rows: the record another sidebar's login stored first, the record the event brings.
    it.each([
      ['another account', null, accountB, 1, [true, false, true]],
      ['another account another sidebar stored first', accountB, accountB, 1, [true, false, true]],
      ['another sidebar\'s login of another account', accountB, null, 1, [true, false, true]],
      ['the same account with numeric ids', null, sameAccountNumbered, 0, [true, true]],
      ['the same account with no ids', null, { nickname: '甲' }, 0, [true, true]],
    ])('drops the shown state for %s', async (_name, stored, user, dropped, loginSteps) => {
      Object.entries(userA).forEach(([key, value]) => localStorage.setItem(key, value));
      await loggedIn();
      if (stored) writeUserFields({ ...stored, token: 'tk2' });
      hostEvent('toolbar.authState', { state: 'authed', token: 'tk2', user, generation: 5 });
      expect(resets).toBe(dropped);
      expect(logins).toEqual(loginSteps);
      expect(snapshot().authed).toBe(true);
      expect(readToken()).toBe('tk2');
      expect(commands('cred_clear')).toEqual([]);
    });

    // Another sidebar's login reaches this page's storage after the shell's event, or with none
    // (a page outside the shell): the stored ids name the account all the same.
    it.each([
      ['after the shell\'s event', true, accountB, 1, [true, true, false, true]],
      ['with no event', false, accountB, 1, [true, false, true]],
      ['of the same account', true, { ...userA, uid: 1 }, 0, [true, true]],
    ])('drops the shown state for a stored login %s', async (_name, event, user, dropped, steps) => {
      Object.entries(userA).forEach(([key, value]) => localStorage.setItem(key, value));
      await loggedIn();
      if (event) hostEvent('toolbar.authState', { state: 'authed', generation: 5 });
      writeUserFields({ ...user, token: 'tk2' });
      for (const key of ['uid', 'user_uid', 'token', 'uid']) {
        window.dispatchEvent(new StorageEvent('storage', { key, newValue: localStorage.getItem(key) }));
      }
      expect(resets).toBe(dropped);
      expect(logins).toEqual(steps);
      expect(snapshot().authed).toBe(true);
    });

    // The login screen's own login ends after another sidebar's login took this page over.
    it('drops the state shown under a shared login when the own login is another', async () => {
      const answer = deferred<unknown>();
      const respond = host.respond;
      host.respond = async (cmd, args) =>
        cmd === 'http_request' ? answer.promise : respond(cmd, args);
      const started = await start();
      const outcome = started.login({ username: 'a', password: 'p' });
      const user = accountB;
      hostEvent('toolbar.authState', { state: 'authed', token: 'tk2', user, generation: 5 });
      expect(snapshot().authed).toBe(true);
      answer.resolve({ status: 200, json: { user: { ...userA, token: 'tk' } } });
      expect(await outcome).toEqual({ ok: true });
      expect(resets).toBe(1);
      expect(snapshot().authed).toBe(true);
      expect(readUserFields()).toMatchObject({ ...userA, token: 'tk' });
    });

    // The record's token read as a login reads it: without one, the shell's own token is the login.
    it.each([
      ['blank', '  ', 'tk2'],
      ['a record', { id: 1 }, 'tk2'],
      ['a number', 123, '123'],
    ])(
      'stores and hands off the right token when the record\'s is %s',
      async (_name, recordToken, token) => {
        await loggedIn();
        const user = { ...accountB, token: recordToken };
        hostEvent('toolbar.authState', { state: 'authed', token: 'tk2', user, generation: 5 });
        expect(readUserFields()).toEqual({ ...storedB, token });
        await vi.waitFor(() => expect(commands('cred_set')).toHaveLength(2));
        expect(commands('cred_set')[1].args).toMatchObject({ token });
      },
    );

    // Taken when another window's login shows its token: that login is the account now.
    it('leaves the login whose token it waited for as that login stored it', async () => {
      await start();
      hostEvent('toolbar.authState', { state: 'authed', user: userA, generation: 5 });
      expect(snapshot().authed).toBe(false);
      writeUserFields({ ...accountB, token: 'tk2' });
      window.dispatchEvent(new StorageEvent('storage', { key: 'token', newValue: 'tk2' }));
      expect(snapshot().authed).toBe(true);
      expect(readUserFields()).toEqual({ ...storedB, token: 'tk2' });
    });
  });

  // The shell tells every sidebar of the login before it answers the one that logs in.
  it('hands a login off once when the shell tells of it before answering', async () => {
    const started = await start();
    host.respond = async (cmd) => {
      if (cmd !== 'cred_set') return { status: 200, json: { user: { token: 'tk', uid: 1 } } };
      hostEvent('toolbar.authState', { state: 'authed', generation: 4 });
      await Promise.resolve();
      return { ok: true, generation: 4 };
    };
    expect(await started.login({ username: 'op', password: 'p' })).toEqual({ ok: true });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(commands('cred_set')).toHaveLength(1);
    expect(snapshot().authed).toBe(true);
  });

  // Another sidebar switched to B while the shell was still clearing A: B's login lands in the
  // shared storage before the expiry of A's generation, which this page held, reaches it.
  it('keeps the newer login when the expiry of the previous one comes late', async () => {
    await loggedIn();
    writeUserFields({ uid: 2, token: 'tkB' });
    window.dispatchEvent(new StorageEvent('storage', { key: 'token', newValue: 'tkB' }));
    hostEvent('toolbar.authState', { state: 'expired', previous_generation: 4, generation: 5 });
    expect(readUserFields()).toMatchObject({ token: 'tkB', uid: '2' });
    expect(snapshot().authed).toBe(true);
    await vi.waitFor(() => expect(commands('cred_set')).toHaveLength(2));
    expect(commands('cred_set')[1].args).toMatchObject({ token: 'tkB' });
    hostEvent('toolbar.authState', { state: 'authed', generation: 4 });
    hostEvent('toolbar.authState', { state: 'expired', previous_generation: 4, generation: 6 });
    expect(readToken()).toBe('');
    expect(snapshot().authed).toBe(false);
  });

  // The newer login, taken over from the shell's "authed", expires while this page's own hand-off
  // of it is still out: that expiry is the newer login's own and ends it here too.
  it('ends the newer login on its own expiry while its hand-off is still out', async () => {
    await loggedIn();
    const handOff = deferred<unknown>();
    const respond = host.respond;
    host.respond = async (cmd, args) => (cmd === 'cred_set' ? handOff.promise : respond(cmd, args));
    writeUserFields({ uid: 2, token: 'tkB' });
    hostEvent('toolbar.authState', { state: 'authed', generation: 6 });
    await vi.waitFor(() => expect(commands('cred_set')).toHaveLength(2));
    hostEvent('toolbar.authState', { state: 'expired', previous_generation: 6, generation: 7 });
    expect(readToken()).toBe('');
    expect(snapshot().authed).toBe(false);
    handOff.resolve({ ok: true, generation: 6 });
  });

  // The operator switches accounts while the shell is still clearing the previous one.
  it('keeps the next login when the logout\'s clear answers while its hand-off is out', async () => {
    const started = await loggedIn();
    const clear = deferred<unknown>();
    const set = deferred<unknown>();
    const respond = host.respond;
    host.respond = async (cmd, args) =>
      cmd === 'cred_clear'
        ? clear.promise
        : cmd === 'cred_set'
          ? set.promise
          : cmd === 'http_request'
            ? { status: 200, json: { user: { token: 'tk2', uid: 2 } } }
            : respond(cmd, args);
    const logout = started.logOut();
    const outcome = started.login({ username: 'op', password: 'p' });
    await vi.waitFor(() => expect(commands('cred_set')).toHaveLength(2));
    clear.resolve({ ok: true, cleared: true, generation: 5 });
    await logout;
    set.resolve({ ok: true, generation: 6 });
    expect(await outcome).toEqual({ ok: true });
    expect(snapshot().authed).toBe(true);
    expect(heldGeneration()).toBe(6);
    expect(emitted('toolbar.authExpired')).toEqual([]);
  });

  it('keeps a login made with a refused storage when the shell confirms it', async () => {
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const started = await start();
    host.respond = async (cmd) =>
      cmd === 'cred_set'
        ? { ok: true, generation: 2 }
        : { status: 200, json: { user: { token: 'tk', uid: 1 } } };
    expect(await started.login({ username: 'op', password: 'p' })).toEqual({ ok: true });
    hostEvent('toolbar.authState', { state: 'authed', generation: 2 });
    expect(snapshot().authed).toBe(true);
  });

  it.each<[string, boolean, (s: PageSession) => Promise<unknown>]>([
    ['the stored login', true, async () => undefined],
    ['a login', false, (s) => s.login({ username: 'op', password: 'p' })],
  ])('clears the hand-off of %s again when a logout overtook it', async (_name, stored, begin) => {
    let accept!: (answer: unknown) => void;
    const respond = host.respond;
    host.respond = async (cmd, args) =>
      cmd === 'cred_set'
        ? new Promise((resolve) => (accept = resolve))
        : cmd === 'http_request'
          ? { status: 200, json: { user: { token: 'tk', uid: 1 } } }
          : respond(cmd, args);
    if (stored) localStorage.setItem('token', 'tk');
    const started = await start();
    const outcome = begin(started);
    await vi.waitFor(() => expect(accept).toBeDefined());
    otherWindowLogsOut();
    accept({ ok: true, generation: 7 });
    await outcome;
    await vi.waitFor(() =>
      expect(emitted('toolbar.authExpired')).toEqual([
        { reason: 'unauthorized', expected_generation: 7 },
      ]),
    );
    expect(snapshot().authed).toBe(false);
  });
});

describe('external links', () => {
  it.each([
    ['https://a.example/p?q=1', true],
    ['HTTP://a.example/', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['/relative', false],
  ])('%s', async (url, opens) => {
    const started = await start();
    expect(started.openExternal(url, 'order')).toBe(opens);
    expect(emitted('toolbar.openExternal')).toEqual(opens ? [{ url, target: 'order' }] : []);
  });

  it('also opens a new browsing context when there is no host transport', async () => {
    delete window.__HOST_IPC__;
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const started = await start();
    started.openExternal('https://a.example/');
    expect(open).toHaveBeenCalledWith('https://a.example/', '_blank', 'noopener');
  });
});
