import { describe, expect, it } from 'vitest';
import {
  answerBeforeTurnCard,
  base,
  demoContext,
  fakeBackend,
  flush,
  historyPath,
  makeChat,
  sid,
  statePath,
  useSignedInChatTests,
} from '../testkit';
import { deferred } from '../../test/deferred';
import { loadSetupDefaults } from './loadSetupDefaults';
import {
  mergeSetupWithDraft,
  missingSetupFields,
  setupFromLookups,
  setupRequestBody,
  setupSummaryText,
} from './setupModel';

const lookups = {
  pageInfo: {
    data: {
      payTypeVOList: [
        { payType: 5, name: '转账' },
        { payType: 6, name: '微信小程序', isDefault: '是' },
      ],
      forwardCompanyList: [{ companyCode: 'ZTO', companyName: '中通' }],
    },
  },
  customer: {
    data: {
      addressVOList: [
        { id: 1, provinceName: '浙江', city_name: '杭州', detailAddress: '西湖路 1 号' },
        { id: 2, address: '上海市静安区', lastUsed: 1 },
      ],
      couponJsonArr: [
        { couponData: [{ couponUid: 'c1', couponName: '满减', selected: true, couponType: 3 }] },
      ],
    },
  },
  chains: { data: [{ id: 8, name: '连锁甲' }] },
  tempOrders: null,
};

describe('setup defaults', () => {
  it('fill in from the ERP with the fallback order types in their order', () => {
    const setup = setupFromLookups(lookups);
    expect(setup.orderTypes.map((option) => option.value)).toEqual([700, 18, 3, 5, 6, 7, 800]);
    expect(setup).toMatchObject({
      orderType: 700,
      payType: 6,
      forwardCompanies: [{ value: 'ZTO', label: '中通' }],
      forwardCompany: null,
      addressId: 2,
      addressDisplay: '上海市静安区',
      customerCoupons: ['c1'],
      extendCustomerCouponType: 3,
      chainId: 8,
      chainName: '连锁甲',
      sfFlag: false,
      invoiceFlag: false,
    });
    expect(setup.addresses.map((option) => option.label)).toEqual([
      '上海市静安区',
      '浙江杭州西湖路 1 号',
    ]);
    expect(setupSummaryText(setup)).toBe('微信小程序 · 券 1 张 · 不转发');
  });

  it('offer an option the ERP lists twice once, as first listed', () => {
    const setup = setupFromLookups({
      pageInfo: {
        data: {
          orderTypeVOList: [
            { type: 700, desc: '普通' },
            { type: '700', desc: '重复' },
            { type: 18, desc: '换货' },
          ],
          payTypeVOList: [
            { payType: 5, name: '转账' },
            { payType: 5, name: '重复' },
          ],
          forwardCompanyList: [
            { companyCode: 'ZTO', companyName: '中通' },
            { code: 'ZTO', name: '重复' },
          ],
        },
      },
      customer: {
        data: {
          addressVOList: [
            { id: 1, address: '甲地' },
            { id: 1, address: '重复' },
          ],
        },
      },
      chains: null,
      tempOrders: {
        data: [
          { orderId: 5, orderNo: 'T5' },
          { orderId: 5, orderNo: '重复' },
        ],
      },
    });
    const labels = (options: { label: string }[]) => options.map((option) => option.label);
    expect(
      [
        setup.orderTypes,
        setup.payTypes,
        setup.forwardCompanies,
        setup.addresses,
        setup.tempOrderOptions,
      ].map(labels),
    ).toEqual([['普通', '换货'], ['转账'], ['中通'], ['甲地'], ['T5']]);
  });

  it('read four look-ups and fall back on each that fails', async () => {
    const asked: string[] = [];
    const setup = await loadSetupDefaults(
      async (path, options) => {
        asked.push(`${path} ${JSON.stringify(options?.params)}`);
        if (path.endsWith('createOrderPageInfo')) throw new Error('down');
        return path.endsWith('tempSaveOrder')
          ? { data: [{ orderId: 5, orderNo: 'T5', selected: 1 }] }
          : {};
      },
      { wxId: 'svc', erpCustomerId: '42' },
    );
    expect(asked.sort()).toEqual([
      '/api/forward/erp/serviceWorkbench/chainList {"customerId":"42","wxid":"svc"}',
      '/api/forward/erp/serviceWorkbench/createOrderPageInfo {"wxid":"svc"}',
      '/api/forward/erp/serviceWorkbench/queryCustomerById {"customerId":"42","wxid":"svc"}',
      '/api/mall-admin/serviceWorkbench/tempSaveOrder {"customerId":"42"}',
    ]);
    expect(setup).toMatchObject({ payType: 5, tempOrderId: 5, chainName: '非连锁店' });
    expect(setup!.payTypes.map((option) => option.value)).toEqual([3, 4, 5, 6]);
  });
});

