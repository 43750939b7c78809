import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiPaths } from '../api/paths';
import { resetCredentialRecord } from '../host/auth/credential';
import { hostContract } from '../host/transport/hostProbe';
import { makeEnvelope } from '../host/transport/protocol';
import { FakeHostIpc } from '../test/fakeHostIpc';
import { App } from './App';

const service = { wxId: 'wxid_service', wxUin: '3001', wxName: '客服一号' };
const customerRow = {
  wx_id: 'wxid_lin',
  union_id: 'u-lin',
  remark_name: '林晓雨',
  phone: '13800000000',
};
const init = {
  protoVersion: '0.1',
  serviceWxId: 'wxid_service',
  capabilities: ['collapse', 'selfUpgrade'],
  side: 'left',
};

let host: FakeHostIpc;
let hostHandler = 0;
let backend: Record<string, unknown>;

beforeEach(() => {
  hostHandler = 0;
  localStorage.clear();
  localStorage.setItem('token', 'tk');
  resetCredentialRecord();
  backend = {
    [apiPaths.getSellerWxNumbers]: { wx_numbers: { wx_number_info: [service] } },
    [apiPaths.conversationSearch]: { data: [customerRow] },
    [apiPaths.userInfo]: { data: { name: '林晓雨', mobile: '13800000000' } },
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
  cleanup();
  delete window.__HOST_IPC__;
});

const hostEvent = (type: string, payload: object) =>
  act(() => {
    const envelope = makeEnvelope(type, payload);
    host.deliver(hostHandler, { event: 'toolbar:host', id: 1, payload: envelope });
  });
const emitted = (type: string) =>
  host.sent
    .filter((s) => s.cmd === 'toolbar_emit')
    .map((s) => (s.args as { envelope: { type: string; payload: unknown } }).envelope)
    .filter((envelope) => envelope.type === type)
    .map((envelope) => envelope.payload);

// Whether the page took Ctrl+F for its own search; where it has none the browser's find keeps it.
const ctrlFTakenByPage = () => !fireEvent.keyDown(document.body, { key: 'f', ctrlKey: true });

async function renderPage() {
  render(<App />);
  await vi.waitFor(() => expect(hostHandler).not.toBe(0));
}

// The page on the chat of the customer that the backend's search finds.
async function renderRecognised() {
  await renderPage();
  await hostEvent('toolbar.init', init);
  const run = { seq: 2, state: 'succeeded', title: '林晓雨', wxid: 'wxid_lin' };
  await hostEvent('toolbar.recognition', run);
  await screen.findByText('客户专属只读 AI 咨询');
}

// Each test renders the whole page in jsdom: synchronous rendering (over half a second for the
// assistant alone on a quiet machine) that a loaded machine stretches manyfold, so these keep the
// suite's default limit rather than a tighter one.
describe('root view', () => {
  it('a recognised customer gets the assistant; Ctrl+2 shows not synced; sync goes out', async () => {
    await renderRecognised();
    expect(screen.getByRole('button', { name: '为他代购' })).toBeTruthy();

    const user = userEvent.setup();
    // Not synced: the data pane says the ERP side is missing instead of showing profile cards.
    // Text and label queries: role queries crawl the assistant's large view slowly in jsdom.
    await user.click(screen.getByText('资料与资产'));
    await screen.findByText('ERP 资料与资产');
    await user.click(screen.getByLabelText('返回'));
    await user.keyboard('{Control>}2{/Control}');
    await screen.findByText('客户尚未同步到 ERP');
    backend[apiPaths.syncCustomerInfo] = { data: '', tip: '客户不存在' };
    await user.click(screen.getByRole('button', { name: '同步用户信息' }));
    await vi.waitFor(() =>
      expect(host.sent.map((s) => (s.args as { path?: string }).path)).toContain(
        apiPaths.syncCustomerInfo,
      ),
    );
  });

  it('without a customer the order tool is disabled and the body waits', async () => {
    await renderPage();
    await hostEvent('toolbar.init', init);
    await screen.findByText('等待会话识别，或手动搜索客户');
    const user = userEvent.setup();
    await user.keyboard('{Control>}2{/Control}');
    expect(screen.getByRole('tab', { name: '订单信息' }).getAttribute('aria-disabled')).toBe('true');
    expect(screen.getByRole('tab', { name: '客户助手' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.queryByRole('button', { name: '为他代购' })).toBeNull();
  });

  it('collapse asks the shell; the collapsed screen is one expand button', async () => {
    await renderPage();
    await hostEvent('toolbar.init', init);
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: '收起侧边栏' }));
    await vi.waitFor(() => expect(emitted('toolbar.setCollapsed')).toEqual([{ collapsed: true }]));
    await hostEvent('toolbar.collapsed', { collapsed: true });
    expect(ctrlFTakenByPage()).toBe(false);
    await user.click(screen.getByRole('button', { name: '展开侧边栏' }));
    await vi.waitFor(() =>
      expect(emitted('toolbar.setCollapsed')).toContainEqual({ collapsed: false }),
    );
    expect(screen.queryByRole('tablist')).toBeNull();
  });

  it('an incompatible host stays on the incompatible screen', async () => {
    await renderPage();
    await hostEvent('toolbar.init', { ...init, protoVersion: '7.0' });
    await screen.findByText('工具栏与宿主版本协商失败，请升级宿主或工具栏后使用');
    await hostEvent('toolbar.init', init);
    expect(screen.getByText('工具栏与宿主版本协商失败，请升级宿主或工具栏后使用')).toBeTruthy();
    expect(screen.queryByRole('tablist')).toBeNull();
    // No control of the working screen acts on a pane that this screen never draws.
    expect(screen.queryByRole('button', { name: '跟进清单' })).toBeNull();
    expect(ctrlFTakenByPage()).toBe(false);
    expect(screen.queryByPlaceholderText('姓名 / 手机号 / 微信号 / 微信ID')).toBeNull();
    await hostEvent('toolbar.init', { ...init, protoVersion: '7.0', capabilities: [] });
    expect(screen.queryByRole('region', { name: '搜索客户' })).toBeNull();
  });

  it('behind the account sheet the shortcuts leave the working screen alone', async () => {
    await renderPage();
    await hostEvent('toolbar.init', init);
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: '更多' }));
    await user.keyboard('{Control>}f{/Control}');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('region', { name: '搜索客户' })).toBeNull();
  });

  it('behind the open account sheet no control of the working screen is in reach', async () => {
    await renderPage();
    await hostEvent('toolbar.init', init);
    await hostEvent('toolbar.recognition', { seq: 2, state: 'succeeded', wxid: 'wxid_lin' });
    await screen.findByText('客户专属只读 AI 咨询');
    const user = userEvent.setup();
    await user.click(screen.getByLabelText('更多'));
    const sheet = screen.getByRole('dialog', { name: '账号与客户端' });
    const controls = document.querySelectorAll<HTMLElement>(
      'button, input, textarea, select, a[href], [tabindex]:not([tabindex="-1"])',
    );
    const inReach = [...controls].filter(
      (control) => !sheet.contains(control) && control.closest('[inert]') === null,
    );
    const names = inReach.map((control) => control.getAttribute('aria-label') ?? control.textContent);
    expect(names).toEqual([]);
  });

  it('the search pane pins the chosen customer', async () => {
    backend[apiPaths.conversationSearch] = { data: [customerRow] };
    await renderPage();
    await hostEvent('toolbar.init', init);
    await vi.waitFor(() => expect(screen.getByText(/客服一号/)).toBeTruthy());
    const user = userEvent.setup();
    await user.keyboard('{Control>}f{/Control}');
    await user.type(await screen.findByPlaceholderText('姓名 / 手机号 / 微信号 / 微信ID'), '林{Enter}');
    const pane = screen.getByRole('region', { name: '搜索客户' });
    // The pane takes the pointer once it has slid in.
    await vi.waitFor(() => expect(pane.className).toContain('l1PaneReady'));
    await user.click(await screen.findByText('林晓雨'));
    await screen.findByText('wxid_lin');
    expect(screen.getAllByText('已固定').length).toBeGreaterThan(0);
  });

  it('picking the customer the chat shows never says the two differ', async () => {
    await renderRecognised();
    const user = userEvent.setup();
    await user.keyboard('{Control>}f{/Control}');
    await user.type(await screen.findByPlaceholderText('姓名 / 手机号 / 微信号 / 微信ID'), '林{Enter}');
    const pane = screen.getByRole('region', { name: '搜索客户' });
    await vi.waitFor(() => expect(pane.className).toContain('l1PaneReady'));
    await user.click(await within(pane).findByText('林晓雨'));
    await vi.waitFor(() => expect(screen.queryByRole('region', { name: '搜索客户' })).toBeNull());
    expect(screen.getAllByText('已固定').length).toBeGreaterThan(0);
    expect(document.body.textContent).not.toContain('与当前会话不一致');
  });

  it('logged out: the login screen, focused from the header, and the upgrade bar', async () => {
    localStorage.removeItem('token');
    await renderPage();
    await hostEvent('toolbar.init', init);
    await hostEvent('toolbar.upgradeState', { state: 'available', latest: '1.8.0' });
    const user = userEvent.setup();
    const [headerLogin] = await screen.findAllByRole('button', { name: '登录' });
    await user.click(headerLogin);
    expect(document.activeElement).toBe(screen.getByPlaceholderText('工作台账号'));
    expect(screen.getByText('登录 Dorl 工作台')).toBeTruthy();
    expect(screen.getByRole('button', { name: /升级到 v1\.8\.0/ })).toBeTruthy();
    expect(screen.queryByRole('tab')).toBeNull();
  });

  it('the shell logging out closes the account sheet and shows the login screen', async () => {
    await renderPage();
    await hostEvent('toolbar.init', init);
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: '更多' }));
    expect(screen.getByRole('dialog', { name: '账号与客户端' }).getAttribute('aria-hidden')).not.toBe(
      'true',
    );
    await hostEvent('toolbar.logout', {});
    await screen.findByText('登录 Dorl 工作台');
    expect(screen.queryByRole('dialog', { name: '账号与客户端' })).toBeNull();
  });
});
