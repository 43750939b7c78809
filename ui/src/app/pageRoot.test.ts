import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiPaths } from '../api/paths';
import { resetCredentialRecord } from '../host/auth/credential';
import { hostContract } from '../host/transport/hostProbe';
import { makeEnvelope } from '../host/transport/protocol';
import { getFollowRuntime, setFollowRuntime } from '../followups/followRuntime';
import { purchaseChats, type PurchaseChat } from '../purchase/chat/pageChats';
import { searchTexts } from '../search/texts';
import { FakeHostIpc } from '../test/fakeHostIpc';
import { createPageRoot, type PageRoot } from './pageRoot';

const service = { wxId: 'wxid_service', wxUin: '3001', wxName: '客服一号' };
const customerRow = { wx_id: 'wxid_lin', union_id: 'u-lin', remark_name: '林晓雨' };

let host: FakeHostIpc;
let hostHandler = 0;
let pageRoot: PageRoot | undefined;
let backend: Record<string, unknown>;
const panes = { closePaneNow: vi.fn(), returnFromPane: vi.fn(), resetForCustomer: vi.fn() };
const notify = vi.fn();

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('token', 'tk');
  resetCredentialRecord();
  panes.closePaneNow.mockClear();
  panes.resetForCustomer.mockClear();
  panes.returnFromPane.mockClear();
  notify.mockClear();
  backend = {
    [apiPaths.getSellerWxNumbers]: { wx_numbers: { wx_number_info: [service] } },
    [apiPaths.conversationSearch]: { data: [customerRow] },
    [apiPaths.userInfo]: { data: { name: '林晓雨', customerId: 88 } },
  };
  host = new FakeHostIpc();
  host.respond = async (cmd, args) => {
    if (cmd === 'host_info') return { commands: hostContract.commands.map((c) => c.name) };
    if (cmd === 'plugin:event|listen') {
      hostHandler = args.handler as number;
      return 1;
    }
    if (cmd === 'cred_set') return { ok: true, generation: 4 };
    if (cmd === 'http_request') {
      const json = backend[args.path as string];
      return { status: json === undefined ? 404 : 200, json: json ?? null, generation: 4 };
    }
    return null;
  };
  window.__HOST_IPC__ = host;
});
afterEach(() => {
  pageRoot?.stop();
  delete window.__HOST_IPC__;
});

async function start() {
  pageRoot = createPageRoot({ window, panes, notify });
  expect(await pageRoot.page.bridge.ready).toBe(true);
  return pageRoot;
}
const hostEvent = (type: string, payload: object) =>
  host.deliver(hostHandler, { event: 'toolbar:host', id: 1, payload: makeEnvelope(type, payload) });
const emitted = (type: string) =>
  host.sent
    .filter((s) => s.cmd === 'toolbar_emit')
    .map((s) => (s.args as { envelope: { type: string; payload: unknown } }).envelope)
    .filter((envelope) => envelope.type === type)
    .map((envelope) => envelope.payload);
const init = {
  protoVersion: '0.1',
  serviceWxId: 'wxid_service',
  backendOrigin: 'https://erp.vornik.example',
  capabilities: ['collapse', 'selfUpgrade'],
};

async function recognise(root: PageRoot) {
  hostEvent('toolbar.init', init);
  await vi.waitFor(() => expect(root.customer.getSnapshot().serviceAccount).toEqual(service));
  hostEvent('toolbar.recognition', { seq: 2, state: 'succeeded', title: '林晓雨', wxid: 'wxid_lin' });
  await vi.waitFor(() => expect(root.customer.getSnapshot().session.customer).toEqual(customerRow));
}

