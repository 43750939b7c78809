import { sha256 } from 'js-sha256';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHostIpc } from '../../test/fakeHostIpc';
import { fillStorage } from '../../test/fullStorage';
import { readAddressOptions, strippedAddress, takeAddressToken } from './addressToken';
import { classifyAuthError, classifyAuthState, isNoAuthForHeldGeneration } from './authDecisions';
import {
  clearHostCredential,
  credentialSnapshot,
  handOffCredential,
  heldGeneration,
  noteGeneration,
  requireCredentialHandoff,
  resetCredentialRecord,
} from './credential';
import { login, logOutLocally, passwordDigest } from './login';
import { readUserFields } from './loginStorage';

let host: FakeHostIpc;
beforeEach(() => {
  host = new FakeHostIpc();
  window.__HOST_IPC__ = host;
  localStorage.clear();
  resetCredentialRecord();
});
afterEach(() => {
  delete window.__HOST_IPC__;
  vi.restoreAllMocks();
});

describe('address token', () => {
  it.each([
    ['both names', '?a=1&erp_token=e&token=t&b=2', '', 't', '/p?a=1&b=2'],
    ['only in the hash', '', '#/x?token=h&c=3#tail', 'h', '/p#/x?c=3#tail'],
    ['search wins over hash', '?token=s', '#/x?token=h', 's', '/p#/x'],
    ['erp_token alone, empty query dropped', '?erp_token=e', '', 'e', '/p'],
    ['no token', '?wx_id=w', '#/home', '', '/p?wx_id=w#/home'],
    [
      'others as written',
      '?a=b+c&token=t&x=%20y&e',
      '#/h?erp%5Ftoken=e&k=%E4',
      't',
      '/p?a=b+c&x=%20y&e#/h?k=%E4',
    ],
  ])('%s', (_name, search, hash, token, address) => {
    expect(readAddressOptions({ search, hash }).token).toBe(token);
    expect(strippedAddress({ pathname: '/p', search, hash })).toBe(address);
  });

  it('stores the token and rewrites the address in place', () => {
    history.replaceState(null, '', '/page?token=abc&wx_id=w1');
    expect(takeAddressToken(window)).toEqual({ token: 'abc', wxId: 'w1' });
    expect(localStorage.getItem('token')).toBe('abc');
    expect(location.pathname + location.search).toBe('/page?wx_id=w1');
  });
});

describe('authState decisions', () => {
  it.each([
    [
      'expired, held 4',
      { state: 'expired', previous_generation: 4, generation: 5 },
      4,
      { action: 'reset', generation: 5, expired: 4 },
    ],
    [
      'expired, held 5',
      { state: 'expired', previous_generation: 4, generation: 5 },
      5,
      { action: 'ignore' },
    ],
    [
      'expired, held none',
      { state: 'expired', previous_generation: '4' },
      null,
      { action: 'ignore' },
    ],
    ['anonymous', { state: 'anonymous' }, 3, { action: 'reset' }],
    [
      'authed',
      { state: 'authed', generation: ' 7 ' },
      null,
      { action: 'authed', token: '', user: null, generation: 7 },
    ],
    ['unknown', { state: 'weird' }, 3, { action: 'ignore' }],
  ])('%s', (_name, payload, held, action) => {
    expect(classifyAuthState(payload, held)).toEqual(action);
  });
});

