// A world in which the purchase chat's work is paused at every request, timer and microphone, for
// the tables that switch customers, sessions or the view at each pause.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { afterEach, beforeEach, expect, vi } from 'vitest';
import { resetPregenCacheForTests } from '../../cards/pregen/pregenCache';
import { createFollowStore } from '../../follow/followStore';
import { resetFollowRuntimeForTests, setFollowRuntime } from '../../followups/followRuntime';
import type { HostRequestInit } from '../../host/fetch/hostFetch';
import type { ChatContext, ChatState } from '../session/chatState';
import { createPurchaseChatStore, type PurchaseChatStore } from '../session/purchaseChatStore';
import {
  aiText,
  base,
  demoContext,
  FakeRecorder,
  fakeBackend,
  flush,
  signIn,
  userText,
} from '../testkit';
import { purchaseChats, resetPurchaseChats } from './pageChats';
import { PurchaseAgentPanel } from './PurchaseAgentPanel';

// Limits that only catch hangs on a busy machine.
export const settleLimit = { timeout: 30_000 };
export const sidA = 'SA';
const sidB = 'SB';
export const draftSid = 'SD';
export const otherSid = 'S2';
const pregen = '/ai-api/v1/purchase/pregen';
const customerA = demoContext.customer;
const customerB = { wx_id: 'li', remark_name: '李哥' };
export const keysOf = (wxid: string) =>
  ['session', 'pregen.review', 'awaiting'].map((kind) => `dorl.purchase.${kind}.svc_${wxid}`);
export const cardState = {
  session_status: 'active',
  order_items: [{ product_id: 'p', product_name: '洗发水', quantity: 1 }],
};
const qrAddress = 'http://127.0.0.1/qr/DA.png';
const soon = () => new Date(Date.now() + 3_600_000).toISOString();
export const draftRow = (sessionId: string) => ({
  registry_id: 'RA',
  session_id: sessionId,
  customer_wx_id: 'cust',
  status: 'generated',
  signal_summary: '王姐要两瓶',
  expires_at: soon(),
});
// What only customer A's work puts on a screen.
export const textsOfA = [
  'A 的单',
  'A 的回复',
  '24 小时内已生成过草稿',
  '已定位客户「王姐」',
  '按订单号为你恢复了这张卡',
  '【系统预生成草稿】',
  '代购成单成功',
  '草稿单',
];

// Every request, microphone and short timer started while the pauses hold waits until let go.
function createPauses() {
  const waiting: (() => void)[] = [];
  let holding = false;
  return {
    waiting,
    hold(on: boolean) {
      holding = on;
    },
    gate<T>(run: () => T | Promise<T>, signal?: AbortSignal | null): Promise<T> {
      if (!holding) return Promise.resolve().then(run);
      return new Promise<T>((resolve, reject) =>
        waiting.push(() => {
          if (signal?.aborted) reject(new DOMException('aborted', 'AbortError'));
          else Promise.resolve().then(run).then(resolve, reject);
        }),
      );
    },
  };
}

export interface Flow {
  name: string;
  // Customer A has a stored session, restored when A is shown.
  aSession: boolean;
  stateA?: unknown;
  drafts?: unknown[];
  // The steps of the work; each runs only while A is still shown.
  steps: ((world: World) => unknown)[];
  // The button with which the operator would do the work again, when the screen offers it.
  again?: string;
}

export type World = Awaited<ReturnType<typeof createWorld>>;

// What becomes of a one-shot request held while its work's session was closed: the browser's
// fetch stops at the abort, while the shell's proxy cannot take a request back and answers it.
export type Transport = 'aborts' | 'answers anyway';