describe('page root', () => {
  it('a recognition binds the customer; a change of customer closes the pane', async () => {
    const root = await start();
    await recognise(root);
    expect(root.root.getState().boundWxId).toBe('wxid_lin');
    expect(panes.resetForCustomer.mock.calls).toEqual([[{ keepPlace: false }]]);
    await vi.waitFor(() => expect(root.customer.getSnapshot().customerData?.detail).toBeTruthy());
  });

  it('a pin brings the body back to where it stood, for another customer or the same', async () => {
    const root = await start();
    await recognise(root);
    panes.closePaneNow.mockClear();
    root.pinCustomer({ wx_id: 'wxid_wang', union_id: 'u-wang', remark_name: '王建国' });
    expect(panes.resetForCustomer.mock.calls.at(-1)).toEqual([{ keepPlace: true }]);
    root.pinCustomer({ wx_id: 'wxid_wang', union_id: 'u-wang', remark_name: '王建国' });
    expect(panes.resetForCustomer).toHaveBeenCalledTimes(2);
    expect(panes.returnFromPane).toHaveBeenCalledTimes(2);
    expect(panes.closePaneNow).not.toHaveBeenCalled();
  });

  it('a locate request ends with the next customer change or the login', async () => {
    const root = await start();
    await recognise(root);
    const locate = (customerWxId: string) =>
      setFollowRuntime({
        locate: { orderNo: 'D1', customerName: '王建国', customerWxId, switched: true, ts: 1 },
      });
    // Pinned, but never given an ERP id: no chat takes the request.
    root.pinCustomer({ wx_id: 'wxid_wang', remark_name: '王建国' });
    locate('wxid_wang');
    hostEvent('toolbar.recognition', { seq: 3, state: 'succeeded', title: '小林', wxid: 'wxid_lin' });
    await vi.waitFor(() => expect(root.root.getState().boundWxId).toBe('wxid_lin'));
    expect(getFollowRuntime().locate).toBeUndefined();

    locate('wxid_lin');
    hostEvent('toolbar.logout', {});
    expect(getFollowRuntime().locate).toBeUndefined();
  });

  // The customer has no ERP record, so no chat is there to take the request; a sync much later
  // must not bring it up.
  it('a locate request ends once its customer shows no ERP record, pinned or already shown', async () => {
    const root = await start();
    await recognise(root);
    const locate = (customerWxId: string) =>
      setFollowRuntime({
        locate: { orderNo: 'D1', customerName: '思思', customerWxId, switched: true, ts: 1 },
      });
    const settled = () =>
      vi.waitFor(() => {
        const snapshot = root.customer.getSnapshot();
        expect(snapshot.customerData?.detail).toEqual({ name: '思思' });
        expect(snapshot.customerStatus.pending).toEqual([]);
      });
    // A customer with an ERP record keeps it for the chat.
    await vi.waitFor(() => expect(root.customer.getSnapshot().customerStatus.pending).toEqual([]));
    locate('wxid_lin');
    expect(getFollowRuntime().locate?.customerWxId).toBe('wxid_lin');
    backend[apiPaths.userInfo] = { data: { name: '思思' } };
    backend[apiPaths.conversationSearch] = {
      data: [{ wx_id: 'wxid_sisi', union_id: 'u-sisi', remark_name: '思思' }],
    };
    root.pinCustomer({ wx_id: 'wxid_sisi', remark_name: '思思' });
    locate('wxid_sisi');
    await settled();
    expect(getFollowRuntime().locate).toBeUndefined();

    locate('wxid_sisi');
    expect(getFollowRuntime().locate).toBeUndefined();
  });

  it('opens the workbench for the bound customer at the backend origin', async () => {
    const root = await start();
    await recognise(root);
    root.openWorkbench('analyse');
    await vi.waitFor(() =>
      expect(emitted('toolbar.openExternal')).toEqual([
        {
          url: 'https://erp.vornik.example/service/workbench?wx_id=wxid_lin&wx_uin=3001',
          target: 'analyse',
        },
      ]),
    );
  });

  it('the shell’s logout empties the customer, search, sheet and purchase chats', async () => {
    const root = await start();
    await recognise(root);
    root.search.setKeyword('林');
    root.root.setSheetOpen(true);
    const chat = { idle: () => false, onIdle: () => {}, dispose: vi.fn() };
    purchaseChats.attach({ account: 'svc', customer: 'cust' }, () => chat as never as PurchaseChat);
    panes.closePaneNow.mockClear();
    hostEvent('toolbar.logout', {});
    expect(root.page.getSnapshot().authed).toBe(false);
    expect(root.customer.getSnapshot().session.customer).toBeNull();
    expect(root.customer.getSnapshot().serviceAccount).toBeNull();
    expect(root.search.getSnapshot().keyword).toBe('');
    expect(root.root.getState().sheetOpen).toBe(false);
    expect(chat.dispose).toHaveBeenCalled();
    expect(panes.closePaneNow).toHaveBeenCalled();
    expect(panes.resetForCustomer).toHaveBeenCalledTimes(2);
  });

  // Kept chats of the account before still hold work (a turn, a submission, a text queued for the
  // agent): another account bound while no chat is shown must end it, not the next chat shown.
  it('an account change drops the purchase chats of the account before, not a passing unbound one', async () => {
    const root = await start();
    await recognise(root);
    const chat = { idle: () => false, onIdle: () => {}, dispose: vi.fn() };
    purchaseChats.attach({ account: 'svc', customer: 'cust' }, () => chat as never as PurchaseChat);
    hostEvent('toolbar.init', { ...init, serviceWxId: '' });
    hostEvent('toolbar.init', init);
    expect(chat.dispose).not.toHaveBeenCalled();
    hostEvent('toolbar.init', { ...init, serviceWxId: 'wxid_other' });
    expect(chat.dispose).toHaveBeenCalled();
  });

  // Another sidebar's login of another operator: nothing of the previous one stays, and the
  // page works on under the next one without waiting for another chat.
  it('a login of another operator empties what the previous one had and looks the account up again', async () => {
    localStorage.setItem('uid', '1');
    const root = await start();
    await recognise(root);
    root.search.setKeyword('林');
    localStorage.setItem('uid', '2');
    localStorage.setItem('token', 'tk2');
    hostEvent('toolbar.authState', { state: 'authed', generation: 5 });
    expect(root.page.getSnapshot().authed).toBe(true);
    expect(root.customer.getSnapshot().session.customer).toBeNull();
    expect(root.search.getSnapshot().keyword).toBe('');
    await vi.waitFor(() => expect(root.customer.getSnapshot().serviceAccount).toEqual(service));
  });

  // Account A's results, and A's answer landing later, must not be offered under account B.
  it('an account change clears the search; a pin without a known account is refused, saying so', async () => {
    const root = await start();
    await recognise(root);
    root.search.setKeyword('林');
    root.search.runNow();
    await vi.waitFor(() => expect(root.search.getSnapshot().results).toEqual([customerRow]));
    let answerSearch: (() => void) | undefined;
    const respond = host.respond;
    host.respond = async (cmd, args) => {
      if (cmd === 'http_request' && args.path === apiPaths.conversationSearch) {
        await new Promise<void>((resolve) => (answerSearch = resolve));
      }
      return respond(cmd, args);
    };
    root.search.setKeyword('林晓');
    root.search.runNow();
    await vi.waitFor(() => expect(answerSearch).toBeDefined());

    // Account B's record is not in the seller list: it stays unknown.
    hostEvent('toolbar.init', { ...init, serviceWxId: 'wxid_other' });
    const cleared = { keyword: '', results: [], searching: false, searched: false };
    expect(root.search.getSnapshot()).toEqual(cleared);
    answerSearch!();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(root.search.getSnapshot()).toEqual(cleared);

    // No bound account at all: no look-up can ever run, so the pin would load for good.
    hostEvent('toolbar.init', { ...init, serviceWxId: '' });
    root.pinCustomer(customerRow, '林');
    expect(notify).toHaveBeenCalledWith({ kind: 'info', text: searchTexts.pinNeedsAccount });
    expect(root.customer.getSnapshot()).toMatchObject({
      session: { customer: null, pinned: false },
      customerLoading: false,
    });
  });

  // The keyword was typed while the service account's record was still on its way.
  it('a search typed before the service account is known runs once its record arrives', async () => {
    let answerLookup: (() => void) | undefined;
    const root = await start();
    const respond = host.respond;
    host.respond = async (cmd, args) => {
      if (cmd === 'http_request' && args.path === apiPaths.getSellerWxNumbers) {
        await new Promise<void>((resolve) => (answerLookup = resolve));
      }
      return respond(cmd, args);
    };
    hostEvent('toolbar.init', init);
    await vi.waitFor(() => expect(answerLookup).toBeDefined());
    root.search.setPaneOpen(true);
    root.search.setKeyword('林');
    root.search.runNow();
    expect(root.search.getSnapshot().searched).toBe(false);

    answerLookup!();
    await vi.waitFor(() => expect(root.search.getSnapshot().results).toEqual([customerRow]));
  });

  it('a pending upgrade check ends with its message; collapse goes to the shell', async () => {
    const root = await start();
    hostEvent('toolbar.init', init);
    root.upgrades.request('check');
    hostEvent('toolbar.upgradeState', { state: 'checking' });
    hostEvent('toolbar.upgradeState', { state: 'available', latest: '1.8.0' });
    expect(notify).toHaveBeenCalledWith({ kind: 'info', text: '发现新版本 v1.8.0' });
    root.setCollapsed(true);
    await vi.waitFor(() => expect(emitted('toolbar.setCollapsed')).toEqual([{ collapsed: true }]));
    expect(emitted('toolbar.upgrade')).toEqual([{ action: 'check' }]);
  });

  it('sync identifies the customer again with the last recognition', async () => {
    const root = await start();
    await recognise(root);
    backend[apiPaths.syncCustomerInfo] = { data: 'u-lin' };
    const searches = () =>
      host.sent.filter((s) => (s.args as { path?: string }).path === apiPaths.conversationSearch);
    const before = searches().length;
    root.syncCustomer();
    await vi.waitFor(() => expect(notify).toHaveBeenCalledWith({ kind: 'success', text: '同步成功' }));
    await vi.waitFor(() => expect(searches().length).toBe(before + 1));
    expect(root.root.getState().syncing).toBe(false);
  });

  // The sync answers after the operator has moved on to another chat and its customer.
  it.each([
    ['bound by its chat', false],
    ['pinned by hand', true],
  ])('a sync answered in another chat leaves that chat its customer (%s)', async (_, pinned) => {
    const root = await start();
    await recognise(root);
    if (pinned) root.pinCustomer(customerRow);
    const wangRow = { wx_id: 'wxid_wang', union_id: 'u-wang', remark_name: '王建国' };
    backend[apiPaths.conversationSearch] = { data: [customerRow, wangRow] };
    let answerSync: () => void = () => {};
    const respond = host.respond;
    host.respond = async (cmd, args) => {
      if (cmd === 'http_request' && args.path === apiPaths.syncCustomerInfo) {
        await new Promise<void>((resolve) => (answerSync = resolve));
        return { status: 200, json: { data: 'u-lin' }, generation: 4 };
      }
      return respond(cmd, args);
    };
    root.syncCustomer();
    await vi.waitFor(() => expect(root.root.getState().syncing).toBe(true));
    hostEvent('toolbar.recognition', { seq: 3, state: 'succeeded', title: '王建国', wxid: 'wxid_wang' });
    await vi.waitFor(() => expect(root.customer.getSnapshot().session.customer).toEqual(wangRow));
    answerSync();
    await vi.waitFor(() => expect(root.root.getState().syncing).toBe(false));
    expect(root.customer.getSnapshot().session).toMatchObject({
      customer: wangRow,
      sessionTitle: '王建国',
    });
  });
});
