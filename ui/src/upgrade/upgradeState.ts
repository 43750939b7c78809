// The client upgrade as the shell reports it ("toolbar.upgradeState"), and its texts.
import { isFields, wordedText, idOf, amountOf } from '../fields/readers';

export const upgradeStates = [
  'checking',
  'uptodate',
  'available',
  'downloading',
  'installing',
  'failed',
] as const;
export type UpgradeStateName = 'idle' | (typeof upgradeStates)[number];

export interface UpgradeState {
  state: UpgradeStateName;
  current: string;
  latest: string;
  progress: number | null;
  error: string;
}

export const initialUpgradeState: UpgradeState = {
  state: 'idle',
  current: '',
  latest: '',
  progress: null,
  error: '',
};

export const busyUpgradeStates: UpgradeStateName[] = ['checking', 'downloading', 'installing'];
export const barUpgradeStates: UpgradeStateName[] = ['available', 'downloading', 'installing', 'failed'];

// A blank version says nothing: the one known before stays.
const filledText = (value: unknown, previous: string) => wordedText(value) || previous;

export function reduceUpgrade(previous: UpgradeState, payload: unknown): UpgradeState {
  if (!isFields(payload)) return previous;
  const state = payload.state as UpgradeStateName;
  if (!upgradeStates.includes(state as (typeof upgradeStates)[number])) return previous;
  const progress = amountOf(payload.progress, { numbersOnly: true });
  return {
    state,
    current: filledText(payload.current, previous.current),
    latest: filledText(payload.latest, previous.latest),
    progress:
      state === 'downloading' && progress !== null
        ? Math.round(Math.min(100, Math.max(0, progress)))
        : null,
    error: state === 'failed' ? idOf(payload.error) : '',
  };
}

export function versionLabel(version: string): string {
  const trimmed = version.trim();
  return trimmed === '' ? '' : `沃尼克 v${trimmed}`;
}

export function upgradeButtonLabel(upgrade: UpgradeState): string {
  switch (upgrade.state) {
    case 'checking':
      return '检查中…';
    case 'uptodate':
      return '已是最新';
    case 'available':
      return upgrade.latest === '' ? '升级' : `升级到 v${upgrade.latest}`;
    case 'downloading':
      return '下载中';
    case 'installing':
      return '安装中';
    case 'failed':
      return '重试';
    default:
      return '检查更新';
  }
}

export function upgradeProgressText(upgrade: UpgradeState): string {
  switch (upgrade.state) {
    case 'checking':
      return '正在检查更新…';
    case 'downloading':
      return upgrade.progress === null ? '正在下载新版本…' : `正在下载新版本… ${upgrade.progress}%`;
    case 'installing':
      return '正在安装，稍后自动重启';
    case 'failed':
      return upgrade.error === '' ? '升级失败' : `升级失败：${upgrade.error}`;
    default:
      return '';
  }
}

export function upgradeStatusText(upgrade: UpgradeState): string {
  switch (upgrade.state) {
    case 'uptodate':
      return '已是最新版本';
    case 'available':
      return upgrade.latest === '' ? '发现新版本' : `发现新版本 v${upgrade.latest}`;
    case 'failed':
      return upgrade.error === '' ? '检查更新失败' : `检查更新失败：${upgrade.error}`;
    case 'idle':
      return '';
    default:
      return upgradeProgressText(upgrade);
  }
}
