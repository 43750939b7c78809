import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBridge, outboxLimit, type Bridge } from './bridge';
import type { FrameworkApi } from './frameworkApi';
import { greetHost } from './handshake';
import { loadCheckedFrameworkApi, hostContract } from './hostProbe';
import { isHostProtocolCompatible, makeEnvelope, parseEnvelope, uuidV4 } from './protocol';
import { normalizeDraftPhase } from './draftPhase';

// A shell stand-in behind the framework API: records invocations, delivers host events.
function fakeShell(commands: string[] = hostContract.commands.map((c) => c.name)) {
  const invoked: { cmd: string; args: unknown }[] = [];
  let hostHandler: ((event: { payload: unknown }) => void) | undefined;
  let registerListener: () => void = () => {};
  const listenerRegistered = new Promise<void>((resolve) => (registerListener = resolve));
  let allowListen: () => void = () => {};
  const listenGate = new Promise<void>((resolve) => (allowListen = resolve));
  const api: FrameworkApi = {
    invoke: async (cmd, args) => {
      invoked.push({ cmd, args });
      return cmd === 'host_info'
        ? { commands, crateVersion: '1.7.23', hostEvent: 'toolbar:host' }
        : null;
    },
    listen: (async (_event: string, handler: (event: { payload: unknown }) => void) => {
      await listenGate;
      hostHandler = handler;
      registerListener();
      return async () => {};
    }) as FrameworkApi['listen'],
  };
  return {
    api,
    invoked,
    allowListen,
    listenerRegistered,
    hostEvent: (type: string, payload: unknown = {}) =>
      hostHandler?.({ payload: makeEnvelope(type, payload as object) }),
    emitted: () =>
      invoked
        .filter((i) => i.cmd === 'toolbar_emit')
        .map((i) => (i.args as { envelope: { type: string } }).envelope.type),
  };
}

let bridges: Bridge[] = [];
const track = (bridge: Bridge | undefined) => {
  bridges.push(bridge!);
  return bridge!;
};
afterEach(() => {
  bridges.forEach((bridge) => bridge.dispose());
  bridges = [];
  vi.restoreAllMocks();
  vi.useRealTimers();
  delete window.__dorlToolbarOutbox;
});

describe('envelopes', () => {
  it.each([
    ['not json', '{oops', false],
    ['foreign source', { source: 'other', type: 'x' }, false],
    ['empty type', { source: 'dorl-toolbar', type: '' }, false],
    ['json text', JSON.stringify({ source: 'dorl-toolbar', type: 'toolbar.init' }), true],
    ['any v', { source: 'dorl-toolbar', v: 9, type: 'toolbar.init' }, true],
  ])('%s', (_name, message, accepted) => {
    expect(parseEnvelope(message) !== undefined).toBe(accepted);
  });

  it('builds the five fields in order', () => {
    expect(Object.keys(makeEnvelope('toolbar.ready'))).toEqual([
      'source',
      'v',
      'type',
      'payload',
      'ts',
    ]);
    expect(makeEnvelope('toolbar.ready').payload).toEqual({});
  });
});

describe('protocol compatibility', () => {
  it.each([
    ['', true],
    [undefined, true],
    ['0.1', true],
    ['0.9', true],
    ['-1.2', true],
    ['abc', true],
    ['1.0', false],
    ['2.3', false],
  ])('%s -> %s', (version, compatible) => {
    expect(isHostProtocolCompatible(version)).toBe(compatible);
  });
});

