import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { draftRequestsKey } from '../drafts/draftRegistry';
import { FakeHostIpc } from '../test/fakeHostIpc';
import { hostContract } from '../host/transport/hostProbe';
import { heldGeneration, resetCredentialRecord } from '../host/auth/credential';
import { makeEnvelope } from '../host/transport/protocol';
import { startPageSession, type PageSession } from './pageSession';

let host: FakeHostIpc;
let session: PageSession | undefined;
let hostHandler = 0;
let logins: boolean[] = [];
let loginMessages: string[] = [];

beforeEach(() => {
  localStorage.clear();
  resetCredentialRecord();
  logins = [];
  loginMessages = [];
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
  delete window.__HOST_IPC__;
});

async function start() {
  session = startPageSession(window, {
    onLogin: (a) => logins.push(a),
    onLoginMessage: (m) => loginMessages.push(m),
  });
  expect(await session.bridge.ready).toBe(true);
}
const hostEvent = (type: string, payload: object) =>
  host.deliver(hostHandler, { event: 'toolbar:host', id: 1, payload: makeEnvelope(type, payload) });
const commands = (cmd: string) => host.sent.filter((s) => s.cmd === cmd);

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
  expect(commands('cred_clear')).toEqual([]);
});

it('logs out on a no_auth draft failure of the held generation', async () => {
  localStorage.setItem('token', 'tk');
  await start();
  await vi.waitFor(() => expect(heldGeneration()).toBe(4));
  hostEvent('toolbar.draftGen.phase', {
    reqId: 'r',
    phase: 'failed',
    detail: { reason: 'no_auth', generation: 3 },
  });
  expect(localStorage.getItem('token')).toBe('tk');
  hostEvent('toolbar.draftGen.phase', {
    reqId: 'r',
    phase: 'failed',
    detail: { reason: 'no_auth', generation: 4 },
  });
  await vi.waitFor(() => expect(loginMessages).toEqual(['登录已失效，请重新登录']));
  expect(localStorage.getItem('token')).toBeNull();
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
  expect(session!.hostView.capabilities).toEqual(['draftgen.local']);
});