async function createWorld(flow: Flow, transport: Transport) {
  resetPregenCacheForTests();
  const pauses = createPauses();
  const notices: string[] = [];
  let switched = false;
  const stores = new Map<string, PurchaseChatStore>();
  const backend = fakeBackend({
    [`GET ${base}/models`]: () => ({ status: 500 }),
    [`GET ${base}/sessions/${sidA}/state`]: () => ({ json: flow.stateA ?? { session_status: 'active' } }),
    [`GET ${base}/sessions/${sidA}/messages`]: (call) => ({
      json: call.address.includes('since_seq') ? [aiText(5, 'A 的回复')] : [userText(1, 'A 的单')],
    }),
    [`GET ${base}/sessions/${sidB}/state`]: () => ({ json: { session_status: 'active' } }),
    [`GET ${base}/sessions/${sidB}/messages`]: () => ({ json: [userText(1, '李哥的单')] }),
    [`GET ${base}/sessions/${draftSid}/state`]: () => ({ json: { session_status: 'active' } }),
    [`GET ${base}/sessions/${draftSid}/messages`]: () => ({ json: [userText(1, '草稿单')] }),
    [`GET ${base}/sessions/${otherSid}/state`]: () => ({ json: { session_status: 'active' } }),
    [`GET ${base}/sessions/${otherSid}/messages`]: () => ({ json: [userText(1, '另一单')] }),
    [`POST ${base}/sessions`]: () => ({ json: { session_id: sidA, created: true } }),
    [`DELETE ${base}/sessions/${sidA}`]: () => ({ json: { ok: true } }),
    [`POST ${base}/sessions/${sidA}/setup`]: () => ({ json: { session_status: 'active' } }),
    [`POST ${base}/sessions/${sidA}/tools/submit_purchase_form`]: () => ({
      json: { success: true, data: { order_no: 'DA', order_type: 700, xcx_code: qrAddress } },
    }),
    [`GET ${qrAddress}`]: () => ({ json: {} }),
    [`POST ${base}/sessions/${sidA}/confirm_substep_advance`]: () => ({
      json: { pending_substeps: [], current_substep_index: 0, order_confirm_card: cardState },
    }),
    [`POST ${base}/sessions/${sidA}/tools/copy_order_as_replenish`]: () => ({
      json: { success: true },
    }),
    [`POST ${base}/sessions/${sidA}/prepay-screenshots`]: () => ({ json: { uploaded: ['a'] } }),
    [`POST ${base}/sessions/${sidA}/asr`]: () => ({ json: { text: '两瓶' } }),
    [`GET ${pregen}/drafts`]: () => ({ json: { enabled: true, drafts: flow.drafts ?? [] } }),
    [`POST ${pregen}/manual`]: () => ({
      json: { confirm_required: true, last_generated_at: '2026-01-02T03:04:05Z' },
    }),
    [`POST ${pregen}/drafts/RA/ignore`]: () => ({ json: { ok: true } }),
    // The agent moved on meanwhile: the choice is refused as stale.
    [`POST ${base}/sessions/${sidA}/repurchase_candidate_select`]: () => ({ status: 409 }),
  });
  const fetchImpl = (address: string, init: HostRequestInit = {}) =>
    pauses.gate(
      () => backend.fetchImpl(address, init),
      transport === 'aborts' ? init.signal : null,
    );
  const streamImpl = (address: string, init: HostRequestInit = {}) =>
    pauses.gate(() => backend.streamImpl(address, init), init.signal);
  vi.stubGlobal('fetch', fetchImpl);
  vi.stubGlobal('MediaRecorder', FakeRecorder);
  // A clipboard that takes pictures: copying an order's code fetches its image first.
  vi.stubGlobal('ClipboardItem', class {});
  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    value: { write: async () => {}, writeText: async () => {} },
  });
  const tracks: { stop: ReturnType<typeof vi.fn> }[] = [];
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: {
      getUserMedia: () =>
        pauses.gate(() => {
          const track = { stop: vi.fn() };
          tracks.push(track);
          return { getTracks: () => [track] };
        }),
    },
  });
  const notify = (_kind: string, text: string) => void notices.push(text);
  // A card that speaks through the component library itself counts as saying something too.
  for (const kind of ['success', 'error', 'warning', 'info'] as const)
    vi.spyOn(message, kind).mockImplementation(((text: unknown) => {
      notify(kind, String(text));
    }) as never);
  const timers = {
    // The history poll and the time-outs never come round in a test this short. A short wait
    // runs on the turn a settle lets run, not on the clock, which a busy machine makes late.
    setTimeout: (callback: () => void, ms: number) =>
      ms >= 4000 ? 0 : pauses.gate(() => undefined).then(() => setImmediate(callback)),
    clearTimeout: () => {},
  };
  const createStore = (context: ChatContext) => {
    const store = createPurchaseChatStore(
      {
        fetchImpl,
        streamImpl,
        backendRequest: () => pauses.gate(() => null),
        storage: sessionStorage,
        now: () => Date.now(),
        timers,
        notify,
        isHidden: () => document.visibilityState === 'hidden',
      },
      context,
    );
    stores.set(context.customerWxId, store);
    return store;
  };
  const follow = createFollowStore({ operatorKey: 'svc', storage: localStorage });
  follow.upsertFromSubmit({ orderNo: 'DA', kind: 'order', customerName: '王姐', customerWxId: 'cust' });
  setFollowRuntime({ store: follow });
  if (flow.aSession) sessionStorage.setItem(keysOf('cust')[0], sidA);
  sessionStorage.setItem(keysOf('li')[0], sidB);
  const panel = (customer: typeof customerA, erp: string, service = demoContext.service) => (
    <PurchaseAgentPanel
      service={service}
      customer={customer}
      erpCustomerId={erp}
      onOpenLink={vi.fn()}
      notify={notify}
      createStore={createStore}
    />
  );
  let view: ReturnType<typeof render> | null = null;
  const settle = () => act(() => flush());
  return {
    pauses,
    notices,
    tracks,
    streams: backend.streams,
    calls: backend.calls,
    routes: backend.routes,
    settle,
    switched: () => switched,
    // The chat store of customer A.
    store: () => stores.get('cust')!,
    showA: () => {
      view = render(panel(customerA, '42'));
    },
    showB: () => {
      switched = true;
      view!.rerender(panel(customerB, '43'));
    },
    // The operator looks at B's chat and comes back to A.
    showBThenA: () => {
      view!.rerender(panel(customerB, '43'));
      view!.rerender(panel(customerA, '42'));
    },
    // The sidebar collapsed, which takes the chat off the page, and expanded again.
    collapseAndExpand: () => {
      view!.rerender(<></>);
      view!.rerender(panel(customerA, '42'));
    },
    // The sidebar collapsed, left so while A's work goes on.
    collapse: () => {
      switched = true;
      view!.rerender(<></>);
    },
    // The chat window minimised: the shell hides the sidebar, and with it the page, while A's
    // work goes on.
    minimise: () => {
      switched = true;
      showPage('hidden');
    },
    // The page loaded anew on the same session storage (the web process died and the shell
    // reloaded the sidebar), showing A: the old page's memory, and every chat in it, is gone.
    reload: () => {
      view!.unmount();
      resetPurchaseChats();
      resetPregenCacheForTests();
      view = render(panel(customerA, '42'));
    },
    // B shown under another service account of the operator, then A under A's account again.
    accountChangedAndBack: () => {
      view!.rerender(panel(customerB, '43', { ...demoContext.service, wxId: 'svc2' }));
      view!.rerender(panel(customerA, '42'));
    },
    // The operator logs out, which takes the panel off the page and ends the login's chats, and
    // logs in again, A shown.
    logoutAndLogin: () => {
      view!.rerender(<></>);
      resetPurchaseChats();
      signIn();
      view!.rerender(panel(customerA, '42'));
    },
    // A shown again, after B was shown, the sidebar collapsed or the window minimised.
    showAAgain: () => {
      showPage('visible');
      view!.rerender(panel(customerA, '42'));
    },
    // The sidebar collapsed and expanded, and another session of A opened in the chat shown.
    collapseExpandAndOpenOther: () => {
      view!.rerender(<></>);
      view!.rerender(panel(customerA, '42'));
      act(() => void stores.get('cust')!.openPurchaseSession(otherSid, null));
    },
    // Another session of customer A, opened as the operator does from the drafts list.
    openOther: () => {
      switched = true;
      act(() => void stores.get('cust')!.openPurchaseSession(otherSid, null));
    },
    // The open session closed by its order, submitted from the card; its messages stay.
    close: async () => {
      switched = true;
      await act(() => stores.get('cust')!.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 }));
    },
    // The open session closed by its order, submitted from the card, and the operator starting
    // the next one, while nothing clears the chat in between.
    closeAndStart: async () => {
      switched = true;
      const store = stores.get('cust')!;
      backend.routes[`POST ${base}/sessions`] = () => ({
        json: { session_id: otherSid, created: false },
      });
      await act(() => store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 }));
      await act(() => store.startPurchaseSession());
    },
    // The open session closed by its order; the next one started asks for payment screenshots,
    // the operator picks one, and that session is closed by its order too.
    closeStartAskAndClose: async () => {
      switched = true;
      const store = stores.get('cust')!;
      backend.routes[`POST ${base}/sessions`] = () => ({
        json: { session_id: otherSid, created: false },
      });
      backend.routes[`POST ${base}/sessions/${otherSid}/tools/submit_purchase_form`] = () => ({
        json: { success: true, data: { order_no: 'D2', order_type: 700 } },
      });
      await act(() => store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 }));
      await act(() => store.startPurchaseSession());
      act(() => void store.sendPurchaseMessage('已转账'));
      await settle();
      const stream = backend.streams[backend.streams.length - 1];
      const uploadPath = `/sessions/${otherSid}/prepay-screenshots`;
      stream.send({ type: 'image_request_card', payload: { note: '', upload_path: uploadPath } });
      stream.send({ type: 'done' });
      stream.close();
      await settle();
      const picker = await screen.findByTestId('screenshot-picker', {}, settleLimit);
      fireEvent.change(picker, {
        target: { files: [new File(['x'], 'b.png', { type: 'image/png' })] },
      });
      await act(() => store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 }));
    },
    click: (name: string) =>
      fireEvent.click(screen.getByRole('button', { name })),
  };
}

