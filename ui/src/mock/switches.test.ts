import { describe, expect, it } from 'vitest';
import { mockCapabilities } from './mockHost';
import { defaultMockOptions, readMockSwitches, type MockOptions } from './switches';

const read = (address: string) => readMockSwitches(new URL(address, 'http://localhost/'));

describe('address switches', () => {
  it.each<[string, boolean]>([
    ['?mock=1', true],
    ['?toolbar_mock=true', true],
    ['#/home?mock=1', true],
    ['?mock=yes', false],
    ['?mock=0#/?mock=1', false],
    ['#mock=1', false],
    ['', false],
  ])('%j enables: %s', (address, enabled) => {
    expect(read(address).enabled).toBe(enabled);
  });

  it.each<[string, Partial<MockOptions>]>([
    ['?session=A#/?mock_session=B', { session: 'B' }],
    ['?session=A#/?session=B', { session: 'A' }],
    ['#/?session=A#tail', { session: 'A' }],
    ['?mock_begin=1', { begin: true }],
    ['?mock_begin=no', { begin: false }],
    ['?mock_old_host=true&group=1&fail=2', { legacyHost: true, group: true, fail: false }],
    ['?mock_recheck_delay=2500', { recheckDelay: 2500 }],
    ['?mock_authexpired_delay=0', { authExpiredDelay: 3000 }],
    ['?mock_recheck_delay=1.5', { recheckDelay: 10000 }],
    ['?mock_draftgen_delay=-4', { draftGenDelay: undefined }],
    ['?mock_draftgen_delay=40', { draftGenDelay: 40 }],
    ['?mock_capabilities=%20collapse%20,,upgrade,', { capabilities: ['collapse', 'upgrade'] }],
    ['?mock_capabilities=', { capabilities: [] }],
    ['?mock_upgrade=later&mock_draftgen=done', { upgrade: undefined, draftGen: undefined }],
    ['?mock_upgrade=failed', { upgrade: 'failed' }],
    ['?mock_draftgen=media_ready', { draftGen: 'media_ready' }],
    ['?mock_side=top', { side: 'right' }],
    ['?mock_side=left&mock_collapsed=true', { side: 'left', collapsed: true }],
  ])('%j', (address, options) => {
    expect(read(address).options).toMatchObject(options);
  });
});

describe('capabilities of the mock', () => {
  it.each<[string, Partial<MockOptions>, string[]]>([
    ['default', {}, ['openExternal', 'recognition.wxid', 'collapse', 'selfUpgrade']],
    [
      'a draft mode adds draftgen.local',
      { draftGen: 'cooldown', capabilities: ['collapse'] },
      ['collapse', 'draftgen.local'],
    ],
    ['no duplicate', { draftGen: 'ready', capabilities: ['draftgen.local'] }, ['draftgen.local']],
    ['a legacy host has none', { legacyHost: true, draftGen: 'immediate' }, []],
  ])('%s', (_name, options, capabilities) => {
    expect(mockCapabilities({ ...defaultMockOptions, ...options })).toEqual(capabilities);
  });
});