describe('401 decisions', () => {
  it.each([
    [{ isInside: true, captured: 3, held: 5, authed: true }, { action: 'ignore' }],
    [
      { isInside: true, captured: 3, held: 3, authed: true },
      { action: 'report', expected_generation: 3 },
    ],
    [
      { isInside: true, captured: 3, held: null, authed: true },
      { action: 'report', expected_generation: 3 },
    ],
    [{ isInside: true, captured: null, held: 3, authed: true }, { action: 'ignore' }],
    [{ isInside: true, captured: null, held: 3, authed: false }, { action: 'login-hint' }],
    [{ isInside: false, captured: null, held: null, authed: true }, { action: 'reset' }],
  ])('%j', (context, action) => {
    expect(classifyAuthError(context)).toEqual(action);
  });

  it.each([
    [{}, null, true],
    [{}, 2, false],
    [{ generation: 2 }, null, true],
    [{ generation: 2 }, 2, true],
    [{ generation: 2 }, 3, false],
  ])('no_auth %j held %s', (detail, held, ends) => {
    expect(isNoAuthForHeldGeneration(detail, held)).toBe(ends);
  });
});

describe('password digest', () => {
  it('takes each character as one byte', () => {
    expect(passwordDigest('abc')).toBe(
      'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad',
    );
    expect(passwordDigest('é')).toBe(sha256([0xe9]));
  });
});