it('makes version-4-style identifiers', () => {
  for (let i = 0; i < 50; i += 1) {
    expect(uuidV4()).toMatch(
      /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
  }
});

describe('draft phase reading', () => {
  it.each([
    [{ reqId: 7, phase: 'ready' }, '7'],
    [{ reqId: '', phase: 'ready' }, undefined],
    [{ reqId: 'a', phase: 'done' }, undefined],
    [{ reqId: {}, phase: 'ready' }, undefined],
    [{ reqId: ['r'], phase: 'ready' }, undefined],
    [{ reqId: true, phase: 'ready' }, undefined],
    ['text', undefined],
  ])('%j', (payload, reqId) => {
    expect(normalizeDraftPhase(payload)?.reqId).toBe(reqId);
  });

  it('reads each detail field by its rule', () => {
    const detail = normalizeDraftPhase({
      reqId: 'r',
      phase: 'failed',
      detail: {
        total: 3.9,
        reportError: 'x'.repeat(100),
        results: [1],
        state: 'odd',
        registryId: 12,
        sessionId: { id: 'S1' },
        fallbackUsed: 'true',
        readMs: Infinity,
      },
    })!.detail;
    expect(detail).toMatchObject({
      total: 3,
      results: null,
      state: '',
      registryId: '12',
      sessionId: '',
      fallbackUsed: false,
      readMs: null,
    });
    expect(detail.reportError).toHaveLength(80);
  });
});

describe('framework transport', () => {
  it('queues envelopes until the listener is registered, then sends them in order', async () => {
    const shell = fakeShell();
    const bridge = track(createBridge(window, { frameworkApi: Promise.resolve(shell.api) }));
    bridge.emit('toolbar.ready');
    bridge.emit('toolbar.perf');
    expect(shell.emitted()).toEqual([]);
    shell.allowListen();
    expect(await bridge.ready).toBe(true);
    bridge.emit('toolbar.upgrade');
    expect(shell.emitted()).toEqual(['toolbar.ready', 'toolbar.perf', 'toolbar.upgrade']);
  });

  it('holds host events until the first subscription, and a throwing handler spares the rest', async () => {
    const shell = fakeShell();
    shell.allowListen();
    const bridge = track(createBridge(window, { frameworkApi: Promise.resolve(shell.api) }));
    await bridge.ready;
    shell.hostEvent('toolbar.init', { hostBootId: 'b1' });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: string[] = [];
    bridge.onEvent(() => {
      throw new Error('boom');
    });
    bridge.onEvent((envelope, via) => seen.push(`${envelope.type}/${via}`));
    shell.hostEvent('toolbar.token', { token: 't' });
    expect(seen).toEqual(['toolbar.token/shell']);
    expect(error).toHaveBeenCalledWith('[toolbar-bridge] handler error', expect.any(Error));
  });

  const allNames = hostContract.commands.map((c) => c.name);
  it.each([
    ['lacks toolbar_emit', allNames.filter((n) => n !== 'toolbar_emit'), 'toolbar_emit'],
    ['is not an array', 'nope', allNames.join(', ')],
  ])(
    'fails set-up when the command list %s, dropping what was emitted',
    async (_name, commands, missing) => {
      const shell = fakeShell(commands as string[]);
      shell.allowListen();
      const error = vi.spyOn(console, 'error').mockImplementation(() => {});
      const bridge = track(
        createBridge(window, { frameworkApi: loadCheckedFrameworkApi(async () => shell.api) }),
      );
      bridge.emit('toolbar.ready');
      expect(await bridge.ready).toBe(false);
      bridge.emit('toolbar.perf');
      expect(shell.emitted()).toEqual([]);
      expect(error).toHaveBeenCalledWith(
        '[toolbar-bridge] native transport failed',
        expect.any(Error),
      );
      expect((error.mock.calls[0][1] as Error).message).toBe(`host contract mismatch: ${missing}`);
    },
  );

  it('passes a host whose command list is a superset', async () => {
    const shell = fakeShell([...hostContract.commands.map((c) => c.name), 'extra']);
    shell.allowListen();
    const bridge = track(
      createBridge(window, { frameworkApi: loadCheckedFrameworkApi(async () => shell.api) }),
    );
    expect(await bridge.ready).toBe(true);
  });

  it('rejects an API without listen as unavailable', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const api = { invoke: async () => null } as unknown as FrameworkApi;
    const bridge = track(createBridge(window, { frameworkApi: Promise.resolve(api) }));
    expect(await bridge.ready).toBe(false);
    expect((error.mock.calls[0][1] as Error).message).toBe('native transport unavailable');
  });

  it('sends and records nothing after dispose', async () => {
    const shell = fakeShell();
    shell.allowListen();
    const bridge = track(
      createBridge(window, { frameworkApi: Promise.resolve(shell.api), loopback: true }),
    );
    await bridge.ready;
    bridge.dispose();
    bridge.emit('toolbar.perf');
    expect(shell.emitted()).toEqual([]);
    expect(window.__dorlToolbarOutbox ?? []).toEqual([]);
  });

  it('keeps only the most recent envelopes in the outbox', () => {
    const bridge = track(createBridge(window, {}));
    for (let i = 0; i < outboxLimit + 5; i += 1) bridge.emit('toolbar.perf', { seq: i });
    expect(window.__dorlToolbarOutbox).toHaveLength(outboxLimit);
    expect(window.__dorlToolbarOutbox![0].payload).toEqual({ seq: 5 });
  });
});

