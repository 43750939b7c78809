// The upgrade check and install as the mock host plays them.
import { HostEventType } from '../host/transport/protocol';
import type { ScriptStep } from './scriptStep';
import type { MockOptions } from './switches';
import { mockTexts } from './texts';

type UpgradeOptions = Pick<
  MockOptions,
  'upgrade' | 'hostVersion' | 'upgradeLatest' | 'upgradeInstallFail'
>;

const downloadProgress = [20, 40, 60, 80, 100];

const upgradeState = (at: number, payload: object): ScriptStep => ({
  at,
  type: HostEventType.upgradeState,
  payload,
});

export function upgradeCheckResult(options: UpgradeOptions): object {
  const current = options.hostVersion;
  switch (options.upgrade) {
    case 'available':
      return { state: 'available', current, latest: options.upgradeLatest };
    case 'failed':
      return { state: 'failed', current, error: mockTexts.upgradeCheckFailed };
    default:
      return { state: 'uptodate', current, latest: current };
  }
}

export function upgradeCheckScript(options: UpgradeOptions, stepMs: number): ScriptStep[] {
  return [
    upgradeState(0, { state: 'checking', current: options.hostVersion }),
    upgradeState(stepMs, upgradeCheckResult(options)),
  ];
}

// `restartedInit` is the init of the host that comes back after installing.
export function upgradeInstallScript(
  options: UpgradeOptions,
  stepMs: number,
  restartedInit: () => object,
): ScriptStep[] {
  const current = options.hostVersion;
  const latest = options.upgradeLatest;
  const downloading = downloadProgress.map((progress, index) =>
    upgradeState(((index + 1) * stepMs) / 2, { state: 'downloading', current, latest, progress }),
  );
  const end = 3 * stepMs;
  if (options.upgradeInstallFail) {
    return [
      ...downloading,
      upgradeState(end, {
        state: 'failed',
        current,
        latest,
        error: mockTexts.upgradeInstallFailed,
      }),
    ];
  }
  return [
    ...downloading,
    upgradeState(end, { state: 'installing', current, latest }),
    { at: end + stepMs, type: HostEventType.init, payload: restartedInit },
    upgradeState(end + stepMs, { state: 'uptodate', current: latest, latest }),
  ];
}