describe('login', () => {
  const backend = (
    answer: () => Promise<unknown>,
    credSet: unknown = { ok: true, generation: 4 },
  ) => {
    host.respond = async (cmd) => (cmd === 'cred_set' ? credSet : answer());
  };
  const loginForm = () => {
    const args = host.sent.find((s) => s.cmd === 'http_request')!.args as {
      path: string;
      query: object;
      multipart: { field: string; dataBase64: string }[];
    };
    return {
      ...args,
      fields: Object.fromEntries(args.multipart.map((p) => [p.field, atob(p.dataBase64)])),
    };
  };

  it('sends the digest, stores the six keys only, and hands the token off', async () => {
    backend(async () => ({
      status: 200,
      json: { user: { token: 'tk', uid: 9, nickname: 'n', role: 'admin', username: null } },
    }));
    expect(await login({ username: 'op', password: 'secret' })).toEqual({ ok: true });
    const form = loginForm();
    expect(form).toMatchObject({ path: '/api/login', query: {} });
    expect(form.fields).toEqual({ username: 'op', password: passwordDigest('secret') });
    expect(readUserFields()).toMatchObject({
      token: 'tk',
      uid: '9',
      nickname: 'n',
      username: null,
    });
    expect(localStorage.getItem('role')).toBeNull();
    expect(host.sent.find((s) => s.cmd === 'cred_set')!.args).toEqual({
      token: 'tk',
      user: { token: 'tk', uid: 9, nickname: 'n', role: 'admin', username: null },
    });
    expect(heldGeneration()).toBe(4);
  });

  it('logs in with a numeric token, stored and handed off as its text', async () => {
    backend(async () => ({ status: 200, json: { user: { token: 918273645, uid: 9 } } }));
    expect(await login({ username: 'op', password: 'p' })).toEqual({ ok: true });
    expect(readUserFields()).toMatchObject({ token: '918273645', uid: '9' });
    expect(host.sent.find((s) => s.cmd === 'cred_set')!.args).toMatchObject({
      token: '918273645',
    });
  });

  it('stores a user member only as the text, number or flag it is', async () => {
    const user = { token: 'tk', uid: 9, nickname: { first: '林' }, username: ['op'], isChangPwd: 0 };
    backend(async () => ({ status: 200, json: { user: { ...user, user_uid: false } } }));
    expect(await login({ username: 'op', password: 'p' })).toEqual({ ok: true });
    expect(readUserFields()).toMatchObject({
      uid: '9',
      nickname: null,
      username: null,
      isChangPwd: '0',
      user_uid: 'false',
    });
  });

  // The account sheet reads "已登录 " and the nickname, else the username: a flag is no name.
  it('keeps a flag out of the names, so the sheet never reads "已登录 true"', async () => {
    const user = { token: 'tk', uid: 9, nickname: true, username: false, isChangPwd: true };
    backend(async () => ({ status: 200, json: { user } }));
    expect(await login({ username: 'op', password: 'p' })).toEqual({ ok: true });
    expect(readUserFields()).toMatchObject({ nickname: null, username: null, isChangPwd: 'true' });
  });

  // One operator after another on this page: account A, then B with the given record.
  const accountA = { token: 'tk1', uid: 1, user_uid: 'u1', nickname: '甲', username: 'a' };
  const logInAs = async (user: object) => {
    backend(async () => ({ status: 200, json: { user } }));
    return login({ username: 'op', password: 'p' });
  };
  const accountB = { token: 'tk2', uid: '2', user_uid: 'u2', isChangPwd: null };

  // A user record is the whole account: nothing of the account before it may stay.
  it('leaves no member of the previous account that the new record does not give', async () => {
    await logInAs({ ...accountA, isChangPwd: 1 });
    const second = { token: 'tk2', uid: 2, user_uid: 'u2', nickname: ' ', username: true };
    expect(await logInAs(second)).toEqual({ ok: true });
    expect(readUserFields()).toEqual({ ...accountB, nickname: null, username: null });
  });

  // A full storage with the room the previous account took, and a next account with a longer name,
  // logged in over the previous one or after its logout: the token is the login and the ids go with
  // requests, so the new name is what is left out, and the previous one never stands in.
  it.each([
    ['over the previous account', () => {}],
    ['after a logout', logOutLocally],
  ])('keeps the token and ids, not the name, %s, in a full storage', async (_name, between) => {
    await logInAs(accountA);
    fillStorage();
    between();
    const second = { token: 'tk2', uid: 2, user_uid: 'u2', nickname: '乙乙乙', username: 'b' };
    expect(await logInAs(second)).toEqual({ ok: true });
    expect(readUserFields()).toEqual({ ...accountB, nickname: null, username: 'b' });
  });

  // Requests carry the stored token: the previous account's must not speak for the next one.
  it('keeps no token of the previous account when a full storage refuses the new one', async () => {
    await logInAs(accountA);
    fillStorage();
    await logInAs({ ...accountB, token: 'tk2'.repeat(20) });
    expect(readUserFields()).toMatchObject({ uid: '2', token: null });
  });

  it.each([
    [
      'the shell refuses the token',
      async () => ({ status: 200, json: { user: { token: 'tk', uid: 1 } } }),
      { ok: false },
      '登录失败，请重试',
    ],
    ['no user', async () => ({ status: 200, json: { code: 1 } }), undefined, '账号或密码错误'],
    [
      'network failure',
      async () => Promise.reject('upstream_unavailable'),
      undefined,
      '网络异常，请重试',
    ],
    ['server error', async () => ({ status: 500, json: null }), undefined, '登录失败，请重试'],
    [
      'the shell answers no record',
      async () => ({ status: 200, json: { user: { token: 'tk', uid: 1 } } }),
      ['ok'],
      '登录失败，请重试',
    ],
    [
      'a token that is no text',
      async () => ({ status: 200, json: { user: { token: { value: 'tk' }, uid: 1 } } }),
      undefined,
      '登录失败，请重试',
    ],
  ])('reports %s and leaves no user key', async (_name, answer, credSet, message) => {
    localStorage.setItem('dorl.keep', 'x');
    backend(answer, credSet);
    expect(await login({ username: 'op', password: 'p' })).toEqual({ ok: false, message });
    expect(Object.values(readUserFields()).every((v) => v === null)).toBe(true);
    expect(localStorage.getItem('dorl.keep')).toBe('x');
  });
});

