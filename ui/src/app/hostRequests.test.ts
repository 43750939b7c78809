import { describe, expect, it, vi } from 'vitest';
import { initialUpgradeState, type UpgradeStateName } from '../upgrade/upgradeState';
import { requestCollapsed } from './setCollapsed';
import { upgradeBarShown } from './upgradeBarRule';

describe('collapse and the upgrade bar', () => {
  it('asks the shell to collapse only with the capability and a bridge', () => {
    const bridge = { emit: vi.fn() };
    requestCollapsed(bridge, ['selfUpgrade'], true);
    requestCollapsed(undefined, ['collapse'], true);
    expect(bridge.emit).not.toHaveBeenCalled();
    requestCollapsed(bridge, ['collapse'], false);
    expect(bridge.emit).toHaveBeenCalledWith('toolbar.setCollapsed', { collapsed: false });
  });

  it.each([
    ['available', 800, true],
    ['available', 500, false],
    ['available', 480, false],
    ['available', 559, false],
    ['available', 560, true],
    ['available', 479, true],
    ['failed', 500, false],
    ['downloading', 500, true],
    ['installing', 500, true],
    ['checking', 800, false],
    ['uptodate', 800, false],
  ] as const)('%s on a window %i px high shows the bar: %s', (state, height, shown) => {
    const upgrade = { ...initialUpgradeState, state: state as UpgradeStateName };
    expect(upgradeBarShown(['selfUpgrade'], upgrade, height)).toBe(shown);
    expect(upgradeBarShown([], upgrade, height)).toBe(false);
  });
});
