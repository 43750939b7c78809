// Show the customer again at every pause: each piece of customer A's work is run, and at each of
// its held requests the operator looks at B's chat and comes back to A, or collapses and expands
// the sidebar. A's screen must then be A's work as it would be had the operator stayed: the same
// lock on the work still out, the same result when it answers, the same messages, and no request
// of it sent twice.
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { deferred } from '../../test/deferred';
import { cardTexts } from '../../cards/confirmation/cardTexts';
import { setFollowRuntime } from '../../followups/followRuntime';
import { base, flush } from '../testkit';
import type { ChatState } from '../session/chatState';
import {
  cardState,
  draftRow,
  flows,
  keysOf,
  open,
  otherSid,
  resetWorld,
  runFlow,
  sidA,
  settleLimit,
  useSwitchWorld,
  type Flow,
  type Switch,
  type World,
} from './switchWorld';

useSwitchWorld();

const flow = (name: string, again?: string): Flow => ({
  ...flows.find((candidate) => candidate.name === name)!,
  ...(again ? { again } : {}),
});

const lastStream = (world: World) => world.streams[world.streams.length - 1];

// An exchange card as the backend reads it: 38.00 to take, the remark "换色号".
const exchangeState = {
  session_status: 'active',
  address_id: 7,
  remarks: '换色号',
  temp_change_consume_list: [
    { name: '暂存单 A', products: [{ product_name: '旧口红', count: 1, productPrice: 5000 }] },
  ],
  preview_result: {
    orderChildList: [
      {
        productCategoryName: '面膜',
        totalMoney: 8800,
        productList: [{ productId: 'p1', productName: '补水面膜', count: 2, productPrice: 4400 }],
      },
    ],
    tempChangeAuditPrediction: { settlement_fen: 3800, before_money_fen: 5000, after_money_fen: 8800 },
  },
};
const submitPath = `POST ${base}/sessions/${sidA}/tools/submit_purchase_form`;
const markPath = '/follow/mark';

// What the operator typed or chose and what the backend refused, each followed by a read of the
// session, at which the operator looks away, and by the work that uses it.
const operatorsOwn: Flow[] = [
  {
    name: 'the card’s edited amount and remark',
    aSession: true,
    stateA: exchangeState,
    steps: [
      async () => {
        const amount = await screen.findByRole('spinbutton', { name: '应收金额' }, settleLimit);
        fireEvent.change(amount, { target: { value: '20' } });
        fireEvent.change(screen.getByRole('textbox', { name: '客服备注' }), {
          target: { value: '换成 02 号色' },
        });
      },
      (w) => open(w).pollOnce(),
      (w) => w.click('提交订单'),
    ],
  },
  {
    name: 'the replenish source',
    aSession: true,
    steps: [
      (w) => {
        setFollowRuntime({
          mark: async (params) =>
            (await fetch(markPath, { method: 'POST', body: JSON.stringify(params) })).ok,
        });
        return open(w).copyOrderAsReplenish({ orderNo: 'D0', orderId: '', targetOrderType: 700 });
      },
      (w) => open(w).pollOnce(),
      (w) => {
        w.routes[submitPath] = () => ({
          json: { success: true, data: { order_no: 'DB', replenish_source_order_no: 'D0' } },
        });
        return open(w).submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
      },
    ],
  },
  {
    name: 'a message the backend refused',
    aSession: true,
    steps: [
      (w) => void open(w).sendPurchaseMessage('再来两瓶'),
      async (w) => {
        await flush();
        lastStream(w).fail(Object.assign(new Error('refused'), { status: 500 }));
      },
      (w) => open(w).pollOnce(),
      // What the chat shows then, read again.
      (w) => open(w).pollOnce(),
    ],
  },
];

