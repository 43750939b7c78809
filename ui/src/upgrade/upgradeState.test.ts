import { describe, expect, it } from 'vitest';
import {
  initialUpgradeState,
  reduceUpgrade,
  upgradeButtonLabel,
  upgradeProgressText,
  upgradeStatusText,
  versionLabel,
  type UpgradeState,
} from './upgradeState';

const known: UpgradeState = { state: 'available', current: '1.7.23', latest: '1.8.0', progress: null, error: '' };

describe('reduceUpgrade', () => {
  it.each([
    ['progress rounded', { state: 'downloading', progress: 37.6 }, { state: 'downloading', progress: 38 }],
    ['progress clamped', { state: 'downloading', progress: 140 }, { progress: 100 }],
    ['progress unknown', { state: 'downloading', progress: '5' }, { progress: null }],
    ['progress only while downloading', { state: 'installing', progress: 50 }, { progress: null }],
    ['empty current keeps the old one', { state: 'checking', current: '' }, { state: 'checking', current: '1.7.23', latest: '1.8.0' }],
    ['blank versions keep the old ones', { state: 'available', current: ' ', latest: '\n ' }, { current: '1.7.23', latest: '1.8.0' }],
    ['failed without error', { state: 'failed' }, { error: '' }],
    ['error only while failed', { state: 'checking', error: 'x' }, { error: '' }],
    ['error code as text', { state: 'failed', error: 28 }, { error: '28' }],
    ['error record is no text', { state: 'failed', error: { code: 28 } }, { error: '' }],
    ['error list is no text', { state: 'failed', error: ['磁盘满'] }, { error: '' }],
  ])('%s', (_name, payload, expected) => {
    expect(reduceUpgrade(known, payload)).toMatchObject(expected);
  });

  it.each([[{ state: 'done' }], [{ state: 'idle' }], ['checking'], [null]])('ignores %j', (payload) => {
    expect(reduceUpgrade(known, payload)).toBe(known);
  });
});

it.each([
  ['idle', {}, '检查更新', '', ''],
  ['checking', {}, '检查中…', '正在检查更新…', '正在检查更新…'],
  ['uptodate', {}, '已是最新', '', '已是最新版本'],
  ['available', { latest: '1.8.0' }, '升级到 v1.8.0', '', '发现新版本 v1.8.0'],
  ['available', {}, '升级', '', '发现新版本'],
  ['downloading', { progress: 38 }, '下载中', '正在下载新版本… 38%', '正在下载新版本… 38%'],
  ['downloading', {}, '下载中', '正在下载新版本…', '正在下载新版本…'],
  ['installing', {}, '安装中', '正在安装，稍后自动重启', '正在安装，稍后自动重启'],
  ['failed', { error: '磁盘满' }, '重试', '升级失败：磁盘满', '检查更新失败：磁盘满'],
  ['failed', {}, '重试', '升级失败', '检查更新失败'],
])('texts of %s %j', (state, extra, button, progress, status) => {
  const upgrade = { ...initialUpgradeState, state, ...extra } as UpgradeState;
  expect([upgradeButtonLabel(upgrade), upgradeProgressText(upgrade), upgradeStatusText(upgrade)]).toEqual([button, progress, status]);
});

it('labels a version', () => {
  expect([versionLabel(' 1.7.23 '), versionLabel('')]).toEqual(['沃尼克 v1.7.23', '']);
});