describe('window messages', () => {
  const message = (source: MessageEventSource | null, origin: string) =>
    new MessageEvent('message', { data: makeEnvelope('toolbar.token'), source, origin });

  it('takes own-window messages only from the own origin', () => {
    const bridge = track(createBridge(window, {}));
    const seen: string[] = [];
    bridge.onEvent((_envelope, via) => seen.push(via));
    window.dispatchEvent(message(window, 'https://evil.example'));
    window.dispatchEvent(message(null, ''));
    expect(seen).toEqual([]);
    window.dispatchEvent(message(window, window.origin));
    window.dispatchEvent(message(window, ''));
    expect(seen).toEqual(['postmessage', 'postmessage']);
  });

  it('takes a parent message only from a listed origin', () => {
    const parent = { postMessage: vi.fn() } as unknown as Window;
    const framed = Object.create(window, { parent: { value: parent } }) as Window;
    const listeners: ((event: MessageEvent) => void)[] = [];
    framed.addEventListener = ((_: string, l: (event: MessageEvent) => void) =>
      listeners.push(l)) as Window['addEventListener'];
    const bridge = track(createBridge(framed, { allowedOrigins: ['https://ok.example'] }));
    expect(bridge.transport).toBe('postmessage');
    const seen: string[] = [];
    bridge.onEvent((envelope) => seen.push(envelope.type));
    listeners.forEach((l) =>
      l(message(parent as unknown as MessageEventSource, 'https://other.example')),
    );
    expect(seen).toEqual([]);
    listeners.forEach((l) =>
      l(message(parent as unknown as MessageEventSource, 'https://ok.example')),
    );
    expect(seen).toEqual(['toolbar.token']);
  });

  it('posts to the WebView2 host object when there is one', () => {
    const webview = {
      postMessage: vi.fn(),
      addEventListener: vi.fn(),
      removeEventListener: vi.fn(),
    };
    window.chrome = { webview };
    try {
      const bridge = track(createBridge(window, {}));
      expect(bridge.transport).toBe('webview2');
      bridge.emit('toolbar.ready');
      expect(webview.postMessage).toHaveBeenCalledWith(
        expect.objectContaining({ type: 'toolbar.ready' }),
      );
    } finally {
      delete window.chrome;
    }
  });
});

describe('greeting', () => {
  beforeEach(() => vi.useFakeTimers());

  const readies = () =>
    (window.__dorlToolbarOutbox ?? []).filter((e) => e.type === 'toolbar.ready').length;

  it('sends ready three times without an init', () => {
    const bridge = track(createBridge(window, {}));
    greetHost(bridge, () => false);
    vi.advanceTimersByTime(10000);
    expect(readies()).toBe(3);
  });

  it('sends ready once when init arrives at 1.0 s', async () => {
    const shell = fakeShell();
    shell.allowListen();
    const bridge = track(createBridge(window, { frameworkApi: Promise.resolve(shell.api) }));
    await vi.waitFor(() => expect(bridge.listening).toBe(true));
    let initArrived = false;
    bridge.onEvent((envelope) => (initArrived ||= envelope.type === 'toolbar.init'));
    greetHost(bridge, () => initArrived);
    vi.advanceTimersByTime(1000);
    shell.hostEvent('toolbar.init', {});
    vi.advanceTimersByTime(10000);
    expect(shell.emitted()).toEqual(['toolbar.ready']);
    expect(
      (
        shell.invoked.find((i) => i.cmd === 'toolbar_emit')!.args as {
          envelope: { payload: unknown };
        }
      ).envelope.payload,
    ).toEqual({
      protoVersion: '0.1',
      capabilities: [
        'openExternal',
        'recognition.wxid',
        'collapse',
        'selfUpgrade',
        'perf.report',
        'media.read',
      ],
    });
  });
});
