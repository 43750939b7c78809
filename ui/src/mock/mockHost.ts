// A host that lives in the page itself, for running the page in a plain browser: it plays host
// events on timers and answers the page's events, through window messages only, so the page's
// bridge cannot tell it from the shell.
import {
  HostEventType,
  PageEventType,
  makeEnvelope,
  pageProtocolVersion,
  parseEnvelope,
  readSide,
  type Side,
} from '../host/transport/protocol';
import { draftScript } from './draftScript';
import type { ScriptStep } from './scriptStep';
import type { MockOptions } from './switches';
import { upgradeCheckResult, upgradeCheckScript, upgradeInstallScript } from './upgradeScript';

export const mockDelayMs = 800;
export const mockStepDelayMs = 500;
export const defaultMockCapabilities = [
  'openExternal',
  'recognition.wxid',
  'collapse',
  'selfUpgrade',
];
// The page ignores this expiry (it names no previous generation); the token is a placeholder.
const expiredTokenPlaceholder = 'mock-expired-token';

export interface MockTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface MockHost {
  emit(type: string, payload?: object): void;
  recognize(title: string, extra?: Record<string, unknown>): void;
  broadcastCollapsed(collapsed: boolean): void;
  getCollapsed(): boolean;
  broadcastSide(side: unknown): Side | '';
  start(): void;
  stop(): void;
}

declare global {
  interface Window {
    __dorlToolbarMock?: MockHost;
  }
}

export function mockCapabilities(options: MockOptions): string[] {
  if (options.legacyHost) return [];
  const list = [...(options.capabilities ?? defaultMockCapabilities)];
  if (options.draftGen !== undefined && !list.includes('draftgen.local')) {
    list.push('draftgen.local');
  }
  return list;
}

const windowTimers = (window: Window): MockTimers => ({
  setTimeout: (callback, ms) => window.setTimeout(callback, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
});

const asRecord = (value: unknown): Record<string, unknown> =>
  typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};

