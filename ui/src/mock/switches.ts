// The development switches of the page address: search part first, then the hash's query (the
// part after "?" up to a further "#"). A flag is on only for "1" or "true".
import { hashQuery } from '../host/auth/addressToken';
import { draftPhases } from '../host/transport/draftPhase';
import { readSide, type Side } from '../host/transport/protocol';

export const upgradeModes = ['uptodate', 'available', 'failed'] as const;
export type UpgradeMode = (typeof upgradeModes)[number];

export const draftModes = [...draftPhases, 'immediate', 'cooldown'] as const;
export type DraftMode = (typeof draftModes)[number];

export interface MockOptions {
  session: string;
  group: boolean;
  fail: boolean;
  begin: boolean;
  recheck: boolean;
  recheckDelay: number;
  nextTitle: string;
  wxid: string;
  lookup: string;
  legacyHost: boolean;
  collapsed: boolean;
  side: Side;
  authExpired: boolean;
  authExpiredDelay: number;
  upgrade: UpgradeMode | undefined;
  upgradeLatest: string;
  hostVersion: string;
  hostBootId: string;
  serviceWxId: string;
  upgradeInstallFail: boolean;
  // Absent: the mock's default list.
  capabilities: string[] | undefined;
  draftGen: DraftMode | undefined;
  draftGenDelay: number | undefined;
  draftGenSession: string;
  draftGenRegistryId: string;
}

export interface MockSwitches {
  enabled: boolean;
  options: MockOptions;
}

export const defaultMockOptions: MockOptions = {
  session: '',
  group: false,
  fail: false,
  begin: true,
  recheck: false,
  recheckDelay: 10000,
  nextTitle: '',
  wxid: '',
  lookup: '',
  legacyHost: false,
  collapsed: false,
  side: 'right',
  authExpired: false,
  authExpiredDelay: 3000,
  upgrade: undefined,
  upgradeLatest: '1.5.13',
  hostVersion: '1.5.12',
  hostBootId: '',
  serviceWxId: '',
  upgradeInstallFail: false,
  capabilities: undefined,
  draftGen: undefined,
  draftGenDelay: undefined,
  draftGenSession: '',
  draftGenRegistryId: '',
};

const isFlagOn = (value: string | undefined) => value === '1' || value === 'true';

function positiveInteger(value: string | undefined): number | undefined {
  if (value === undefined || !/^\d+$/.test(value)) return undefined;
  const number = Number(value);
  return number > 0 && Number.isSafeInteger(number) ? number : undefined;
}

function oneOf<T extends string>(list: readonly T[], value: string | undefined): T | undefined {
  return list.includes(value as T) ? (value as T) : undefined;
}

function capabilityList(value: string | undefined): string[] | undefined {
  if (value === undefined) return undefined;
  return value
    .split(',')
    .map((item) => item.trim())
    .filter((item) => item !== '');
}

export function readMockSwitches(location: Pick<Location, 'search' | 'hash'>): MockSwitches {
  const search = new URLSearchParams(location.search);
  const hash = new URLSearchParams(hashQuery(location.hash).query);
  // Each name is looked up in the search part, then in the hash; aliases in the order given.
  const param = (...names: string[]) => {
    for (const name of names) {
      const value = search.get(name) ?? hash.get(name);
      if (value !== null) return value;
    }
    return undefined;
  };
  const flag = (...names: string[]) => isFlagOn(param(...names));
  const defaults = defaultMockOptions;
  const begin = param('mock_begin');
  return {
    enabled: flag('toolbar_mock', 'mock'),
    options: {
      session: param('mock_session', 'session') ?? defaults.session,
      group: flag('mock_group', 'group'),
      fail: flag('mock_fail', 'fail'),
      begin: begin === undefined ? defaults.begin : isFlagOn(begin),
      recheck: flag('mock_recheck'),
      recheckDelay: positiveInteger(param('mock_recheck_delay')) ?? defaults.recheckDelay,
      nextTitle: param('mock_switch') ?? defaults.nextTitle,
      wxid: param('mock_wxid') ?? defaults.wxid,
      lookup: param('mock_lookup') ?? defaults.lookup,
      legacyHost: flag('mock_legacy', 'mock_old_host'),
      collapsed: flag('mock_collapsed'),
      side: readSide(param('mock_side')) ?? defaults.side,
      authExpired: flag('mock_authexpired'),
      authExpiredDelay:
        positiveInteger(param('mock_authexpired_delay')) ?? defaults.authExpiredDelay,
      upgrade: oneOf(upgradeModes, param('mock_upgrade')),
      upgradeLatest: param('mock_upgrade_latest') ?? defaults.upgradeLatest,
      hostVersion: param('mock_host_version') ?? defaults.hostVersion,
      hostBootId: param('mock_host_boot_id') ?? defaults.hostBootId,
      serviceWxId: param('mock_service_wxid') ?? defaults.serviceWxId,
      upgradeInstallFail: flag('mock_upgrade_installfail'),
      capabilities: capabilityList(param('mock_capabilities')),
      draftGen: oneOf(draftModes, param('mock_draftgen')),
      draftGenDelay: positiveInteger(param('mock_draftgen_delay')),
      draftGenSession: param('mock_draftgen_session') ?? defaults.draftGenSession,
      draftGenRegistryId: param('mock_draftgen_registry') ?? defaults.draftGenRegistryId,
    },
  };
}
