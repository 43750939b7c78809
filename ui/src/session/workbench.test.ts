import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { resetCredentialRecord } from '../host/auth/credential';
import { hostContract } from '../host/transport/hostProbe';
import { makeEnvelope } from '../host/transport/protocol';
import { FakeHostIpc } from '../test/fakeHostIpc';
import { startWorkbench, type Workbench } from './workbench';

const rowA = { wx_id: 'wx_a', union_id: 'u_a', remark_name: '阿明' };
let host: FakeHostIpc;
let hostHandler = 0;
let workbench: Workbench | undefined;
let searchAnswer: unknown;
let panesClosed = 0;
let pageResets = 0;

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('token', 'tk');
  resetCredentialRecord();
  window.__dorlToolbarOutbox = [];
  panesClosed = 0;
  pageResets = 0;
  searchAnswer = { status: 200, json: { data: [rowA] } };
  host = new FakeHostIpc();
  host.respond = async (cmd, args) => {
    if (cmd === 'host_info') return { commands: hostContract.commands.map((c) => c.name) };
    if (cmd === 'plugin:event|listen') {
      hostHandler = args.handler as number;
      return 1;
    }
    if (cmd === 'cred_set') return { ok: true, generation: 4 };
    if (cmd !== 'http_request') return null;
    const path = String(args.path);
    if (path.endsWith('/getSellerWxNumbers')) {
      const seller = { wxId: 'svc', wxUin: 88, wxName: '客服小美' };
      return { status: 200, json: { wx_numbers: { wx_number_info: [seller] } } };
    }
    if (path.endsWith('/conversation/search')) return searchAnswer;
    return { status: 200, json: { data: null } };
  };
  window.__HOST_IPC__ = host;
});
afterEach(() => {
  workbench?.stop();
  delete window.__HOST_IPC__;
});

async function start() {
  workbench = startWorkbench(window, {
    closePaneNow: () => (panesClosed += 1),
    returnFromPane: () => {},
    onPageReset: () => (pageResets += 1),
  });
  expect(await workbench.page.bridge.ready).toBe(true);
  hostEvent('toolbar.init', { serviceWxId: 'svc', hostVersion: '1.7.23' });
  await vi.waitFor(() => expect(customer().serviceAccount).not.toBeNull());
}
const hostEvent = (type: string, payload: object) =>
  host.deliver(hostHandler, { event: 'toolbar:host', id: 1, payload: makeEnvelope(type, payload) });
const customer = () => workbench!.customer.getSnapshot();
const emitted = (type: string) =>
  (window.__dorlToolbarOutbox ?? []).filter((e) => e.type === type).map((e) => e.payload);
const recognise = () =>
  hostEvent('toolbar.recognition', {
    seq: 1,
    state: 'succeeded',
    title: '阿明',
    wxid: 'wx_a',
    t0: 1,
    recognitionEpoch: 'e1',
  });

it('identifies a recognised chat, loads its profile and measures it in its epoch', async () => {
  await start();
  expect(panesClosed).toBe(1);
  recognise();
  await vi.waitFor(() => expect(customer().session.customer).toEqual(rowA));
  const search = host.sent.find((s) =>
    String((s.args as { path: string }).path).endsWith('/search'),
  );
  expect((search!.args as { query: object }).query).toMatchObject({
    wx_uin: '88',
    searchValue: 'wx_a',
  });
  await vi.waitFor(() => expect(customer().customerLoading).toBe(false));
  await vi.waitFor(() =>
    expect(emitted('toolbar.perf')).toMatchObject([
      { seq: 1, outcome: 'ok', recognitionEpoch: 'e1' },
    ]),
  );
});

it('hands a login failure of the search to the page session', async () => {
  searchAnswer = { status: 401, json: { message: '用户未登录' }, generation: 4 };
  await start();
  recognise();
  await vi.waitFor(() =>
    expect(emitted('toolbar.authExpired')).toEqual([
      { reason: 'unauthorized', expected_generation: 4 },
    ]),
  );
  expect(customer().session.phase).toBe('recognizing');
});

it('forgets the customer and the account when the shell logs the page out', async () => {
  await start();
  recognise();
  await vi.waitFor(() => expect(customer().session.customer).toEqual(rowA));
  hostEvent('toolbar.logout', {});
  expect(pageResets).toBe(1);
  expect(customer()).toMatchObject({
    serviceAccount: null,
    customerData: null,
    session: { phase: 'idle', customer: null },
  });
  expect(workbench!.page.getSnapshot().authed).toBe(false);
});
