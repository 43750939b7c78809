// What the page takes from each "toolbar.init": a pure fold of the payload into the page's view
// of its shell.
import { asFields, wordedText, flagOf } from '../fields/readers';
import {
  isHostProtocolCompatible,
  readCapabilities,
  readSide,
  type Side,
} from '../host/transport/protocol';

export const defaultBackendOrigin = 'https://backend.vornik.example';

export interface HostView {
  backendOrigin: string;
  hostVersion: string;
  telemetryVersion: string;
  capabilities: string[];
  hostBootId: string;
  serviceWxId: string;
  collapsed: boolean;
  side: Side | undefined;
  incompatible: boolean;
}

export const initialHostView: HostView = {
  backendOrigin: defaultBackendOrigin,
  hostVersion: '',
  telemetryVersion: '',
  capabilities: [],
  hostBootId: '',
  serviceWxId: '',
  collapsed: false,
  side: undefined,
  incompatible: false,
};

export interface InitOutcome {
  view: HostView;
  // A new boot of the shell: the draft-generation registry must be reconciled.
  bootChanged: boolean;
}

function readBackendOrigin(value: unknown, previous: string): string {
  if (typeof value !== 'string' || !/^https?:\/\//.test(value)) return previous;
  return value.replace(/\/+$/, '');
}

// The shell's collapsed switch, a text read trimmed: blanks or " 0 " never collapse the sidebar.
const collapsedOf = (value: unknown) => flagOf(typeof value === 'string' ? value.trim() : value);

export function applyInit(
  previous: HostView,
  payload: unknown,
  context: { insideShell: boolean; addressWxId: string },
): InitOutcome {
  const init = asFields(payload);
  const capabilities = readCapabilities(init.capabilities);
  const hostBootId = wordedText(init.hostBootId);
  const bootChanged = hostBootId !== '' && hostBootId !== previous.hostBootId;
  const serviceWxId =
    'serviceWxId' in init
      ? wordedText(init.serviceWxId)
      : context.insideShell
        ? ''
        : context.addressWxId.trim();
  const protoVersion = wordedText(init.protoVersion);
  return {
    bootChanged,
    view: {
      backendOrigin: readBackendOrigin(init.backendOrigin, previous.backendOrigin),
      hostVersion: wordedText(init.hostVersion),
      telemetryVersion: wordedText(init.hostVersion) || protoVersion,
      capabilities,
      hostBootId: bootChanged ? hostBootId : previous.hostBootId,
      serviceWxId,
      collapsed: capabilities.includes('collapse')
        ? collapsedOf(init.collapsed)
        : previous.collapsed,
      side: readSide(init.side) ?? previous.side,
      incompatible:
        protoVersion !== '' && !isHostProtocolCompatible(protoVersion)
          ? true
          : previous.incompatible,
    },
  };
}

// "toolbar.collapsed": `collapsed` only where the shell can collapse; `side` when valid.
export function applyCollapsed(previous: HostView, payload: unknown): HostView {
  const event = asFields(payload);
  return {
    ...previous,
    collapsed: previous.capabilities.includes('collapse')
      ? collapsedOf(event.collapsed)
      : previous.collapsed,
    side: readSide(event.side) ?? previous.side,
  };
}