describe('a draft over the setup', () => {
  const setup = setupFromLookups(lookups);
  it.each([
    [
      'turns the SF flag off for order type 18',
      { order_type: 18, sf_flag: true, invoice_flag: 1 },
      { orderType: 18, sfFlag: false, invoiceFlag: false },
    ],
    [
      'keeps the invoice for order type 800',
      { order_type: 800, invoice_flag: 'true' },
      { invoiceFlag: true },
    ],
    [
      'takes the preview’s pay type under the draft’s',
      { preview_result: { payType: 4 } },
      { payType: 4 },
    ],
    [
      'asks for a forwarder a transshipment needs',
      { pending_substeps: [{ kind: 'transshipment' }] },
      { needTransshipment: true },
    ],
    [
      'chooses a coupon the draft lists twice once',
      { customer_coupons: ['c1', 'x9', ' c1 ', 'x9'] },
      { customerCoupons: ['c1', 'x9'] },
    ],
  ])('%s', (_name, draft, expected) => {
    expect(mergeSetupWithDraft(setup, draft)).toMatchObject(expected);
  });

  // The setup's default address (2, 上海市静安区) must never stand in for the draft's own.
  it.each([
    [
      'the draft’s text',
      { address_id: 42, preview_result: { receiverAddress: '北京朝阳' } },
      '北京朝阳',
    ],
    ['its id without a text', { address_id: 42 }, '地址 ID 42'],
    ['its id from the preview', { preview_result: { addressId: '42' } }, '地址 ID 42'],
  ])('puts an address the customer list lacks first, named by %s', (_name, draft, label) => {
    const merged = mergeSetupWithDraft(setup, draft);
    expect(merged.addresses[0]).toMatchObject({ value: 42, label });
    expect(merged.addressDisplay).toBe(label);
    expect(setupRequestBody(merged)).toMatchObject({ address_id: 42, address_display: label });
  });

  it('names a listed address the draft chose by that address, not the default', () => {
    const merged = mergeSetupWithDraft(setup, { address_id: 1 });
    expect(merged.addressDisplay).toBe('浙江杭州西湖路 1 号');
    expect(mergeSetupWithDraft(setup, {}).addressDisplay).toBe('上海市静安区');
    expect(mergeSetupWithDraft(null, { address_id: '43' }).addresses[0].label).toBe('地址 ID 43');
  });

  it('sends chosen coupons without a type as type 2', () => {
    const merged = mergeSetupWithDraft(null, { customer_coupons: ['x9'], address_id: 3 });
    expect(setupRequestBody(merged)).toEqual({
      order_type: 700,
      pay_type: 5,
      address_id: 3,
      address_display: '地址 ID 3',
      customer_coupons: ['x9'],
      extend_customer_coupon_type: 2,
      temp_save_flag: false,
      invoice_flag: false,
      sf_flag: false,
      chain_id: null,
      forward_company: null,
    });
  });

  it('lists what is missing, sparing the pay type of a temp exchange', () => {
    const bare = {
      ...mergeSetupWithDraft(null, { pending_substeps: [{ kind: 'transshipment' }] }),
      payType: null,
    };
    expect(missingSetupFields(bare as never, { isTempExchangeOrder: false })).toEqual([
      'payType',
      'address',
      'forwardCompany',
    ]);
    expect(missingSetupFields(bare as never, { isTempExchangeOrder: true })).toEqual([
      'address',
      'forwardCompany',
    ]);
  });
});

