import { describe, expect, it, vi } from 'vitest';
import { initialUpgradeState, reduceUpgrade, type UpgradeState } from '../upgrade/upgradeState';
import { createUpgradeRequests } from './upgradeRequests';

function setUp(withBridge = true) {
  const emit = vi.fn();
  const notify = vi.fn();
  let upgrade = initialUpgradeState;
  const requests = createUpgradeRequests({
    bridge: () => (withBridge ? { emit } : undefined),
    notify,
    initial: upgrade,
  });
  const shell = (payload: object) => {
    upgrade = reduceUpgrade(upgrade, payload);
    requests.observe(upgrade);
  };
  return { emit, notify, requests, shell };
}

describe('upgrade requests', () => {
  it.each([
    [{ state: 'uptodate', current: '1.5.12' }, { kind: 'success', text: '已是最新版本' }],
    [{ state: 'available', latest: '1.5.13' }, { kind: 'info', text: '发现新版本 v1.5.13' }],
    [{ state: 'available' }, { kind: 'info', text: '发现新版本' }],
    [{ state: 'available', latest: ' \t' }, { kind: 'info', text: '发现新版本' }],
    [{ state: 'failed', error: '网络不可用' }, { kind: 'error', text: '检查更新失败：网络不可用' }],
    [{ state: 'failed' }, { kind: 'error', text: '检查更新失败' }],
  ])('a pending check ends on %o with %o, once', (result, notice) => {
    const { emit, notify, requests, shell } = setUp();
    requests.request('check');
    expect(emit).toHaveBeenCalledWith('toolbar.upgrade', { action: 'check' });
    shell({ state: 'checking' });
    expect(notify).not.toHaveBeenCalled();
    shell(result);
    shell({ state: 'checking' });
    shell(result);
    expect(notify.mock.calls).toEqual([[notice]]);
  });

  it('says nothing for an install or for states nobody asked about', () => {
    const { notify, requests, shell } = setUp();
    shell({ state: 'available', latest: '2.0.0' });
    requests.request('install');
    shell({ state: 'downloading', progress: 40 });
    shell({ state: 'failed', error: 'disk' });
    shell({ state: 'uptodate' });
    expect(notify).not.toHaveBeenCalled();
  });

  it('a check over an unchanged state waits for a change', () => {
    const { notify, requests, shell } = setUp();
    shell({ state: 'uptodate', current: '1.0.0' });
    requests.request('check');
    shell({ state: 'uptodate', current: '1.0.0' });
    expect(notify).not.toHaveBeenCalled();
    shell({ state: 'available', latest: '1.0.1' });
    expect(notify).toHaveBeenCalledWith({ kind: 'info', text: '发现新版本 v1.0.1' });
  });

  it('retry repeats the last action, a check when there was none', () => {
    const { emit, requests } = setUp();
    requests.retry();
    requests.request('install');
    requests.retry();
    const actions = emit.mock.calls.map(([, payload]) => payload.action);
    expect(actions).toEqual(['check', 'install', 'install']);
  });

  it('without a bridge nothing is sent or remembered', () => {
    const { notify, requests, shell } = setUp(false);
    requests.request('check');
    shell({ state: 'uptodate' } satisfies Partial<UpgradeState>);
    expect(notify).not.toHaveBeenCalled();
  });
});