export function createMockHost(
  window: Window,
  options: MockOptions,
  timers: MockTimers = windowTimers(window),
): MockHost {
  const capabilities = mockCapabilities(options);
  const can = (capability: string) => capabilities.includes(capability);
  const pending = new Set<unknown>();
  let seq = 1;
  let collapsed = options.collapsed;
  let side = options.side;
  let listening = false;

  const post = (type: string, payload: object) =>
    window.postMessage(makeEnvelope(type, payload), '*');

  const play = (steps: ScriptStep[]) => {
    for (const { at, type, payload } of steps) {
      const send = () => post(type, typeof payload === 'function' ? payload() : payload);
      if (at <= 0) {
        send();
        continue;
      }
      const handle = timers.setTimeout(() => {
        pending.delete(handle);
        send();
      }, at);
      pending.add(handle);
    }
  };

  const initPayload = (hostVersion: string, withServiceWxId: boolean): object => {
    if (options.legacyHost) return { protoVersion: pageProtocolVersion };
    const { hostBootId, serviceWxId } = options;
    return {
      protoVersion: pageProtocolVersion,
      hostVersion,
      hostBootId,
      capabilities: [...capabilities],
      collapsed,
      side,
      ...(withServiceWxId && serviceWxId !== '' ? { serviceWxId } : {}),
    };
  };

  // Fields that successful recognitions carry when the switches give them.
  const attached = {
    ...(options.wxid !== '' ? { wxid: options.wxid } : {}),
    ...(options.lookup !== '' ? { lookup: options.lookup } : {}),
  };
  const recognition = (at: number, payload: object): ScriptStep => ({
    at,
    type: HostEventType.recognition,
    payload,
  });
  const succeeded = (recognitionSeq: number, title: string) => ({
    seq: recognitionSeq,
    state: 'succeeded',
    title,
    isGroup: false,
    ...attached,
  });

  const openingScript = (): ScriptStep[] => {
    const delay = mockDelayMs;
    const step = mockStepDelayMs;
    const steps: ScriptStep[] = [
      {
        at: Math.max(0, delay - step),
        type: HostEventType.init,
        payload: () => initPayload(options.hostVersion, true),
      },
    ];
    if (can('selfUpgrade') && options.upgrade !== undefined) {
      steps.push({
        at: delay,
        type: HostEventType.upgradeState,
        payload: upgradeCheckResult(options),
      });
    }
    const first = ++seq;
    if (options.begin) steps.push(recognition(delay, { seq: first, state: 'started' }));
    const resultAt = options.begin ? delay + step : delay;
    if (options.group) {
      const title = options.session;
      steps.push(recognition(resultAt, { seq: first, state: 'succeeded', title, isGroup: true }));
    } else if (options.fail) {
      steps.push(
        recognition(resultAt, { seq: first, state: 'failed', errorCode: 'RECOGNIZE_FAILED' }),
      );
    } else if (options.session !== '') {
      steps.push(recognition(resultAt, succeeded(first, options.session)));
    }
    const later = (title: string) => {
      const laterSeq = ++seq;
      const at = resultAt + options.recheckDelay;
      steps.push(recognition(at - step, { seq: laterSeq, state: 'started' }));
      steps.push(recognition(at, succeeded(laterSeq, title)));
    };
    if (options.recheck) later(options.session);
    if (options.nextTitle !== '') later(options.nextTitle);
    if (options.authExpired) {
      steps.push({
        at: resultAt + options.authExpiredDelay,
        type: HostEventType.authState,
        payload: { state: 'expired', token: expiredTokenPlaceholder },
      });
    }
    return steps;
  };

  const broadcastCollapsed = (value: boolean) => {
    collapsed = Boolean(value);
    post(HostEventType.collapsed, { collapsed });
  };

  const onPageEvent = (type: string, payload: Record<string, unknown>) => {
    switch (type) {
      case PageEventType.setCollapsed:
        if (can('collapse')) broadcastCollapsed(Boolean(payload.collapsed));
        break;
      case PageEventType.upgrade:
        if (!can('selfUpgrade')) break;
        if (payload.action === 'check') play(upgradeCheckScript(options, mockStepDelayMs));
        if (payload.action === 'install') {
          play(
            upgradeInstallScript(options, mockStepDelayMs, () =>
              initPayload(options.upgradeLatest, false),
            ),
          );
        }
        break;
      case PageEventType.draftGenRequest: {
        const { reqId } = payload;
        const hasReqId = reqId !== undefined && reqId !== null && String(reqId) !== '';
        if (can('draftgen.local') && options.draftGen !== undefined && hasReqId) {
          play(draftScript(options.draftGen, reqId, options, mockStepDelayMs));
        }
        break;
      }
    }
  };

  const onMessage = (event: MessageEvent) => {
    if (event.source !== window) return;
    const envelope = parseEnvelope(event.data);
    if (envelope !== undefined) onPageEvent(envelope.type, asRecord(envelope.payload));
  };

  const host: MockHost = {
    emit: (type, payload = {}) => post(type, payload),
    recognize(title, extra = {}) {
      const current = ++seq;
      play([
        recognition(0, { ...extra, seq: current, state: 'started' }),
        recognition(mockStepDelayMs, {
          ...extra,
          seq: current,
          state: 'succeeded',
          title,
          isGroup: false,
        }),
      ]);
    },
    broadcastCollapsed,
    getCollapsed: () => collapsed,
    broadcastSide(value) {
      const valid = readSide(value);
      if (valid === undefined) return '';
      side = valid;
      post(HostEventType.side, { side });
      return side;
    },
    start() {
      window.__dorlToolbarMock?.stop();
      // Starting again begins afresh.
      host.stop();
      window.__dorlToolbarMock = host;
      window.addEventListener('message', onMessage);
      listening = true;
      play(openingScript());
    },
    stop() {
      pending.forEach((handle) => timers.clearTimeout(handle));
      pending.clear();
      if (listening) window.removeEventListener('message', onMessage);
      listening = false;
    },
  };
  return host;
}