const tableFlows: Flow[] = [
  ...operatorsOwn,
  flow('start', '开始代购'),
  flow('restore'),
  flow('a turn'),
  {
    name: 'the agent’s own submission',
    aSession: true,
    stateA: cardState,
    steps: [
      (w) => void open(w).sendPurchaseMessage('就这样下单'),
      async (w) => {
        const stream = lastStream(w);
        stream?.send({ type: 'tool_start', tool_name: 'submit_purchase_form' });
        stream?.send({
          type: 'tool_result',
          tool_name: 'submit_purchase_form',
          success: true,
          detail: { order_no: 'DA' },
        });
        stream?.send({ type: 'text_chunk', content: '已为您下单' });
        stream?.send({ type: 'done' });
      },
    ],
  },
  flow('submit', '提交订单'),
  {
    name: 'a submission the agent is asked to fix',
    aSession: true,
    stateA: cardState,
    steps: [
      (w) => {
        w.routes[`POST ${base}/sessions/${sidA}/tools/submit_purchase_form`] = () => ({
          json: { success: false, erp_msg: '地址缺门牌', recovery_hint: '向客服确认门牌号' },
        });
        return open(w).submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
      },
      async (w) => {
        await flush();
        lastStream(w)?.send({ type: 'text_chunk', content: '请问门牌号？' });
        lastStream(w)?.send({ type: 'done' });
      },
    ],
    again: '提交订单',
  },
  flow('a confirmation step'),
  flow('candidate choice'),
  {
    name: 'payment screenshots sent from the uploader',
    aSession: true,
    steps: [
      (w) => void open(w).sendPurchaseMessage('已转账'),
      async (w) => {
        await flush();
        const stream = lastStream(w);
        stream?.send({
          type: 'image_request_card',
          payload: { note: '请上传转账截图', upload_path: `/sessions/${sidA}/prepay-screenshots` },
        });
        stream?.send({ type: 'done' });
      },
      async (w) => {
        const picker = await screen.findByTestId('screenshot-picker', {}, settleLimit);
        fireEvent.change(picker, {
          target: { files: [new File(['x'], 'a.png', { type: 'image/png' })] },
        });
        w.click('上传（1张）');
      },
    ],
    again: '上传（1张）',
  },
  {
    name: 'a confirmation step chosen on the card',
    aSession: true,
    stateA: {
      ...cardState,
      pending_substeps: [
        { substep_id: 'sf', kind: 'sf_flag', options: [{ label: '是', value: true }] },
      ],
    },
    steps: [(w) => w.click('是')],
    again: '是',
  },
  flow('replenish'),
  {
    name: 'replenish from the order’s success card',
    aSession: true,
    stateA: cardState,
    steps: [
      (w) => {
        // The session the replenishment starts comes back as one already made, with no setup to
        // save whose answer could overtake the card's state read.
        w.routes[`POST ${base}/sessions`] = () => ({ json: { session_id: sidA, created: false } });
        return open(w).submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
      },
      async () =>
        fireEvent.click(await screen.findByRole('button', { name: '补赠送' }, settleLimit)),
    ],
    // The other replenish waits while one runs.
    again: '补自费',
  },
  { name: 'end', aSession: true, steps: [(w) => open(w).endPurchaseSession()] },
  flow('setup save'),
  flow('draft enter', '进入核对'),
];

// What the operator sees: every text (the drafts' minutes left and the steps' times run on the
// real clock), and which buttons can be pressed.
const clockFree = (text: string | null | undefined) =>
  text?.replace(/剩 \d+ 分钟/g, '剩 … 分钟').replace(/\d+\.\ds/g, '…s');
const look = () => ({
  text: clockFree(document.body.textContent),
  buttons: screen
    .queryAllByRole<HTMLButtonElement>('button')
    .map(
      (button) =>
        `${clockFree(button.textContent)}:${button.disabled}:${button.className.includes('loading')}`,
    ),
});

// What the orders and marks sent said.
const ordersAndMarks = (world: World) =>
  world.calls
    .filter((call) => `${call.method} ${call.path}` === submitPath || call.path === markPath)
    .map((call) => call.body);

// With what the composer holds.
const lookWithInput = () => ({
  ...look(),
  input: screen.queryByRole<HTMLTextAreaElement>('textbox')?.value,
});