describe('hand-off', () => {
  it('hands an unchanged token off once, skipping one in flight', async () => {
    let answer!: (value: unknown) => void;
    host.respond = () => new Promise((resolve) => (answer = resolve));
    const first = handOffCredential('tk', {});
    expect(await handOffCredential('tk', {})).toMatchObject({ ok: false, skipped: true });
    await vi.waitFor(() => expect(host.sent).toHaveLength(1));
    answer({ ok: true, generation: 2 });
    expect(await first).toEqual({ ok: true, generation: 2 });
    expect(await handOffCredential('tk', {})).toMatchObject({ skipped: true });
    expect(host.sent.filter((s) => s.cmd === 'cred_set')).toHaveLength(1);
  });

  it('guards credential-bearing requests until a hand-off, inside the shell only', async () => {
    expect(() => requireCredentialHandoff('/ai-api/x')).toThrow(
      'credential handoff missing before cookie-bearing request: /ai-api/x',
    );
    host.respond = async () => ({ ok: true, generation: 1 });
    await handOffCredential('tk', {});
    expect(requireCredentialHandoff('/ai-api/x')).toBe(true);
    delete window.__HOST_IPC__;
    resetCredentialRecord();
    expect(requireCredentialHandoff('/ai-api/x')).toBe(true);
  });

  it.each([
    ['cleared', { ok: true, generation: 6 }, { ok: true, cleared: true, generation: 6 }, false],
    [
      'an older generation',
      { ok: true, cleared: false, generation: 8 },
      { ok: true, cleared: false, generation: 8 },
      true,
    ],
    [
      'refused',
      { ok: false },
      { ok: false, cleared: false, error: 'rejected', generation: 2 },
      true,
    ],
    [
      'refused for no reason in words',
      { ok: false, error: { code: 1 } },
      { ok: false, cleared: false, error: 'rejected', generation: 2 },
      true,
    ],
    ['no record', 'ok', { ok: false, cleared: false, error: 'rejected', generation: 2 }, true],
  ])('logs out; the shell answers %s', async (_name, clearAnswer, result, stillHandedOff) => {
    host.respond = async (cmd) => (cmd === 'cred_set' ? { ok: true, generation: 2 } : clearAnswer);
    await handOffCredential('tk', {});
    expect(await clearHostCredential()).toEqual(result);
    expect(credentialSnapshot().handedOff).toBe(stillHandedOff);
  });

  it('lets no answer of an overtaken hand-off change the record', async () => {
    const answers: ((value: unknown) => void)[] = [];
    host.respond = () => new Promise((resolve) => answers.push(resolve));
    const older = handOffCredential('old', {});
    const newer = handOffCredential('new', {});
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[1]({ ok: true, generation: 5 });
    expect(await newer).toEqual({ ok: true, generation: 5 });
    answers[0]({ ok: true, generation: 4 });
    expect(await older).toEqual({ ok: false, error: 'superseded', generation: 5 });
    expect(credentialSnapshot()).toMatchObject({ token: 'new', generation: 5 });

    const afterLogout = handOffCredential('third', {});
    await vi.waitFor(() => expect(answers).toHaveLength(3));
    logOutLocally();
    answers[2]({ ok: true, generation: 6 });
    expect(await afterLogout).toMatchObject({ ok: false, error: 'superseded' });
    expect(credentialSnapshot()).toMatchObject({ handedOff: false, generation: null });
  });

  it('takes any finite generation the shell gives, a lower one after a restart too', () => {
    expect([
      noteGeneration(4),
      noteGeneration(3),
      noteGeneration('9'),
      noteGeneration(-1),
      noteGeneration(Infinity),
      noteGeneration(0),
    ]).toEqual([4, 3, 3, 3, 3, 0]);
  });

  it('keeps the newer login in storage when a login hand-off was overtaken', async () => {
    let answer!: (value: unknown) => void;
    host.respond = async (cmd) =>
      cmd === 'cred_set'
        ? new Promise((resolve) => (answer = resolve))
        : { status: 200, json: { user: { token: 'mine', uid: 1 } } };
    const outcome = login({ username: 'op', password: 'p' });
    await vi.waitFor(() => expect(answer).toBeDefined());
    logOutLocally();
    localStorage.setItem('token', 'theirs');
    answer({ ok: true, generation: 3 });
    expect(await outcome).toEqual({ ok: false, message: '登录失败，请重试' });
    expect(localStorage.getItem('token')).toBe('theirs');
  });
});
