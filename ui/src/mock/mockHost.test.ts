import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBridge, type Bridge } from '../host/transport/bridge';
import { HostEventType, PageEventType, makeEnvelope } from '../host/transport/protocol';
import { createMockHost } from './mockHost';
import { startMockHost } from './startMockHost';
import { defaultMockOptions, readMockSwitches } from './switches';
import { mockTexts } from './texts';

const hostTypes = new Set<string>(Object.values(HostEventType));
const defaultCapabilities = ['openExternal', 'recognition.wxid', 'collapse', 'selfUpgrade'];
type Seen = [ms: number, type: string, payload: unknown];

// jsdom delivers window messages without naming their source; a browser names the posting window,
// and both the bridge and the mock rely on that.
function deliverWindowMessagesLikeABrowser() {
  vi.spyOn(window, 'postMessage').mockImplementation(((data: unknown) => {
    const copy = structuredClone(data);
    setTimeout(() => {
      const origin = window.location.origin;
      window.dispatchEvent(new MessageEvent('message', { data: copy, source: window, origin }));
    }, 0);
  }) as typeof window.postMessage);
}

// The page side: the real bridge with loopback, recording the host events it accepts with the time
// each was sent (a message posted while fake timers run arrives a tick later).
let bridge: Bridge;
let seen: Seen[] = [];
let since = 0;
const mark = () => {
  since = Date.now();
  seen = [];
};
const openPage = () => {
  bridge = createBridge(window, { loopback: true })!;
  bridge.onEvent((envelope) => {
    if (hostTypes.has(envelope.type)) {
      seen.push([envelope.ts - since, envelope.type, envelope.payload]);
    }
  });
  mark();
};
const startAt = (address: string) => {
  const mock = startMockHost(window, readMockSwitches(new URL(address, 'http://localhost/')));
  mark();
  return mock;
};
const pageSends = (type: string, payload: object) => {
  mark();
  bridge.emit(type, payload);
};
const ofType = (type: string) => seen.filter(([, seenType]) => seenType === type);

beforeEach(() => {
  vi.useFakeTimers();
  deliverWindowMessagesLikeABrowser();
  openPage();
});
afterEach(() => {
  window.__dorlToolbarMock?.stop();
  delete window.__dorlToolbarMock;
  bridge.dispose();
  delete window.__dorlToolbarOutbox;
  vi.restoreAllMocks();
  vi.useRealTimers();
  window.history.replaceState(null, '', '/');
});

