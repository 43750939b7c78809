// The vocabulary shared by the page and the shell: envelopes, event and capability names,
// protocol versions.
import { jsonOfText } from '../../fields/readers';

export const pageProtocolVersion = '0.1';
export const pageVersion = '1.7.23';
export const hostEventName = 'toolbar:host';
export const emitCommand = 'toolbar_emit';
export const envelopeSource = 'dorl-toolbar';

export const pageCapabilities = [
  'openExternal',
  'recognition.wxid',
  'collapse',
  'selfUpgrade',
  'perf.report',
  'media.read',
] as const;

export const HostEventType = {
  init: 'toolbar.init',
  authState: 'toolbar.authState',
  recognition: 'toolbar.recognition',
  logout: 'toolbar.logout',
  token: 'toolbar.token',
  collapsed: 'toolbar.collapsed',
  side: 'toolbar.side',
  upgradeState: 'toolbar.upgradeState',
  draftGenPhase: 'toolbar.draftGen.phase',
} as const;

export const PageEventType = {
  ready: 'toolbar.ready',
  authExpired: 'toolbar.authExpired',
  openExternal: 'toolbar.openExternal',
  setCollapsed: 'toolbar.setCollapsed',
  upgrade: 'toolbar.upgrade',
  perf: 'toolbar.perf',
  draftGenRequest: 'toolbar.draftGen.request',
  draftGenCancel: 'toolbar.draftGen.cancel',
} as const;

export type Side = 'left' | 'right';

export function readSide(value: unknown): Side | undefined {
  return value === 'left' || value === 'right' ? value : undefined;
}

export function readCapabilities(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.filter((item): item is string => typeof item === 'string' && item !== '');
}

export interface Envelope<P = Record<string, unknown>> {
  source: typeof envelopeSource;
  v: 1;
  type: string;
  payload: P;
  ts: number;
}

export function makeEnvelope<P extends object = Record<string, unknown>>(
  type: string,
  payload?: P,
): Envelope<P> {
  return { source: envelopeSource, v: 1, type, payload: payload ?? ({} as P), ts: Date.now() };
}

export function parseEnvelope(message: unknown): Envelope<unknown> | undefined {
  const value = typeof message === 'string' ? jsonOfText(message) : message;
  if (typeof value !== 'object' || value === null) return undefined;
  const { source, type } = value as Record<string, unknown>;
  if (source !== envelopeSource || typeof type !== 'string' || type === '') return undefined;
  return value as Envelope<unknown>;
}

function majorOf(version: string): number {
  const major = parseInt(version.split('.')[0], 10);
  return Number.isNaN(major) ? 0 : major;
}

export function isHostProtocolCompatible(hostVersion: unknown): boolean {
  if (hostVersion === undefined || hostVersion === null || hostVersion === '') return true;
  const host = majorOf(String(hostVersion));
  const page = majorOf(pageProtocolVersion);
  return host === page || host === page - 1;
}

// Version-4-style identifier from a pseudo-random source.
export function uuidV4(random: () => number = Math.random): string {
  const hex = (count: number) =>
    Array.from({ length: count }, () => Math.floor(random() * 16).toString(16)).join('');
  const variant = '89ab'[Math.floor(random() * 4)];
  return `${hex(8)}-${hex(4)}-4${hex(3)}-${variant}${hex(3)}-${hex(12)}`;
}
