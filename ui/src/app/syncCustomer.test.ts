import { describe, expect, it, vi } from 'vitest';
import { ToolbarAuthError, ToolbarNetworkError } from '../host/fetch/errors';
import { syncBoundCustomer, type SyncCustomerDeps } from './syncCustomer';

function deps(patch: Partial<SyncCustomerDeps> = {}) {
  const mocks = {
    setSyncing: vi.fn(),
    sync: vi.fn(async () => ({ unionId: 'u-1', tip: '' })),
    identifyAgain: vi.fn(),
    handleAuthError: vi.fn(),
    notify: vi.fn(),
  };
  return {
    ...mocks,
    serviceWxUin: '1001',
    customer: { wx_id: ' wxid_a ', union_id: 'u-1' },
    syncing: false,
    ...patch,
  } as SyncCustomerDeps & typeof mocks;
}

describe('sync customer', () => {
  it('syncs, says so and identifies the customer again', async () => {
    const d = deps();
    await syncBoundCustomer(d);
    expect(d.sync).toHaveBeenCalledWith({ wxUin: '1001', wxid: 'wxid_a', unionId: 'u-1' });
    expect(d.notify).toHaveBeenCalledWith({ kind: 'success', text: '同步成功' });
    expect(d.identifyAgain).toHaveBeenCalledWith('wxid_a');
    expect(d.setSyncing.mock.calls).toEqual([[true], [false]]);
  });

  it.each([
    [
      'an answer without unionId and its tip',
      async () => ({ unionId: '', tip: '客户不存在' }),
      '客户不存在',
      false,
    ],
    ['an answer without unionId or tip', async () => ({ unionId: '', tip: '' }), '同步失败', false],
    [
      'a network failure',
      async () => Promise.reject(new ToolbarNetworkError('down')),
      '同步失败',
      true,
    ],
    ['an expired login', async () => Promise.reject(new ToolbarAuthError(3)), null, true],
  ])('%s', async (_, sync, text, handed) => {
    const d = { ...deps(), sync: vi.fn(sync) };
    await syncBoundCustomer(d);
    expect(d.notify.mock.calls).toEqual(text === null ? [] : [[{ kind: 'error', text }]]);
    expect(d.handleAuthError).toHaveBeenCalledTimes(handed ? 1 : 0);
    expect(d.identifyAgain).not.toHaveBeenCalled();
    expect(d.setSyncing.mock.calls).toEqual([[true], [false]]);
  });

  it.each([
    ['no service account record', { serviceWxUin: null }],
    ['no customer', { customer: null }],
    ['a blank wx_id', { customer: { wx_id: '  ', union_id: 'u' } }],
    ['a sync running', { syncing: true }],
  ])('does nothing with %s', async (_, patch) => {
    const d = deps(patch);
    await syncBoundCustomer(d);
    expect(d.sync).not.toHaveBeenCalled();
    expect(d.setSyncing).not.toHaveBeenCalled();
  });
});
