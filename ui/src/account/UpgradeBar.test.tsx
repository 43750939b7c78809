import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { initialUpgradeState, type UpgradeState } from '../upgrade/upgradeState';
import { UpgradeBar } from './UpgradeBar';

const upgrade = (change: Partial<UpgradeState>): UpgradeState => ({
  ...initialUpgradeState,
  ...change,
});

function renderBar(state: UpgradeState, supported = true) {
  const actions = { onInstall: vi.fn(), onRetry: vi.fn() };
  const view = render(<UpgradeBar upgrade={state} supported={supported} {...actions} />);
  return { ...actions, bar: view.container };
}

// The dialog opens and closes with animations.
const settle = { timeout: 30_000 };

// Rendering is slow on a busy machine; the limit only guards against a hang.
describe('UpgradeBar', { timeout: 60_000 }, () => {
  it.each<[string, UpgradeState, boolean, string]>([
    ['idle', upgrade({}), true, ''],
    ['checking', upgrade({ state: 'checking' }), true, ''],
    ['up to date', upgrade({ state: 'uptodate' }), true, ''],
    ['available but not supported', upgrade({ state: 'available', latest: '1.8.0' }), false, ''],
    ['downloading at 38 %', upgrade({ state: 'downloading', progress: 38 }), true, '正在下载新版本… 38%'],
    ['downloading, progress unknown', upgrade({ state: 'downloading' }), true, '正在下载新版本…'],
    ['installing', upgrade({ state: 'installing' }), true, '正在安装，稍后自动重启'],
    ['failed with an error', upgrade({ state: 'failed', error: '磁盘已满' }), true, '升级失败：磁盘已满重试'],
    ['failed without an error', upgrade({ state: 'failed' }), true, '升级失败重试'],
    ['available', upgrade({ state: 'available', latest: '1.8.0' }), true, '升级到 v1.8.0'],
  ])('%s', (_case, state, supported, text) => {
    const { bar } = renderBar(state, supported);
    expect(bar.textContent).toBe(text);
  });

  it.each([
    [38, '38', '38%'],
    [null, null, ''],
  ])('fills the progress bar to %s or runs it without end', (progress, now, width) => {
    renderBar(upgrade({ state: 'downloading', progress }));
    const bar = screen.getByRole('progressbar');
    expect(bar.getAttribute('aria-valuenow')).toBe(now);
    expect((bar.firstElementChild as HTMLElement).style.width).toBe(width);
    expect(bar.className.includes('upgradeProgressIndeterminate')).toBe(progress === null);
  });

  it('retries a failed upgrade', async () => {
    const { onRetry } = renderBar(upgrade({ state: 'failed' }));
    await userEvent.click(screen.getByRole('button', { name: '重试' }));
    expect(onRetry).toHaveBeenCalledOnce();
  });

  it.each([
    ['1.8.0', '检测到新版本 v1.8.0，升级过程中客户端会自动重启，是否继续？', '立即升级', 1],
    ['1.8.0', '检测到新版本 v1.8.0，升级过程中客户端会自动重启，是否继续？', '暂不升级', 0],
    ['', '检测到新版本，升级过程中客户端会自动重启，是否继续？', '立即升级', 1],
  ])('asks before installing v%s', async (latest, text, choice, installs) => {
    const { onInstall } = renderBar(upgrade({ state: 'available', latest }));
    await userEvent.click(screen.getByRole('button', { name: /升级/ }));
    const dialog = await screen.findByRole('dialog', {}, settle);
    expect(dialog.textContent).toContain('升级客户端');
    expect(dialog.textContent).toContain(text);
    await userEvent.click(screen.getByRole('button', { name: choice }));
    await vi.waitFor(() => expect(onInstall).toHaveBeenCalledTimes(installs), settle);
  });
});
