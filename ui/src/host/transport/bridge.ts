// The page's one event channel to the shell: envelopes out through `toolbar_emit`, host envelopes
// in on "toolbar:host", with queues on both sides until each is ready. Outside the shell it talks
// through a WebView2 host object, the parent window, or only to itself.
import type { FrameworkApi } from './frameworkApi';
import type { Unlisten } from './api/window';
import { emitCommand, hostEventName, makeEnvelope, parseEnvelope, type Envelope } from './protocol';

export const frameworkTransport = 'shell';
export type TransportName = typeof frameworkTransport | 'webview2' | 'postmessage' | 'none';
export type EnvelopeHandler = (envelope: Envelope<unknown>, transport: TransportName) => void;

// Inspection only; the most recent envelopes are kept so that a long-lived page stays bounded.
export const outboxLimit = 200;

interface WebView2HostObject {
  postMessage(message: unknown): void;
  addEventListener(type: 'message', listener: (event: { data: unknown }) => void): void;
  removeEventListener(type: 'message', listener: (event: { data: unknown }) => void): void;
}

declare global {
  interface Window {
    __dorlToolbarOutbox?: Envelope<unknown>[];
    chrome?: { webview?: WebView2HostObject };
  }
}

export interface BridgeOptions {
  allowedOrigins?: string[];
  loopback?: boolean;
  frameworkApi?: Promise<FrameworkApi | undefined>;
}

export interface Bridge {
  readonly transport: TransportName;
  readonly hasHostTransport: boolean;
  readonly listening: boolean;
  readonly ready: Promise<boolean>;
  emit<P extends object>(type: string, payload?: P): Envelope<P>;
  onEvent(handler: EnvelopeHandler): () => void;
  dispose(): void;
}

const transportFailed = '[toolbar-bridge] native transport failed';

function chooseTransport(window: Window, options: BridgeOptions): TransportName {
  if (options.frameworkApi !== undefined) return frameworkTransport;
  if (window.chrome?.webview !== undefined) return 'webview2';
  if (window.parent !== null && window.parent !== window) return 'postmessage';
  return 'none';
}

export function createBridge(window: Window | undefined, options: BridgeOptions = {}) {
  if (window === undefined) return undefined;
  const allowedOrigins = options.allowedOrigins ?? [];
  const transport = chooseTransport(window, options);
  const webview = transport === 'webview2' ? window.chrome?.webview : undefined;
  const framed = window.parent !== null && window.parent !== window;
  const handlers = new Set<EnvelopeHandler>();
  let inbound: [Envelope<unknown>, TransportName][] = [];
  let outbound: Envelope<unknown>[] = [];
  let listening = false;
  let failed = false;
  let disposed = false;
  let api: FrameworkApi | undefined;
  let stopListening: Unlisten | undefined;

  const deliver = (envelope: Envelope<unknown>, via: TransportName) => {
    for (const handler of [...handlers]) {
      try {
        handler(envelope, via);
      } catch (error) {
        console.error('[toolbar-bridge] handler error', error);
      }
    }
  };

  const offer = (message: unknown, via: TransportName) => {
    if (disposed) return;
    const envelope = parseEnvelope(message);
    if (envelope === undefined) return;
    if (handlers.size === 0) inbound.push([envelope, via]);
    else deliver(envelope, via);
  };

  const acceptsWindowMessage = (event: MessageEvent) => {
    if (event.source === window) {
      return event.origin === '' || event.origin === 'null' || event.origin === window.origin;
    }
    if (framed && event.source === window.parent) {
      return allowedOrigins.length === 0 || !event.origin || allowedOrigins.includes(event.origin);
    }
    return false;
  };
  const onWindowMessage = (event: MessageEvent) => {
    if (acceptsWindowMessage(event)) offer(event.data, 'postmessage');
  };
  const onWebviewMessage = (event: { data: unknown }) => offer(event.data, 'webview2');
  window.addEventListener('message', onWindowMessage);
  webview?.addEventListener('message', onWebviewMessage);

  const sendThroughShell = (envelope: Envelope<unknown>) => {
    try {
      api!
        .invoke(emitCommand, { envelope })
        .catch((error) => console.error(transportFailed, error));
    } catch (error) {
      console.error(transportFailed, error);
    }
  };

  const setUp = async (): Promise<boolean> => {
    try {
      const given = await options.frameworkApi;
      if (disposed) return false;
      if (typeof given?.listen !== 'function' || typeof given?.invoke !== 'function') {
        throw new Error('native transport unavailable');
      }
      api = given;
      const unlisten = await given.listen(hostEventName, (event) =>
        offer(event.payload, frameworkTransport),
      );
      if (disposed) {
        unlisten().catch((error) => console.error(transportFailed, error));
        return false;
      }
      stopListening = unlisten;
      listening = true;
      const queued = outbound;
      outbound = [];
      for (const envelope of queued) {
        if (disposed) break;
        sendThroughShell(envelope);
      }
      return true;
    } catch (error) {
      failed = true;
      outbound = [];
      if (!disposed) console.error(transportFailed, error);
      return false;
    }
  };
  const ready = transport === frameworkTransport ? setUp() : Promise.resolve(true);

  const remember = (envelope: Envelope<unknown>) => {
    const outbox = (window.__dorlToolbarOutbox ??= []);
    outbox.push(envelope);
    if (outbox.length > outboxLimit) outbox.splice(0, outbox.length - outboxLimit);
  };

  const bridge: Bridge = {
    transport,
    hasHostTransport: transport !== 'none',
    get listening() {
      return listening;
    },
    ready,
    emit<P extends object>(type: string, payload?: P) {
      const envelope = makeEnvelope(type, payload);
      if (disposed) return envelope;
      let sent = true;
      if (transport === frameworkTransport) {
        if (listening) sendThroughShell(envelope);
        else if (!failed) outbound.push(envelope);
      } else if (webview !== undefined) {
        webview.postMessage(envelope);
      } else if (transport === 'postmessage') {
        window.parent.postMessage(envelope, '*');
      } else {
        sent = false;
      }
      if (options.loopback || !sent) window.postMessage(envelope, '*');
      remember(envelope);
      return envelope;
    },
    onEvent(handler) {
      if (disposed) return () => {};
      handlers.add(handler);
      const queued = inbound;
      inbound = [];
      for (const [envelope, via] of queued) deliver(envelope, via);
      return () => handlers.delete(handler);
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      listening = false;
      handlers.clear();
      inbound = [];
      outbound = [];
      window.removeEventListener('message', onWindowMessage);
      webview?.removeEventListener('message', onWebviewMessage);
      stopListening?.().catch((error) => console.error(transportFailed, error));
    },
  };
  return bridge;
}