describe('opening script', () => {
  const init = (extra: object = {}) => ({
    protoVersion: '0.1',
    hostVersion: '1.5.12',
    hostBootId: '',
    capabilities: defaultCapabilities,
    collapsed: false,
    side: 'right',
    ...extra,
  });
  const recognition = HostEventType.recognition;
  const upgradeState = HostEventType.upgradeState;

  it.each<[string, string, Seen[]]>([
    [
      'a session title only',
      '?mock=1&session=张三',
      [
        [300, HostEventType.init, init()],
        [800, recognition, { seq: 2, state: 'started' }],
        [1300, recognition, { seq: 2, state: 'succeeded', title: '张三', isGroup: false }],
      ],
    ],
    [
      'no started step, switches from the hash, search first',
      '?mock=1&mock_begin=0&session=李四#/x?session=王五&mock_wxid=wx1&mock_lookup=lk',
      [
        [300, HostEventType.init, init()],
        [
          800,
          recognition,
          {
            seq: 2,
            state: 'succeeded',
            title: '李四',
            isGroup: false,
            wxid: 'wx1',
            lookup: 'lk',
          },
        ],
      ],
    ],
    [
      'a group chat',
      '?toolbar_mock=true&group=1&session=群',
      [
        [300, HostEventType.init, init()],
        [800, recognition, { seq: 2, state: 'started' }],
        [1300, recognition, { seq: 2, state: 'succeeded', title: '群', isGroup: true }],
      ],
    ],
    [
      'a failed recognition',
      '?mock=1&fail=true&session=张三',
      [
        [300, HostEventType.init, init()],
        [800, recognition, { seq: 2, state: 'started' }],
        [1300, recognition, { seq: 2, state: 'failed', errorCode: 'RECOGNIZE_FAILED' }],
      ],
    ],
    [
      'a recheck and a second session',
      '?mock=1&session=甲&mock_recheck=1&mock_recheck_delay=2000&mock_switch=乙',
      [
        [300, HostEventType.init, init()],
        [800, recognition, { seq: 2, state: 'started' }],
        [1300, recognition, { seq: 2, state: 'succeeded', title: '甲', isGroup: false }],
        [2800, recognition, { seq: 3, state: 'started' }],
        [2800, recognition, { seq: 4, state: 'started' }],
        [3300, recognition, { seq: 3, state: 'succeeded', title: '甲', isGroup: false }],
        [3300, recognition, { seq: 4, state: 'succeeded', title: '乙', isGroup: false }],
      ],
    ],
    [
      'an expired login that names no previous generation',
      '?mock=1&mock_begin=false&mock_authexpired=1&mock_authexpired_delay=1000',
      [
        [300, HostEventType.init, init()],
        [1800, HostEventType.authState, { state: 'expired', token: expect.any(String) }],
      ],
    ],
    [
      'host details and an upgrade found at start',
      '?mock=1&mock_upgrade=available&mock_service_wxid=svc&mock_host_boot_id=b1' +
        '&mock_side=left&mock_collapsed=1&mock_host_version=2.0.0&mock_upgrade_latest=2.1.0',
      [
        [
          300,
          HostEventType.init,
          init({
            hostVersion: '2.0.0',
            hostBootId: 'b1',
            collapsed: true,
            side: 'left',
            serviceWxId: 'svc',
          }),
        ],
        [800, upgradeState, { state: 'available', current: '2.0.0', latest: '2.1.0' }],
        [800, recognition, { seq: 2, state: 'started' }],
      ],
    ],
    [
      'a legacy host',
      '?mock=1&mock_legacy=1&mock_upgrade=available&session=张三',
      [
        [300, HostEventType.init, { protoVersion: '0.1' }],
        [800, recognition, { seq: 2, state: 'started' }],
        [1300, recognition, { seq: 2, state: 'succeeded', title: '张三', isGroup: false }],
      ],
    ],
  ])('%s', (_name, address, expected) => {
    startAt(address);
    vi.advanceTimersByTime(60000);
    expect(seen).toEqual(expected);
  });
});

describe('collapse requests', () => {
  it.each([
    ['the default capabilities', '?mock=1', [{ collapsed: true }]],
    ['a list without collapse', '?mock=1&mock_capabilities=openExternal,%20selfUpgrade', []],
    ['a legacy host', '?mock=1&mock_legacy=1', []],
  ])('%s', (_name, address, answers) => {
    const mock = startAt(address)!;
    vi.advanceTimersByTime(1000);
    pageSends(PageEventType.setCollapsed, { collapsed: true });
    vi.advanceTimersByTime(1000);
    expect(ofType(HostEventType.collapsed).map(([, , payload]) => payload)).toEqual(answers);
    expect(mock.getCollapsed()).toBe(answers.length > 0);
  });

  it('ignores page events that another window posted', () => {
    startAt('?mock=1');
    mark();
    const data = makeEnvelope(PageEventType.setCollapsed, { collapsed: true });
    window.dispatchEvent(new MessageEvent('message', { data, source: null }));
    vi.advanceTimersByTime(1000);
    expect(ofType(HostEventType.collapsed)).toEqual([]);
  });
});

