import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { initialUpgradeState, type UpgradeStateName } from '../upgrade/upgradeState';
import { AccountSheet, type AccountSheetProps } from './AccountSheet';
import { sheetScrollDelta } from './sheetScroll';

function renderSheet(props: Partial<AccountSheetProps> = {}) {
  const frames: (() => void)[] = [];
  const actions = {
    onClose: vi.fn(),
    onSwitchAccount: vi.fn(),
    onLogout: vi.fn(),
    onCheck: vi.fn(),
  };
  const sheet = (open: boolean) => (
    <AccountSheet
      accountName="小王"
      hostVersion=""
      upgrade={initialUpgradeState}
      upgradeSupported={false}
      {...actions}
      {...props}
      open={open}
      requestFrame={(run) => frames.push(run)}
    />
  );
  const view = render(sheet(props.open ?? true));
  const nextFrame = () => act(() => frames.splice(0).forEach((run) => run()));
  return { ...actions, nextFrame, setOpen: (open: boolean) => view.rerender(sheet(open)) };
}

const dialog = () =>
  document.querySelector<HTMLElement>('[role="dialog"][aria-label="账号与客户端"]') as HTMLElement;
const focusedText = () =>
  document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent;

// Rendering is slow on a busy machine; the limit only guards against a hang.
describe('AccountSheet', { timeout: 60_000 }, () => {
  it('shows the shared login, and both account rows run their actions', async () => {
    const { onSwitchAccount, onLogout, onClose } = renderSheet();
    expect(dialog().textContent).toContain('已登录 小王同机共享登录 · 全窗生效');
    await userEvent.click(screen.getByRole('button', { name: /切换账号/ }));
    await userEvent.click(screen.getByRole('button', { name: /退出登录/ }));
    await userEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect([onSwitchAccount, onLogout, onClose].map((action) => action.mock.calls.length)).toEqual(
      [1, 1, 1],
    );
  });

  it.each<[string, string, boolean, UpgradeStateName, string | null, boolean | null]>([
    ['no version, no upgrades', '', false, 'idle', null, null],
    ['a version without upgrades', '1.7.23', false, 'idle', '沃尼克 v1.7.23', null],
    ['upgrades without a version', ' ', true, 'idle', '沃尼克', true],
    ['checking', '1.7.23', true, 'checking', '沃尼克 v1.7.23正在检查更新…', false],
    ['downloading', '1.7.23', true, 'downloading', '沃尼克 v1.7.23正在下载新版本…', false],
    ['installing', '1.7.23', true, 'installing', '沃尼克 v1.7.23正在安装，稍后自动重启', false],
    ['up to date again', '1.7.23', true, 'uptodate', '沃尼克 v1.7.23已是最新版本', true],
  ])('client section: %s', (_case, hostVersion, upgradeSupported, state, row, checkEnabled) => {
    const { onCheck } = renderSheet({
      hostVersion,
      upgradeSupported,
      upgrade: { ...initialUpgradeState, state },
    });
    expect(screen.queryByText('客户端') !== null).toBe(row !== null);
    if (row !== null) expect(dialog().textContent).toContain(row);
    const check = screen.queryByRole('button', { name: '检查更新' }) as HTMLButtonElement | null;
    expect(check === null ? null : !check.disabled).toBe(checkEnabled);
    if (checkEnabled) {
      check?.click();
      expect(onCheck).toHaveBeenCalledOnce();
    }
  });

  it('focuses "切换账号" on the next frame, wraps the arrows and gives the focus back', async () => {
    const opener = document.createElement('button');
    opener.textContent = '更多';
    document.body.append(opener);
    opener.focus();
    const { nextFrame, setOpen } = renderSheet({ open: false, upgradeSupported: true });
    setOpen(true);
    expect(focusedText()).toBe('更多');
    nextFrame();
    expect(focusedText()).toContain('切换账号');
    await userEvent.keyboard('{ArrowDown}{ArrowDown}');
    expect(focusedText()).toBe('检查更新');
    await userEvent.keyboard('{ArrowDown}');
    expect(focusedText()).toBe('关闭');
    await userEvent.keyboard('{ArrowUp}');
    expect(focusedText()).toBe('检查更新');
    setOpen(false);
    expect(document.activeElement).toBe(opener);
    expect(dialog().getAttribute('aria-hidden')).toBe('true');
    opener.remove();
  });

  it('closes on a click on the mask', async () => {
    const { onClose } = renderSheet();
    const mask = dialog().previousElementSibling as HTMLElement;
    await userEvent.click(mask);
    expect(onClose).toHaveBeenCalledOnce();
  });
});

describe('sheetScrollDelta', () => {
  it.each([
    ['inside', { top: 120, bottom: 160 }, 0],
    ['above by a fraction', { top: 89.2, bottom: 129.2 }, -11],
    ['below by a fraction', { top: 280, bottom: 320.4 }, 21],
  ])('a button %s', (_case, item, delta) => {
    expect(sheetScrollDelta({ top: 100, bottom: 300 }, item)).toBe(delta);
  });
});