export type Switch =
  | 'showB'
  | 'collapse'
  | 'minimise'
  | 'openOther'
  | 'close'
  | 'closeAndStart'
  | 'closeStartAskAndClose'
  | 'showBThenA'
  | 'collapseAndExpand'
  | 'collapseExpandAndOpenOther'
  | 'reload'
  | 'accountChangedAndBack'
  | 'logoutAndLogin';
const showsAAgain: Switch[] = [
  'showBThenA',
  'collapseAndExpand',
  'reload',
  'accountChangedAndBack',
  'logoutAndLogin',
];

// Runs the flow for A, switching at the given pause (never when null); answers how many pauses
// each step made and what the records hold at the switch. On a busy machine a step's requests may
// come late: a step waits for as many as it made in the run given as `expected`. `look` reads the
// screen at every pause, after the switch at the pause of the switch; a switch that shows A again
// then offers the flow's work again where the screen lets the operator.
export async function runFlow(
  flow: Flow,
  switchAt: number | null,
  expected: number[] = [],
  to: Switch = 'showB',
  transport: Transport = 'aborts',
  look: () => unknown = () => null,
) {
  const world = await createWorld(flow, transport);
  const [first, ...rest] = flow.name === 'restore' ? [world.showA, ...flow.steps] : flow.steps;
  if (flow.name !== 'restore') {
    world.showA();
    await waitFor(
      () => expect(screen.getAllByText(flow.aSession ? 'A 的单' : '开始代购').length).toBeGreaterThan(0),
      settleLimit,
    );
    await world.settle();
  }
  const recordsOfB = keysOf('li').map((key) => sessionStorage.getItem(key));
  let recordsOfA: (string | null)[] = [];
  let stateAtSwitch: ChatState | null = null;
  let noticesAtSwitch = -1;
  let pause = 0;
  const made: number[] = [];
  const looks: unknown[] = [];
  let switchDone = false;
  world.pauses.hold(true);
  for (const [index, step] of [first, ...rest].entries()) {
    if (world.switched()) break;
    let done = false;
    act(() => {
      void Promise.resolve(step(world))
        .catch(() => undefined)
        .then(() => (done = true));
    });
    made.push(0);
    const moves = () =>
      world.pauses.waiting.length > 0 ||
      (done && (made[index] >= (expected[index] ?? 0) || switchDone));
    for (;;) {
      await waitFor(() => expect(moves()).toBe(true), settleLimit);
      await world.settle();
      if (world.pauses.waiting.length === 0) break;
      if (pause === switchAt) {
        world.pauses.hold(false);
        switchDone = true;
        await world[to]();
        await world.settle();
        noticesAtSwitch = world.notices.length;
        recordsOfA = keysOf('cust').map((key) => sessionStorage.getItem(key));
        stateAtSwitch = world.store().getSnapshot();
      }
      looks.push(look());
      if (pause === switchAt && showsAAgain.includes(to) && flow.again) {
        const button = screen.queryByRole<HTMLButtonElement>('button', { name: flow.again });
        if (button && !button.disabled && !button.className.includes('loading')) {
          fireEvent.click(button);
          await world.settle();
        }
      }
      world.pauses.waiting.shift()!();
      pause += 1;
      made[index] += 1;
    }
  }
  world.pauses.hold(false);
  await world.settle();
  return {
    world,
    pauses: pause,
    made,
    looks,
    recordsOfB,
    recordsOfA,
    stateAtSwitch,
    noticesAtSwitch,
  };
}