describe('setup saves', () => {
  useSignedInChatTests();

  const setupPath = `POST ${base}/sessions/${sid}/setup`;
  const erp = async (path: string) =>
    path.endsWith('queryCustomerById')
      ? lookups.customer
      : path.endsWith('createOrderPageInfo')
        ? lookups.pageInfo
        : null;

  async function openChat(created = true) {
    const backend = fakeBackend({
      [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created } }),
      [setupPath]: () => ({ json: { session_status: 'active' } }),
    });
    const chat = makeChat(backend, { backendRequest: erp });
    chat.store.show();
    await chat.store.startPurchaseSession();
    await flush();
    return { backend, ...chat };
  }

  it('send the defaults of a new session, but not of one that already existed', async () => {
    const created = await openChat(true);
    const saves = created.backend.calls.filter((call) => call.path.endsWith('/setup'));
    expect(saves.map((call) => call.body)).toEqual([
      setupRequestBody(created.store.getSnapshot().setup!),
    ]);
    expect((saves[0].body as { address_id: number }).address_id).toBe(2);

    const existing = await openChat(false);
    expect(existing.backend.calls.filter((call) => call.path.endsWith('/setup'))).toHaveLength(0);
    expect(existing.store.getSnapshot().setup?.addressId).toBe(2);
  });

  it('apply only the newest answer and stay saving until it arrives', async () => {
    const { backend, store } = await openChat(false);
    const answers: ((json: unknown) => void)[] = [];
    backend.routes[setupPath] = () =>
      new Promise((resolve) => answers.push((json) => resolve({ json })));
    store.changeSetup({ payType: 5 });
    store.changeSetup({ orderType: 18 });
    await flush();
    expect(answers).toHaveLength(2);
    const showable = { session_status: 'active', order_items: [{ product_id: 'p' }] };

    answers[1]({ session_status: 'active' });
    await flush();
    expect(store.getSnapshot().setupSaving).toBe(false);
    answers[0](showable);
    await flush();
    expect(store.getSnapshot()).toMatchObject({ setupSaving: false, card: null });
    expect(store.getSnapshot().setup).toMatchObject({ payType: 5, orderType: 18 });
  });

  // A save answered with the order as it was, its answer held back while a turn begins.
  async function saveOutlivedByTurn() {
    const { backend, store } = await openChat(false);
    const answered = deferred<{ json: unknown }>();
    backend.routes[setupPath] = () => answered.promise;
    store.changeSetup({ payType: 5 });
    await flush();
    void store.sendPurchaseMessage('改成两件');
    await flush();
    const answer = async () => {
      answered.resolve({
        json: { session_status: 'active', order_items: [{ product_id: 'p', count: 1 }] },
      });
      await flush();
    };
    const newer = { session_status: 'active', order_items: [{ product_id: 'p', count: 2 }] };
    return { backend, store, stream: backend.lastStream(), newer, answer };
  }

  // The turn's card stays while the turn streams; the turn's end reads the state, with the save.
  async function expectCardLeftToTurn({
    backend,
    store,
    stream,
    newer,
  }: Omit<Awaited<ReturnType<typeof saveOutlivedByTurn>>, 'answer'>) {
    expect(store.getSnapshot()).toMatchObject({
      streaming: true,
      setupSaving: false,
      card: { order_items: newer.order_items },
    });
    const saved = { ...newer, pay_type: 5 };
    backend.routes[statePath] = () => ({ json: saved });
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    expect(store.getSnapshot().card).toMatchObject(saved);
  }

  // The order the save was answered with is older than the one a turn begun meanwhile brought.
  it('read the state again for an answer that comes back after a turn began', async () => {
    const { backend, store, stream, newer, answer } = await saveOutlivedByTurn();
    backend.routes[statePath] = () => ({ json: newer });
    stream.send({ type: 'order_confirm_card', payload: newer });
    stream.send({ type: 'done' });
    stream.close();
    await flush();
    expect(store.getSnapshot().card).toMatchObject({ order_items: newer.order_items });

    await answer();
    expect(store.getSnapshot()).toMatchObject({
      setupSaving: false,
      card: { order_items: newer.order_items },
    });
  });

  // While the turn still streams, a state read may not hold its order yet, or may have been
  // asked for before its card came: the turn's end reads the state, with the save in it.
  it.each([
    ['without the turn’s order yet', { session_status: 'active' }],
    [
      'from before the turn’s card came',
      { session_status: 'active', order_items: [{ product_id: 'p', count: 1 }] },
    ],
  ])(
    'leave the card to a turn still streaming when the answer comes back, the state %s',
    async (_name, midTurnState) => {
      const { backend, store, stream, newer, answer } = await saveOutlivedByTurn();
      await answerBeforeTurnCard(backend, stream, answer, newer, midTurnState);
      await expectCardLeftToTurn({ backend, store, stream, newer });
    },
  );

  // The turn's end was read, and answered, before the save's answer came back; its stream still open.
  it('read the state again for an answer that comes back after the turn’s end read was answered', async () => {
    const { backend, store, stream, newer, answer } = await saveOutlivedByTurn();
    backend.routes[statePath] = () => ({ json: newer });
    stream.send({ type: 'order_confirm_card', payload: newer });
    stream.send({ type: 'done' });
    await flush();
    const saved = { ...newer, pay_type: 5 };
    backend.routes[statePath] = () => ({ json: saved });
    await answer();
    stream.close();
    await flush();
    expect(store.getSnapshot().card).toMatchObject(saved);
  });

  // A save asked while a turn streams is answered with the order as it was when asked, after
  // the turn's card came: the turn's end reads the state, with the save in it.
  it('leave the card to a turn still streaming for a save asked during it', async () => {
    const { backend, store } = await openChat(false);
    void store.sendPurchaseMessage('改成两件');
    await flush();
    const answered = deferred<{ json: unknown }>();
    backend.routes[setupPath] = () => answered.promise;
    store.changeSetup({ payType: 5 });
    await flush();
    const stream = backend.lastStream();
    const newer = { session_status: 'active', order_items: [{ product_id: 'p', count: 2 }] };
    stream.send({ type: 'order_confirm_card', payload: newer });
    await flush();
    answered.resolve({ json: { session_status: 'active' } });
    await flush();
    await expectCardLeftToTurn({ backend, store, stream, newer });
  });

  it('keep a temp-saved order choice to the page and mark a failed save', async () => {
    const { backend, store, notices } = await openChat(false);
    store.changeSetup({ tempOrderId: 5 });
    await flush();
    expect(backend.calls.filter((call) => call.path.endsWith('/setup'))).toHaveLength(0);

    backend.routes[setupPath] = () => ({ status: 422, json: { detail: '地址无效' } });
    store.changeSetup({ addressId: 1 });
    await flush();
    expect(store.getSnapshot()).toMatchObject({ setupSaveFailed: true, setupSaving: false });
    expect(store.getSnapshot().setup?.addressDisplay).toBe('浙江杭州西湖路 1 号');
    expect(notices).toContainEqual(['error', '地址无效']);
  });

  it('sync a restored draft without an address once per page life', async () => {
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const backend = fakeBackend({
      [statePath]: () => ({ json: { session_status: 'active', draft_status: 'editing' } }),
      [historyPath]: () => ({ json: [] }),
      [setupPath]: () => ({ json: { session_status: 'active' } }),
    });
    const { store, createStore } = makeChat(backend, {
      backendRequest: erp,
      autoSynced: new Set<string>(),
    });
    store.show();
    await flush();
    store.dispose();
    const again = createStore(demoContext);
    again.show();
    await flush();
    expect(again.getSnapshot().sessionId).toBe(sid);
    expect(backend.calls.filter((call) => call.path.endsWith('/setup'))).toHaveLength(1);
  });

  // The agent's order closes the session while its setup is still being read or saved (the card
  // offers no submission while a save is on its way); the operator then starts again for the
  // same customer's next order.
  it.each([
    ['a save', 'save'],
    ['the defaults being read', 'defaults'],
  ])('leave no work of a closed session going on after %s', async (_name, heldWork) => {
    const held: (() => void)[] = [];
    const hold = <T>(answer: T) => new Promise<T>((resolve) => held.push(() => resolve(answer)));
    const backend = fakeBackend({
      [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
      [statePath]: () => ({ json: { session_status: 'active', order_items: [{ product_id: 'p' }] } }),
      [setupPath]: () =>
        heldWork === 'save' ? hold({ json: { session_status: 'active' } }) : { json: {} },
    });
    let readingDefaults = heldWork === 'defaults';
    const { store } = makeChat(backend, {
      backendRequest: (path: string) =>
        readingDefaults ? hold(null).then(() => erp(path)) : erp(path),
    });
    store.show();
    await store.startPurchaseSession();
    await flush();
    if (heldWork === 'save') store.changeSetup({ payType: 5 });
    await store.refreshPurchaseState(sid, false);
    void store.sendPurchaseMessage('直接提交');
    await flush();
    const turn = backend.lastStream();
    const tool = 'submit_purchase_form';
    turn.send({ type: 'tool_result', tool_name: tool, success: true, data: { order_no: 'D1' } });
    turn.send({ type: 'done' });
    turn.close();
    await flush();
    expect(store.getSnapshot().sessionId).toBeNull();
    readingDefaults = false;
    expect(held.length).toBeGreaterThan(0);
    held.forEach((release) => release());
    await flush();
    expect(store.getSnapshot()).toMatchObject({ setupSaving: false, setupLoading: false });

    await store.startPurchaseSession();
    await flush();
    expect(store.getSnapshot()).toMatchObject({
      sessionId: sid,
      setupSaving: false,
      setupLoading: false,
    });
  });
});