describe('upgrade', () => {
  const state = HostEventType.upgradeState;

  it.each([
    ['uptodate', { state: 'uptodate', current: '1.5.12', latest: '1.5.12' }],
    ['available', { state: 'available', current: '1.5.12', latest: '1.5.13' }],
    ['failed', { state: 'failed', current: '1.5.12', error: mockTexts.upgradeCheckFailed }],
    ['none', { state: 'uptodate', current: '1.5.12', latest: '1.5.12' }],
  ])('a check with mode %s', (mode, result) => {
    startAt(`?mock=1&mock_upgrade=${mode}`);
    vi.advanceTimersByTime(2000);
    pageSends(PageEventType.upgrade, { action: 'check' });
    vi.advanceTimersByTime(5000);
    expect(seen).toEqual([
      [0, state, { state: 'checking', current: '1.5.12' }],
      [500, state, result],
    ]);
  });

  const downloading = [20, 40, 60, 80, 100].map((progress, index): Seen => [
    250 * (index + 1),
    state,
    { state: 'downloading', current: '1.5.12', latest: '1.5.13', progress },
  ]);

  it('an install downloads, installs and comes back as the latest host', () => {
    const mock = startAt('?mock=1&mock_service_wxid=svc&mock_host_boot_id=b1')!;
    vi.advanceTimersByTime(2000);
    pageSends(PageEventType.upgrade, { action: 'install' });
    vi.advanceTimersByTime(1000);
    mock.broadcastCollapsed(true);
    vi.advanceTimersByTime(5000);
    expect(seen.filter(([, type]) => type !== HostEventType.collapsed)).toEqual([
      ...downloading,
      [1500, state, { state: 'installing', current: '1.5.12', latest: '1.5.13' }],
      [
        2000,
        HostEventType.init,
        {
          protoVersion: '0.1',
          hostVersion: '1.5.13',
          hostBootId: 'b1',
          capabilities: defaultCapabilities,
          collapsed: true,
          side: 'right',
        },
      ],
      [2000, state, { state: 'uptodate', current: '1.5.13', latest: '1.5.13' }],
    ]);
  });

  it('a failed install ends after the download', () => {
    startAt('?mock=1&mock_upgrade=available&mock_upgrade_installfail=1');
    vi.advanceTimersByTime(2000);
    pageSends(PageEventType.upgrade, { action: 'install' });
    vi.advanceTimersByTime(10000);
    expect(seen).toEqual([
      ...downloading,
      [
        1500,
        state,
        {
          state: 'failed',
          current: '1.5.12',
          latest: '1.5.13',
          error: mockTexts.upgradeInstallFailed,
        },
      ],
    ]);
  });

  it.each([
    ['a legacy host', '?mock=1&mock_legacy=1', { action: 'check' }],
    ['a list without selfUpgrade', '?mock=1&mock_capabilities=collapse', { action: 'install' }],
    ['an unknown action', '?mock=1', { action: 'rollback' }],
  ])('no answer for %s', (_name, address, payload) => {
    startAt(address);
    vi.advanceTimersByTime(2000);
    pageSends(PageEventType.upgrade, payload);
    vi.advanceTimersByTime(10000);
    expect(seen).toEqual([]);
  });
});

describe('draft requests', () => {
  const phase = (ms: number, name: string, detail: object): Seen => [
    ms,
    HostEventType.draftGenPhase,
    { reqId: 'r-1', phase: name, detail },
  ];
  const request = { reqId: 'r-1', customerWxId: 'wx-c' };

  it.each<[string, object, Seen[]]>([
    [
      'mock_draftgen=cooldown',
      request,
      [phase(250, 'precheck', { readMs: 11 }), phase(500, 'failed', { errorCode: 'cooldown' })],
    ],
    [
      'mock_draftgen=immediate&mock_draftgen_session=s1&mock_draftgen_registry=g1',
      request,
      [phase(0, 'ready', { sessionId: 's1', registryId: 'g1' })],
    ],
    [
      'mock_draftgen=fallback&mock_draftgen_delay=101',
      request,
      [
        phase(50, 'precheck', { readMs: 12 }),
        phase(100, 'reading', { readMs: 21 }),
        phase(150, 'fallback', { fallbackUsed: true, errorCode: 'no_keys' }),
        phase(200, 'ready', { sessionId: '', registryId: '' }),
      ],
    ],
    [
      'mock_draftgen=failed',
      request,
      [
        phase(250, 'precheck', { readMs: 9 }),
        phase(500, 'reading', { readMs: 18 }),
        phase(750, 'generating', {}),
        phase(1000, 'failed', { errorCode: 'task_error' }),
      ],
    ],
    [
      'mock_draftgen=generating&mock_draftgen_delay=1',
      request,
      [
        phase(1, 'precheck', { readMs: 10 }),
        phase(2, 'reading', { readMs: 19 }),
        phase(3, 'generating', {}),
        phase(4, 'ready', { sessionId: '', registryId: '' }),
      ],
    ],
    ['mock_draftgen=generating', { customerWxId: 'wx-c' }, []],
    ['mock_capabilities=draftgen.local', request, []],
    ['mock_draftgen=done', request, []],
    ['mock_legacy=1&mock_draftgen=ready', request, []],
  ])('%s', (switches, payload, expected) => {
    startAt(`?mock=1&${switches}`);
    vi.advanceTimersByTime(2000);
    pageSends(PageEventType.draftGenRequest, payload);
    vi.advanceTimersByTime(10000);
    expect(seen).toEqual(expected);
  });
});