export const open = (world: World) => world.store();

// The open turn brings one card and ends, its stream closed: only the card's own work keeps the
// chat at work.
const turnEndedWithCard = (type: string, payload: object) => async (w: World) => {
  await flush();
  const stream = w.streams[w.streams.length - 1];
  stream?.send({ type, payload });
  stream?.send({ type: 'done' });
  stream?.close();
};

export const flows: Flow[] = [
  { name: 'restore', aSession: true, steps: [] },
  { name: 'open', aSession: true, steps: [(w) => open(w).openPurchaseSession(sidA, null)] },
  { name: 'start', aSession: false, steps: [(w) => open(w).startPurchaseSession()] },
  {
    name: 'a turn',
    aSession: true,
    steps: [
      (w) => void open(w).sendPurchaseMessage('买两瓶'),
      async (w) => {
        await flush();
        const stream = w.streams[w.streams.length - 1];
        stream?.send({ type: 'text_chunk', content: 'A 的回复' });
        stream?.send({ type: 'done' });
      },
    ],
  },
  { name: 'the poll', aSession: true, steps: [(w) => open(w).pollOnce()] },
  {
    name: 'submit',
    aSession: true,
    stateA: cardState,
    steps: [(w) => open(w).submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 })],
  },
  {
    name: 'QR copy',
    aSession: true,
    stateA: cardState,
    steps: [
      (w) => open(w).submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 }),
      async () =>
        fireEvent.click(await screen.findByRole('button', { name: '打开核对码' }, settleLimit)),
    ],
  },
  {
    name: 'a confirmation step',
    aSession: true,
    stateA: cardState,
    steps: [(w) => open(w).advanceSubstep({ substepId: 'sf', substepKind: 'sf_flag' })],
  },
  {
    name: 'replenish',
    aSession: true,
    steps: [
      (w) => open(w).copyOrderAsReplenish({ orderNo: 'D0', orderId: '', targetOrderType: 700 }),
    ],
  },
  {
    name: 'setup save',
    aSession: true,
    steps: [(w) => open(w).changeSetup({ payType: 4 })],
  },
  {
    name: 'refresh and verify',
    aSession: true,
    stateA: cardState,
    steps: [
      (w) => open(w).refreshPurchaseState(sidA, false),
      (w) => open(w).verifyPurchaseState(sidA),
    ],
  },
  {
    name: 'screenshot upload',
    aSession: true,
    steps: [
      (w) =>
        open(w)
          .uploadScreenshots(`${base}/sessions/${sidA}/prepay-screenshots`, [
            new File(['x'], 'a.png', { type: 'image/png' }),
          ])
          .catch(() => 0),
    ],
  },
  {
    name: 'screenshots from the uploader',
    aSession: true,
    steps: [
      (w) => void open(w).sendPurchaseMessage('已转账'),
      turnEndedWithCard('image_request_card', {
        note: '请上传转账截图',
        upload_path: `/sessions/${sidA}/prepay-screenshots`,
      }),
      async () => {
        const picker = await screen.findByTestId('screenshot-picker', {}, settleLimit);
        fireEvent.change(picker, {
          target: { files: [new File(['x'], 'a.png', { type: 'image/png' })] },
        });
        fireEvent.click(screen.getByRole('button', { name: '上传（1张）' }));
      },
    ],
  },
  {
    name: 'voice',
    aSession: true,
    steps: [
      () => fireEvent.click(document.querySelector('.anticon-audio')!.closest('button')!),
      () => {
        const recorder = FakeRecorder.last;
        if (recorder?.state !== 'recording') return;
        recorder.ondataavailable!({ data: new Blob(['sound']) });
        fireEvent.click(document.querySelector('[class*="recording-icon"], .anticon-audio')!.closest('button')!);
      },
    ],
  },
  {
    name: 'candidate choice',
    aSession: true,
    steps: [
      (w) => void open(w).sendPurchaseMessage('老样子'),
      turnEndedWithCard('repurchase_candidate_card', {
        session_id: sidA,
        question: '按哪一单再来？',
        candidates: [{ candidate_id: 'c1', label: '上次那单' }],
      }),
      async () => fireEvent.click((await screen.findAllByRole('radio', {}, settleLimit))[0]),
    ],
  },
  {
    name: 'draft generate',
    aSession: false,
    steps: [(w) => w.click('从最近聊天生成')],
  },
  {
    name: 'draft ignore',
    aSession: true,
    drafts: [draftRow(sidA)],
    steps: [
      (w) => w.click('忽略该草稿'),
      async () => {
        fireEvent.click(await screen.findByRole('button', { name: '忽 略' }, settleLimit));
      },
    ],
  },
  {
    name: 'draft enter',
    aSession: true,
    drafts: [draftRow(draftSid)],
    steps: [(w) => w.click('进入核对')],
  },
  {
    name: 'locate',
    aSession: true,
    steps: [
      () =>
        setFollowRuntime({
          locate: { orderNo: 'DA', customerName: '王姐', customerWxId: 'cust', switched: true, ts: 1 },
        }),
    ],
  },
];

// The page hidden or shown again, as the webview tells it when the shell hides or shows the sidebar.
function showPage(visibility: DocumentVisibilityState) {
  if (document.visibilityState === visibility) return;
  Object.defineProperty(document, 'visibilityState', { configurable: true, value: visibility });
  act(() => void document.dispatchEvent(new Event('visibilitychange')));
}

// Each test starts signed in with empty storage, and leaves no globals, mocks or runtime behind.
export function useSwitchWorld() {
  beforeEach(() => {
    resetWorld();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    purchaseChats.clear();
    vi.unstubAllGlobals();
    Reflect.deleteProperty(navigator, 'mediaDevices');
    Reflect.deleteProperty(navigator, 'clipboard');
    Reflect.deleteProperty(document, 'visibilityState');
    vi.restoreAllMocks();
    resetFollowRuntimeForTests();
  });
}

export function resetWorld() {
  purchaseChats.clear();
  sessionStorage.clear();
  localStorage.clear();
  signIn();
  FakeRecorder.last = null;
  resetFollowRuntimeForTests();
}