// The requests that make or change something, each with how often it reached the backend.
const sent = (world: World) => {
  const counts = new Map<string, number>();
  for (const call of world.calls)
    if (call.method !== 'GET') {
      const key = `${call.method} ${call.path.replace(base, '')}`;
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
  return Object.fromEntries([...counts].sort());
};

const switches: [string, Switch][] = [
  ['B shown and then A', 'showBThenA'],
  ['the sidebar collapsed and expanded', 'collapseAndExpand'],
];

describe.each(switches)('A shown again at every pause (%s)', { timeout: 600_000 }, (how, to) => {
  it.each(tableFlows.map((each) => [each.name, each] as const))('%s', async (_name, each) => {
    const reference = await runFlow(each, null, [], 'showB', 'aborts', look);
    const finalLook = look();
    const referenceSent = sent(reference.world);
    cleanup();
    expect(reference.pauses).toBeGreaterThan(0);
    expect(Object.values(referenceSent).every((count) => count === 1)).toBe(true);
    for (let switchAt = 0; switchAt < reference.pauses; switchAt += 1) {
      resetWorld();
      const run = await runFlow(each, switchAt, reference.made, to, 'answers anyway', look);
      const at = `${each.name}, ${how} at pause ${switchAt}`;
      expect(run.looks[switchAt], `${at}: while held`).toEqual(reference.looks[switchAt]);
      expect(look(), `${at}: once answered`).toEqual(finalLook);
      expect(run.world.notices, at).toEqual(reference.world.notices);
      expect(sent(run.world), at).toEqual(referenceSent);
      expect(ordersAndMarks(run.world), at).toEqual(ordersAndMarks(reference.world));
      expect(run.world.store().getSnapshot().sessionId, at).toBe(
        reference.world.store().getSnapshot().sessionId ?? null,
      );
      cleanup();
    }
  });
});

// The same with nothing of A's work out as the operator looks away, in place of the read.
describe.each(switches)('A shown again with nothing out (%s)', { timeout: 120_000 }, (_how, to) => {
  const lookingAway = (each: Flow, away: (world: World) => unknown): Flow => {
    const steps = [...each.steps];
    steps[steps.length - 2] = away;
    return { ...each, steps };
  };
  it.each(operatorsOwn.map((each) => [each.name, each] as const))('keeps %s', async (_name, each) => {
    const reference = await runFlow(lookingAway(each, () => undefined), null);
    const finalLook = lookWithInput();
    const said = ordersAndMarks(reference.world);
    cleanup();
    resetWorld();
    // Out of the step's act, each view change commits on its own, as the operator's clicks do.
    const away = async (w: World) => {
      await flush();
      w[to]();
    };
    const run = await runFlow(lookingAway(each, away), null, reference.made);
    expect(lookWithInput()).toEqual(finalLook);
    expect(ordersAndMarks(run.world)).toEqual(said);
  });
});

// The page's memory lost while A's session is open: the page loaded anew on the same session
// storage, another account shown and A's again, or a logout and login. The page's chats go with
// its memory (another account, or the login's end, ends them), and A's chat is made anew from its
// stored session; what the operator typed, chose or was refused is kept with that session, so A's
// screen and what goes on are as if the operator had stayed. Nothing is sent twice.
const memoryLost: [string, Switch][] = [
  ['the page reloaded', 'reload'],
  ['another account shown and A’s again', 'accountChangedAndBack'],
  ['a logout and login', 'logoutAndLogin'],
];
// Each with the orders and marks it sends, and what A's screen shows of it (as it did before).
const restored: [Flow, unknown[], string[]][] = [
  [
    operatorsOwn[0],
    [{ confirmed_total_money_fen: 2000, confirmed_remarks: '换成 02 号色' }],
    [],
  ],
  [
    operatorsOwn[1],
    [{ confirmed_total_money_fen: 1200 }, { action: 'add', bizKey: 'D0', markType: 5 }],
    [],
  ],
  [operatorsOwn[2], [], ['再来两瓶']],
];

describe.each(memoryLost)('A shown again after %s', { timeout: 600_000 }, (how, to) => {
  it.each(restored.map(([each, said, shows]) => [each.name, each, said, shows] as const))(
    '%s',
    async (_name, each, said, shows) => {
      const reference = await runFlow(each, null, [], 'showB', 'aborts', look);
      const referenceSent = sent(reference.world);
      for (const text of shows) expect(screen.getAllByText(text).length).toBeGreaterThan(0);
      cleanup();
      // Where the operator looks away: the read of the session that follows what was done.
      const switchAt = reference.pauses - reference.made[reference.made.length - 1] - 1;
      resetWorld();
      const run = await runFlow(each, switchAt, reference.made, to, 'answers anyway', look);
      const at = `${each.name}, ${how}`;
      expect(screen.getAllByText('A 的单').length, at).toBeGreaterThan(0);
      for (const text of shows) expect(screen.getAllByText(text).length, at).toBeGreaterThan(0);
      expect(sent(run.world), at).toEqual(referenceSent);
      expect(ordersAndMarks(run.world), at).toMatchObject(said);
      cleanup();
    },
  );
});


// A session whose draft is ready reads its state for the review: shown again, or its draft made
// ready by a repurchase choice, while a turn streams, that read may not hold the turn's order yet
// and must not take the turn's card down.
describe('a review read while a turn streams', { timeout: 120_000 }, () => {
  const turnCard = { ...cardState, order_items: [{ product_id: 'p', quantity: 2 }] };
  const drafts = 'GET /ai-api/v1/purchase/pregen/drafts';
  const seenIn = (flow: Flow, switchAt: number | null, to: Switch = 'showB') => {
    let seen: ChatState | null = null;
    const record = (w: World) => void (seen = open(w).getSnapshot());
    return runFlow({ ...flow, steps: [...flow.steps, record] }, switchAt, [], to).then(() => seen);
  };
  it.each(switches)('keeps the card the turn brought: %s', async (_how, to) => {
    const seen = await seenIn(
      {
        name: 'a turn under review',
        aSession: true,
        drafts: [draftRow(sidA)],
        steps: [
          (w) => void open(w).sendPurchaseMessage('改成两瓶'),
          // The agent's preview reads the state after its card: held there, the switch comes.
          async (w) => {
            await flush();
            lastStream(w).send({ type: 'order_confirm_card', payload: turnCard });
            lastStream(w).send({ type: 'tool_result', tool_name: 'preview_purchase_form' });
          },
        ],
      },
      1,
      to,
    );
    expect(seen).toMatchObject({ streaming: true, card: { order_items: turnCard.order_items } });
  });

  it('keeps the card the turn brought: a draft made ready by a choice', async () => {
    const ready = deferred<{ json: unknown }>();
    const seen = await seenIn(
      {
        name: 'a choice answered in the next turn',
        aSession: true,
        steps: [
          (w) => void open(w).sendPurchaseMessage('老样子'),
          async (w) => {
            await flush();
            lastStream(w).send({
              type: 'repurchase_candidate_card',
              payload: {
                session_id: sidA,
                candidates: [{ candidate_id: 'c1', label: '上次那单' }],
              },
            });
            lastStream(w).send({ type: 'done' });
            lastStream(w).close();
          },
          async (w) => {
            const select = `POST ${base}/sessions/${sidA}/repurchase_candidate_select`;
            w.routes[select] = () => ({ json: {} });
            w.routes[drafts] = () => ready.promise;
            fireEvent.click((await screen.findAllByRole('radio', {}, settleLimit))[0]);
          },
          (w) => void open(w).sendPurchaseMessage('改成两瓶'),
          async (w) => {
            await flush();
            lastStream(w).send({ type: 'order_confirm_card', payload: turnCard });
            await flush();
            ready.resolve({ json: { enabled: true, drafts: [draftRow(sidA)] } });
          },
        ],
      },
      null,
    );
    expect(seen).toMatchObject({ streaming: true, card: { order_items: turnCard.order_items } });
  });
});

// Work answered while another customer is shown (at each pause of its last step): back on A, its
// screen is as if the operator had stayed, and nothing was sent twice.
const answeredAway = [
  'a turn',
  'candidate choice',
  'screenshots from the uploader',
  'submit',
  'a confirmation step',
  'replenish',
  'setup save',
  'screenshot upload',
  'draft generate',
  'draft ignore',
  'locate',
].map((name) => flow(name));
answeredAway.push({
  name: 'locate of the order whose card the chat shows',
  aSession: true,
  stateA: cardState,
  steps: [flow('submit').steps[0], flow('locate').steps[0]],
});

// How the operator was away while the work was answered, and how A comes back. What lands while
// the window is minimised is as unseen as what lands while B is shown, should B be shown before
// the window is restored.
const answeredWhile: [string, Switch, (world: World) => Promise<void>][] = [
  [
    'B was shown',
    'showB',
    async (world) => {
      world.showBThenA();
      await world.settle();
    },
  ],
  [
    'the window was minimised, B shown before it was restored',
    'minimise',
    async (world) => {
      act(() => world.showB());
      await world.settle();
      act(() => world.showAAgain());
      await world.settle();
    },
  ],
];

describe.each(answeredWhile)(
  'A shown again after its work was answered while %s',
  { timeout: 600_000 },
  (how, to, comeBack) => {
    it.each(answeredAway.map((each) => [each.name, each] as const))('%s', async (_name, each) => {
      const reference = await runFlow(each, null, [], 'showB', 'answers anyway', look);
      const finalLook = look();
      const referenceSent = sent(reference.world);
      cleanup();
      const lastStep = reference.pauses - reference.made[reference.made.length - 1];
      for (let switchAt = lastStep; switchAt < reference.pauses; switchAt += 1) {
        resetWorld();
        const run = await runFlow(each, switchAt, reference.made, to, 'answers anyway');
        await comeBack(run.world);
        const at = `${each.name}, ${how} at pause ${switchAt}`;
        expect(look(), at).toEqual(finalLook);
        expect(sent(run.world), at).toEqual(referenceSent);
        cleanup();
      }
    });
  },
);

// The operator goes on to another customer, or collapses the sidebar, while the pictures are on
// their way, and the upload is refused.
const [askedToPay, screenshotsAsked, pictureSent] = flow('screenshots from the uploader').steps;
const uploadRefused: Flow = {
  name: 'pictures refused',
  aSession: true,
  steps: [
    (w) => {
      w.routes[`POST ${base}/sessions/${sidA}/prepay-screenshots`] = () => ({ status: 500 });
      return askedToPay(w);
    },
    screenshotsAsked,
    pictureSent,
  ],
};
const submitAnswered = (name: string, answer: { status?: number; json?: unknown }): Flow => ({
  ...flow('submit'),
  name,
  steps: [
    (w) => {
      w.routes[`POST ${base}/sessions/${sidA}/tools/submit_purchase_form`] = () => answer;
      return open(w).submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    },
  ],
});
// Work whose answer tells the operator something.
const toldOnAnswer: Flow[] = [
  flow('submit'),
  submitAnswered('an order answered as conflicting', { status: 409, json: { detail: '订单已变更' } }),
  submitAnswered('an order refused without a hint', { json: { success: false, erp_msg: '库存不足' } }),
  uploadRefused,
  {
    ...flow('a confirmation step'),
    name: 'a confirmation step refused',
    steps: [
      (w) => {
        w.routes[`POST ${base}/sessions/${sidA}/confirm_substep_advance`] = () => ({ status: 500 });
        return flow('a confirmation step').steps[0](w);
      },
    ],
  },
  flow('replenish'),
  flow('candidate choice'),
  flow('draft ignore'),
];
const away: [string, Switch][] = [
  ['B shown', 'showB'],
  ['the sidebar collapsed', 'collapse'],
  ['the window minimised', 'minimise'],
];

// Work answered while A is not shown (at each pause of its last step): its notices are not on B's
// screen nor raised into a collapsed sidebar, and show once, in their order, when A is back.
describe.each(away)('notices of A’s work answered while %s', { timeout: 600_000 }, (how, to) => {
  it.each(toldOnAnswer.map((each) => [each.name, each] as const))('%s', async (_name, each) => {
    const reference = await runFlow(each, null, [], 'showB', 'answers anyway');
    const told = reference.world.notices;
    cleanup();
    expect(told.length).toBeGreaterThan(0);
    const lastStep = reference.pauses - reference.made[reference.made.length - 1];
    for (let switchAt = lastStep; switchAt < reference.pauses; switchAt += 1) {
      resetWorld();
      const run = await runFlow(each, switchAt, reference.made, to, 'answers anyway');
      const at = `${each.name}, ${how} at pause ${switchAt}`;
      expect(run.world.notices.slice(run.noticesAtSwitch), `${at}: while away`).toEqual([]);
      act(() => run.world.showAAgain());
      await run.world.settle();
      expect(run.world.notices, at).toEqual(told);
      cleanup();
    }
  });
});

describe('a late end', { timeout: 600_000 }, () => {
  it('leaves the session opened after a collapse and expand open, with its records', async () => {
    const end = tableFlows.find((each) => each.name === 'end')!;
    const reference = await runFlow(end, null);
    cleanup();
    for (let switchAt = 0; switchAt < reference.pauses; switchAt += 1) {
      resetWorld();
      const run = await runFlow(end, switchAt, reference.made, 'collapseExpandAndOpenOther');
      const at = `end, another session opened at pause ${switchAt}`;
      expect(run.world.store().getSnapshot().sessionId, at).toBe(otherSid);
      expect(sessionStorage.getItem(keysOf('cust')[0]), at).toBe(otherSid);
      expect(screen.getByText('另一单'), at).toBeTruthy();
      cleanup();
    }
  });
});

// The operator goes on to another customer while the pictures are on their way, and comes back
// later: the upload's outcome, landed meanwhile, waits for the operator in A's chat.
// Each with how often the agent is told to go on.
const uploadsLandingUnseen: [Flow, number][] = [
  [{ ...uploadRefused, name: 'refused: the picture stays to be sent again' }, 0],
  [
    {
      name: 'taken while a reply is awaited: the agent is told once the reply came',
      aSession: true,
      steps: [
        askedToPay,
        screenshotsAsked,
        (w) => void open(w).sendPurchaseMessage('还在吗'),
        async (w) => {
          await flush();
          lastStream(w)?.fail(new Error('reset'));
        },
        pictureSent,
      ],
    },
    1,
  ],
];
const toldToGoOn = (world: World) =>
  world.calls.filter(
    (call) =>
      call.path.endsWith('/chat') &&
      (call.body as { message?: string }).message === '转账截图已上传 1 张，请继续',
  ).length;

describe('an upload landing while another customer is shown', { timeout: 600_000 }, () => {
  it.each(uploadsLandingUnseen.map(([each, told]) => [each.name, each, told] as const))(
    '%s',
    async (_name, each, told) => {
      const reference = await runFlow(each, null);
      const finalLook = look();
      await act(() => reference.world.store().pollOnce());
      expect(toldToGoOn(reference.world)).toBe(told);
      cleanup();
      for (let switchAt = 0; switchAt < reference.pauses; switchAt += 1) {
        resetWorld();
        const run = await runFlow(each, switchAt, reference.made, 'showB', 'answers anyway');
        if (!run.world.calls.some((call) => call.path.endsWith('/prepay-screenshots'))) continue;
        const at = `${each.name}, B shown at pause ${switchAt}`;
        cleanup();
        run.world.showA();
        await run.world.settle();
        expect(look(), at).toEqual(finalLook);
        await act(() => run.world.store().pollOnce());
        expect(toldToGoOn(run.world), at).toBe(told);
        cleanup();
      }
    },
  );
});


// A refused order whose word to the agent waits behind a reply still awaited: shown again, the
// chat still holds that word and the mark on the card, and tells the agent once, when the reply
// has come.
describe('a refused order shown again while its word to the agent waits', { timeout: 120_000 }, () => {
  const refused: Flow = {
    name: 'a refusal relayed behind an awaited reply',
    aSession: true,
    stateA: cardState,
    steps: [
      (w) => void open(w).sendPurchaseMessage('还在吗'),
      async (w) => {
        await flush();
        lastStream(w)?.fail(new Error('reset'));
      },
      (w) => {
        w.routes[`POST ${base}/sessions/${sidA}/tools/submit_purchase_form`] = () => ({
          json: { success: false, erp_msg: '地址缺门牌', recovery_hint: '向客服确认门牌号' },
        });
        return open(w).submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
      },
    ],
  };
  const relays = (world: World) =>
    world.calls.filter((call) => (call.body as { source?: string })?.source === 'system_relay');
  it.each(switches)('%s', async (_how, to) => {
    const { world } = await runFlow(refused, null);
    expect(open(world).getSnapshot()).toMatchObject({ awaiting: true, card: { aiFixing: true } });
    if (to === 'showBThenA') {
      act(() => world.showB());
      await world.settle();
    }
    world[to]();
    await world.settle();
    expect(screen.getByText(cardTexts.aiFixing)).toBeTruthy();
    expect(relays(world)).toEqual([]);

    await act(() => open(world).pollOnce());
    await world.settle();
    expect(relays(world)).toHaveLength(1);
  });
});

// What only the chat's own screen holds, as its stored session cannot bring it back, is there when
// the operator looks at B and comes back to A with nothing of A's work out, as it would be had the
// operator stayed. `away`: the flow's last step is answered while B is shown, and A is shown once
// in between.
const select = `POST ${base}/sessions/${sidA}/repurchase_candidate_select`;
const candidate = flow('candidate choice');
const onScreenOnly: [Flow, boolean][] = [
  [
    {
      name: 'a picture picked in the uploader',
      aSession: true,
      steps: [
        askedToPay,
        screenshotsAsked,
        async () => {
          const picker = await screen.findByTestId('screenshot-picker', {}, settleLimit);
          fireEvent.change(picker, {
            target: { files: [new File(['x'], 'a.png', { type: 'image/png' })] },
          });
        },
      ],
    },
    false,
  ],
  [
    {
      ...candidate,
      name: 'a candidate choice accepted while away',
      steps: [
        (w) => {
          w.routes[select] = () => ({ json: {} });
          return candidate.steps[0](w);
        },
        ...candidate.steps.slice(1),
      ],
    },
    true,
  ],
  [{ ...flow('submit'), name: 'an order’s success card' }, false],
  [
    {
      name: 'a text typed and not sent',
      aSession: true,
      steps: [
        () => fireEvent.change(screen.getByRole('textbox'), { target: { value: '再来两瓶' } }),
      ],
    },
    false,
  ],
  [{ ...flow('draft enter'), name: 'a pre-generated draft’s opening line' }, false],
];

describe('A shown again with nothing out', { timeout: 600_000 }, () => {
  it.each(onScreenOnly.map(([each, away]) => [each.name, each, away] as const))(
    'keeps %s',
    async (_name, each, away) => {
      const reference = await runFlow(each, null, [], 'showB', 'answers anyway');
      const finalLook = lookWithInput();
      cleanup();
      resetWorld();
      const lastStep = reference.pauses - reference.made[reference.made.length - 1];
      const run = await runFlow(
        each,
        away ? lastStep : null,
        reference.made,
        'showB',
        'answers anyway',
      );
      // Each view change commits on its own, as the operator's clicks do.
      if (away) {
        run.world.showBThenA();
        await run.world.settle();
      }
      run.world.showBThenA();
      await run.world.settle();
      expect(lookWithInput()).toEqual(finalLook);
    },
  );
});

// A's orders and what leads to them, out as the page's memory is lost, at each of their pauses,
// and the screen then offering the work again where it lets the operator: nothing reaches the
// backend twice.
const ordersOut = tableFlows.filter(
  (each) => operatorsOwn.includes(each) || /submission|submit|success card/.test(each.name),
);
describe.each(memoryLost)('A’s work out as %s', { timeout: 600_000 }, (how, to) => {
  it.each(ordersOut.map((each) => [each.name, each] as const))('%s', async (_name, each) => {
    const reference = await runFlow(each, null, [], 'showB', 'aborts');
    cleanup();
    for (let switchAt = 0; switchAt < reference.pauses; switchAt += 1) {
      resetWorld();
      const run = await runFlow(each, switchAt, reference.made, to, 'answers anyway');
      const twice = Object.entries(sent(run.world)).filter(([, count]) => count > 1);
      expect(twice, `${each.name}, ${how} at pause ${switchAt}`).toEqual([]);
      cleanup();
    }
  });
});

// What the operator can ask of the agent: the composer, and the quotes under the messages and on
// the card.
const askable = () => ({
  composer: screen.queryByRole<HTMLTextAreaElement>('textbox')?.disabled,
  quotes: screen
    .queryAllByRole<HTMLButtonElement>('button', { name: /用原话作备注/ })
    .filter((button) => !button.disabled).length,
});

// A's order still out as the page's memory is lost: the chat made anew locks what the chat that
// sent it does, so no turn asks the agent to make the order again meanwhile.
describe.each(memoryLost)('A’s order out as %s', { timeout: 120_000 }, (_how, to) => {
  it('leaves nothing to ask of the agent until it is answered', async () => {
    const submit = flow('submit');
    const reference = await runFlow(submit, null, [], 'showB', 'aborts', askable);
    expect(reference.looks[0]).toEqual({ composer: true, quotes: 0 });
    cleanup();
    resetWorld();
    const run = await runFlow(submit, 0, reference.made, to, 'answers anyway', askable);
    expect(run.looks[0]).toEqual(reference.looks[0]);
  });
});