describe('console controls', () => {
  it('recognize plays started and succeeded under one new sequence number', () => {
    startAt('?mock=1&session=张三');
    vi.advanceTimersByTime(2000);
    mark();
    window.__dorlToolbarMock!.recognize('王五', { wxid: 'wx5' });
    vi.advanceTimersByTime(1000);
    expect(seen).toEqual([
      [0, HostEventType.recognition, { wxid: 'wx5', seq: 3, state: 'started' }],
      [
        500,
        HostEventType.recognition,
        { wxid: 'wx5', seq: 3, state: 'succeeded', title: '王五', isGroup: false },
      ],
    ]);
  });

  it('broadcastSide posts only a valid side', () => {
    const mock = startAt('?mock=1')!;
    vi.advanceTimersByTime(2000);
    mark();
    expect(mock.broadcastSide('up')).toBe('');
    expect(mock.broadcastSide('left')).toBe('left');
    vi.advanceTimersByTime(10);
    expect(seen).toEqual([[0, HostEventType.side, { side: 'left' }]]);
  });
});

describe('lifecycle', () => {
  it('stop clears pending events and stops answering', () => {
    const mock = startAt('?mock=1&session=张三&mock_draftgen=failed&mock_authexpired=1')!;
    vi.advanceTimersByTime(1000);
    pageSends(PageEventType.draftGenRequest, { reqId: 'r-1' });
    vi.advanceTimersByTime(100);
    mock.stop();
    mark();
    bridge.emit(PageEventType.setCollapsed, { collapsed: true });
    bridge.emit(PageEventType.upgrade, { action: 'check' });
    vi.advanceTimersByTime(60000);
    expect(seen).toEqual([]);
  });

  it('starting a mock stops the one already on the window', () => {
    const first = startAt('?mock=1&session=张三')!;
    const second = createMockHost(window, { ...defaultMockOptions, session: '李四' });
    second.start();
    expect(window.__dorlToolbarMock).toBe(second);
    vi.advanceTimersByTime(2000);
    pageSends(PageEventType.setCollapsed, { collapsed: true });
    vi.advanceTimersByTime(10);
    expect(ofType(HostEventType.collapsed)).toHaveLength(1);
    expect(first.getCollapsed()).toBe(false);
  });

  it('starts from the page address only when switched on', () => {
    expect(startMockHost(window)).toBeUndefined();
    expect(window.__dorlToolbarMock).toBeUndefined();
    window.history.replaceState(null, '', '/index.html#/?toolbar_mock=1&session=张三');
    const mock = startMockHost(window);
    expect(window.__dorlToolbarMock).toBe(mock);
    vi.advanceTimersByTime(2000);
    expect(ofType(HostEventType.recognition).at(-1)).toEqual([
      1300,
      HostEventType.recognition,
      expect.objectContaining({ title: '张三' }),
    ]);
  });
});
