import { sha256 } from 'js-sha256';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToolbarAuthError, ToolbarNetworkError } from '../host/fetch/errors';
import { FakeHostIpc } from '../test/fakeHostIpc';
import { timeOf, type Fields } from '../fields/readers';
import {
  fetchBelong,
  fetchDetail,
  fetchMoney,
  fetchPoints,
  listAfterSales,
  listProductOrders,
  listRefurbishments,
  listRepairs,
  syncCustomer,
} from './customerApi';
import { orderDetailRows } from './orderDetailRows';
import { normalizeOrderRow, statusTone } from './orderRows';
import {
  loadCustomerProfile,
  keyStatusMap,
  type ProfileFetchers,
  type KeySettled,
  type ProfileStatus,
} from './profileLoader';
import { loadRecentOrders } from './recentOrders';
import {
  findSellerAccount,
  recognitionGate,
  sellerDisplayName,
  sellerWxId,
  sellerWxUin,
} from './sellerAccounts';
import { createTaskLimiter } from './taskLimiter';
import { trajectoryBody } from './workTrajectory';

let host: FakeHostIpc;
beforeEach(() => {
  host = new FakeHostIpc();
  window.__HOST_IPC__ = host;
  localStorage.clear();
  localStorage.setItem('token', 'tk');
});
afterEach(() => {
  delete window.__HOST_IPC__;
});

const requests = () =>
  host.sent
    .filter((s) => s.cmd === 'http_request')
    .map((s) => s.args as { path: string; query: Record<string, string>; body: unknown });

describe('API calls', () => {
  it('sends each query in its member order, empty texts included', async () => {
    host.respond = async () => ({ status: 200, json: { data: { list: [1], total: 1 } } });
    await fetchDetail({ wxid: 'svc', unionId: 'u1' });
    await fetchBelong({ wxid: 'w1' });
    await listAfterSales({ unionId: 'u1', wxid: 'w1', page: 2, pageSize: 5 });
    await listRefurbishments({ wxid: 'w1', page: 1, pageSize: 5 });
    await listRepairs({ erpCustomerId: 7, wxid: 'w1', page: 1, pageSize: 5 });
    expect(
      requests().map((r) => [
        r.path.split('/').pop(),
        Object.keys(r.query).join(','),
        Object.values(r.query).join(','),
      ]),
    ).toEqual([
      ['info', 'cusUnionId,wxid,unionid,user_token', 'u1,svc,,tk'],
      ['belongListV2', 'wx_id,union_id,new,user_token', 'w1,,true,tk'],
      ['list', 'currentPage,pageSize,unionid,wxid,user_token', '2,5,u1,w1,tk'],
      ['list', 'currentPage,pageSize,wxid,unionid,user_token', '1,5,w1,,tk'],
      ['list', 'erpCustomerId,pageNum,pageSize,unionid,wxid,user_token', '7,1,5,,w1,tk'],
    ]);
  });

  it('posts product orders with a text tab type', async () => {
    host.respond = async () => ({ status: 200, json: {} });
    expect(await listProductOrders({ erpCustomerId: 7 })).toEqual({ list: [], total: 0 });
    expect(requests()[0].body).toEqual({ erpCustomerId: 7, pageNum: 1, pageSize: 5, tabType: '1' });
  });

  it('answers without a request when the id is missing', async () => {
    expect([await fetchMoney(''), await fetchPoints(undefined), await fetchBelong({})]).toEqual([
      null,
      0,
      null,
    ]);
    expect(host.sent).toEqual([]);
  });

  it('reads the sync tip and the points balance from their members', async () => {
    host.respond = async () => ({
      status: 200,
      json: { data: 'u9', msg: 'synced', account: { balance: 12 } },
    });
    expect(await syncCustomer({ wxid: 'w' })).toEqual({ unionId: 'u9', tip: 'synced' });
    expect(await fetchPoints('u9')).toBe(12);
  });

  it('reads a sync whose union id is blank as one without, so it says its tip', async () => {
    host.respond = async () => ({ status: 200, json: { data: ' \n', msg: '客户不存在' } });
    expect(await syncCustomer({ wxid: 'w' })).toEqual({ unionId: '', tip: '客户不存在' });
  });

  it('finds a seller account by either id member', async () => {
    host.respond = async () => ({
      status: 200,
      json: {
        wx_numbers: {
          wx_number_info: [
            { wx_id: 'a', wx_uin: 5, nickname: 'n' },
            { wxId: 'b', wxName: 'B' },
          ],
        },
      },
    });
    const account = await findSellerAccount('a');
    expect([sellerDisplayName(account), sellerWxUin(account)]).toEqual(['n', '5']);
    expect(sellerDisplayName(await findSellerAccount('b'))).toBe('B');
    expect(await findSellerAccount('  ')).toBeNull();
    expect([
      recognitionGate('', null),
      recognitionGate('b', null),
      recognitionGate('b', { wxId: 'b' }),
      recognitionGate('a', account),
      recognitionGate('a', { wx_id: '  ' }),
    ]).toEqual(['skip', 'defer', 'consume', 'consume', 'defer']);
  });

  it('takes a seller record for the id the page then reads from it', async () => {
    host.respond = async () => ({
      status: 200,
      json: {
        wx_numbers: {
          wx_number_info: [
            { wxId: 'a', wx_id: 'b', wx_uin: 1, wxName: 'A' },
            { wx_id: 'b', wx_uin: 2 },
          ],
        },
      },
    });
    const account = await findSellerAccount('b');
    expect([sellerWxId(account), sellerWxUin(account)]).toEqual(['b', '2']);
    // Unnamed, the account shows as its id under either spelling, never as no account.
    expect(sellerDisplayName(account)).toBe('b');
  });

  it('skips seller entries that are not records', async () => {
    host.respond = async () => ({
      status: 200,
      json: { wx_numbers: { wx_number_info: [null, 7, 'a', ['a'], { wx_id: 'a', wx_uin: 5 }] } },
    });
    expect(sellerWxUin(await findSellerAccount('a'))).toBe('5');
    expect(await findSellerAccount('7')).toBeNull();
  });

  // The uin goes out with every customer search, the recognition's lookup among them: a blank or
  // malformed member under one spelling leaves the other one's uin usable.
  it.each([
    [{ wxUin: '', wx_uin: 5 }, '5'],
    [{ wxUin: { uin: 7 }, wx_uin: '5' }, '5'],
    [{ wxUin: null, wx_uin: 5 }, '5'],
    [{ wxUin: 7, wx_uin: 5 }, '7'],
  ])('reads the uin of the seller record %j as %j', (uins, uin) => {
    expect(sellerWxUin({ wx_id: 'a', ...uins })).toBe(uin);
  });

  it('names the login in a work trajectory by the token digest', () => {
    localStorage.setItem('uid', '42');
    const body = trajectoryBody(
      { module: 'm', category: 'c', success: true, data: { a: 1 } },
      1000,
    );
    expect(body).toMatchObject({
      csUid: '42',
      csName: '',
      sessionId: sha256('tk'),
      payload: '{"a":1}',
      ts: 1000,
    });
    expect(JSON.stringify(body)).not.toContain('"tk"');
  });
});

describe('task limiter', () => {
  it('starts front tasks first and gives a freed slot to the next waiting task first', async () => {
    const schedule = createTaskLimiter(2);
    const started: string[] = [];
    const gates = new Map<string, () => void>();
    const task = (name: string) => () =>
      new Promise<string>((resolve) => {
        started.push(name);
        gates.set(name, () => resolve(name));
      });
    const a = schedule(task('a'));
    schedule(task('b'));
    schedule(task('c'));
    schedule(task('d'));
    await vi.waitFor(() => expect(started).toEqual(['a', 'b']));
    void a.then(() => schedule(task('front'), { front: true }));
    gates.get('a')!();
    await vi.waitFor(() => expect(started).toEqual(['a', 'b', 'c']));
    gates.get('b')!();
    await vi.waitFor(() => expect(started).toEqual(['a', 'b', 'c', 'front']));
  });

  it('counts a non-positive limit as one', async () => {
    const schedule = createTaskLimiter(0);
    let running = 0;
    let most = 0;
    const task = () => async () => {
      most = Math.max(most, ++running);
      await new Promise((r) => setTimeout(r, 1));
      running -= 1;
    };
    await Promise.all([schedule(task()), schedule(task()), schedule(task())]);
    expect(most).toBe(1);
  });
});

describe('profile loader', () => {
  function fetchers(
    overrides: Partial<ProfileFetchers> = {},
  ): ProfileFetchers & { order: string[] } {
    const order: string[] = [];
    const answer = (name: string, value: unknown) => async () => {
      order.push(name);
      return value;
    };
    return {
      order,
      fetchDetail: answer('detail', { customerId: 11 }),
      fetchIntimacy: answer('intimacy', 3),
      fetchPoints: answer('points', 4),
      fetchCouponNum: answer('coupon', 5),
      fetchMoney: answer('money', 6),
      fetchBalance: answer('balance', 7),
      fetchAddresses: answer('addresses', []),
      fetchTintmoorStore: answer('tintmoor', 't'),
      fetchQuillNookStore: answer('quillnook', 'q'),
      fetchBelong: answer('belong', null),
      fetchContacts: answer('contacts', []),
      ...overrides,
    };
  }
  const load = async (given: ProfileFetchers, customer: Fields = { union_id: 'u', wx_id: 'w' }) => {
    const patches: Record<string, unknown> = {};
    const summaries: KeySettled[] = [];
    const authErrors: unknown[] = [];
    let status: ProfileStatus = { pending: [], failed: [] };
    await loadCustomerProfile({
      ...given,
      customer,
      service: { wxId: 's' },
      onPatch: (patch) => Object.assign(patches, patch),
      onStatus: (s) => (status = s),
      onKeySettled: (s) => summaries.push(s),
      onAuthError: (e) => authErrors.push(e),
    });
    return { patches, summaries, authErrors, status };
  };

  it('runs the dependents of detail ahead of the remaining secondary requests', async () => {
    const given = fetchers();
    const { patches, summaries } = await load(given);
    expect(given.order).toEqual([
      'detail',
      'intimacy',
      'points',
      'coupon',
      'tintmoor',
      'money',
      'balance',
      'addresses',
      'quillnook',
      'belong',
      'contacts',
    ]);
    expect(patches.stores).toEqual({ tintmoor: 't', quillNook: 'q' });
    expect(summaries).toEqual([
      { okCount: 7, failed: [], network: false, firstError: null, firstFailedField: '' },
    ]);
  });

  it.each([{}, { customerId: { id: 11 } }, { customerId: ['11'] }, { customerId: ' ' }, null])(
    'leaves the dependents unread when detail %j has no customer id',
    async (detail) => {
      const given = fetchers({ fetchDetail: async () => detail });
      const { status, summaries, patches } = await load(given);
      expect(status).toEqual({ pending: [], failed: [] });
      expect('money' in patches).toBe(false);
      expect(given.order).not.toContain('money');
      expect(summaries[0].okCount).toBe(4);
    },
  );

  it('asks by a customer id only when it is a text or a number', async () => {
    const asked: unknown[] = [];
    const given = fetchers({
      fetchPoints: async (unionId) => asked.push(unionId),
      fetchContacts: async (wxid) => asked.push(wxid),
      fetchMoney: async (customerId) => asked.push(customerId),
      fetchDetail: async () => ({ customerId: 11 }),
    });
    await load(given, { union_id: { value: 'u' }, wx_id: ['w'] });
    await load(given, { union_id: 7, wx_id: ' w ' });
    expect(asked).toEqual(['', '11', '', '7', '11', 'w']);
  });

  it('fails the dependents with detail and reports one auth error per load', async () => {
    const auth = new ToolbarAuthError(3);
    const network = new ToolbarNetworkError('network');
    const { status, summaries, authErrors } = await load(
      fetchers({
        fetchDetail: async () => Promise.reject(network),
        fetchPoints: async () => Promise.reject(auth),
        fetchTintmoorStore: async () => Promise.reject(auth),
        fetchQuillNookStore: async () => Promise.reject(new Error('x')),
      }),
    );
    expect(keyStatusMap(status)).toMatchObject({
      detail: 'failed',
      money: 'failed',
      balance: 'failed',
      addresses: 'failed',
      points: 'failed',
      stores: 'failed',
      coupon: 'ready',
    });
    expect(authErrors).toEqual([auth]);
    expect(summaries[0]).toMatchObject({
      okCount: 2,
      failed: ['detail', 'money', 'points', 'balance', 'addresses'],
      network: true,
      firstFailedField: 'detail',
    });
  });
});

describe('recent orders', () => {
  const rows = {
    product: [
      { orderNo: 'p1', payTime: 1700000000 },
      { orderNo: 'p2', payTime: '2023-11-20 10:00:00' },
    ],
    afterSale: [],
    refurbish: [{ refurbishNo: 'r1', createTime: 1600000000000 }],
    repair: [
      { repairNo: 'x1' },
      { repairNo: 'x2', createTime: 1710000000 },
      { repairNo: 'x3', createTime: 1690000000 },
      { repairNo: 'x4', createTime: 1680000000 },
    ],
  } as Record<string, unknown[]>;

  it('merges the newest five and survives a failed category', async () => {
    const { list, sources } = await loadRecentOrders({}, async (category) => {
      if (category === 'afterSale') throw new ToolbarNetworkError('network');
      return { list: rows[category], total: rows[category].length };
    });
    expect(list.map((card) => card.orderNo)).toEqual(['x2', 'p2', 'p1', 'x3', 'x4']);
    expect(sources.map((s) => s.list.length)).toEqual([2, 0, 1, 4]);
  });

  // The newest order written in a common form other than the ISO one stays among the newest five.
  it.each(['2024-06-01 9:05:00', '2024-06-01 09:05:00 +0800', '2024.06.01 09:05'])(
    'keeps the newest order whose time is written %j',
    async (time) => {
      const older = [1, 2, 3, 4, 5].map((day) => ({
        orderNo: `o${day}`,
        payTime: `2024-05-0${day}`,
      }));
      const product = [...older, { orderNo: 'newest', payTime: time }];
      const recent = await loadRecentOrders({}, async (category) => ({
        list: category === 'product' ? product : [],
        total: 0,
      }));
      expect(recent.list.map((card) => card.orderNo)).toEqual(['newest', 'o5', 'o4', 'o3', 'o2']);
      expect(recent.list[0].timeText).toMatch(/^2024-06-01 \d\d:05$/);
    },
  );

  it('fails with the first auth error in category order', async () => {
    const first = new ToolbarAuthError(1);
    await expect(
      loadRecentOrders({}, async (category) => {
        if (category === 'refurbish') throw first;
        if (category === 'repair') throw new ToolbarAuthError(2);
        return { list: [], total: 0 };
      }),
    ).rejects.toBe(first);
  });
});

describe('order helpers', () => {
  it.each([
    [1700000000, 1700000000000],
    ['1700000000', 1700000000000],
    [1700000000000, 1700000000000],
    ['2023-11-20T10:00:00Z', Date.UTC(2023, 10, 20, 10)],
    ['2023-11-20', new Date(2023, 10, 20).getTime()],
    ['2023-11-20 10:00:00', Date.UTC(2023, 10, 20, 2)],
    ['', null],
    ['no date', null],
    // What a guessing date parser makes a time of.
    ['N/A 12', null],
    ['2024-02-30', null],
  ])('timeOf(%j)', (value, expected) => {
    expect(timeOf(value)).toBe(expected);
  });

  it.each([
    ['', 'default'],
    ['已取消', 'default'],
    ['待发货', 'warning'],
    ['审核中', 'warning'],
    ['已完成', 'success'],
    ['其他', 'default'],
  ])('statusTone(%s)', (text, tone) => {
    expect(statusTone(text)).toBe(tone);
  });

  it('builds a card from the first present field', () => {
    const card = normalizeOrderRow('product', {
      order_no: '',
      no: 'N1',
      payMoney: '12.5',
      orderStatus: '待发货',
      kdNo: 'K',
    })!;
    expect(card).toMatchObject({
      key: 'product-N1',
      orderNo: 'N1',
      amount: '12.50',
      tone: 'warning',
      expressNo: 'K',
      timeValue: null,
      timeText: '',
    });
    expect(normalizeOrderRow('other', {})).toBeNull();
  });

  // An unpaid order names no pay time, but its creation time says when it was placed.
  it.each([
    ['empty', ''],
    ['blank', '  '],
  ])('reads the amount and time past an %s member', (_case, nothing) => {
    const card = normalizeOrderRow('product', {
      orderNo: 'N1',
      totalMoney: nothing,
      payMoney: '12.5',
      payTimeText: nothing,
      payTime: null,
      createTimeText: '2023-11-20 10:00:00',
    })!;
    expect(card).toMatchObject({
      amount: '12.50',
      timeValue: new Date(2023, 10, 20, 10).getTime(),
      timeText: '2023-11-20 10:00',
    });
  });

  it('shows five goods lines and the summed count of the rest', () => {
    const goods = Array.from({ length: 7 }, (_, i) => ({
      productName: `g${i}`,
      count: i === 6 ? '' : 2,
    }));
    goods[0] = { ...goods[0], discountCount: 1 } as never;
    const { rows } = orderDetailRows('product', {
      childOrderInfoList: [{ productInfoVoList: goods }],
      remark: '快',
    })!;
    expect(rows.map((r) => [r.key, r.text])).toEqual([
      ['商品', 'g0 ×2（赠1）'],
      ['', 'g1 ×2'],
      ['', 'g2 ×2'],
      ['', 'g3 ×2'],
      ['', 'g4 ×2'],
      ['', '…等共 13 件'],
      ['物流', '暂无物流信息'],
      ['备注', '快'],
    ]);
  });

  it('names a gift only for a count of gifts', () => {
    const goods = [
      { productName: 'a', count: 1, discountCount: true },
      { productName: 'b', count: 1, discountCount: [2] },
      { productName: 'c', count: 1, discountCount: ' 2 ' },
    ];
    const detail = { childOrderInfoList: [{ productInfoVoList: goods }] };
    expect(orderDetailRows('product', detail)!.rows.map((row) => row.text)).toEqual([
      'a ×1',
      'b ×1',
      'c ×1（赠2）',
      '暂无物流信息',
    ]);
  });

  it('writes a goods line without a name as its count alone', () => {
    const goods = [{ count: 3 }, { productName: '' }];
    const detail = { childOrderInfoList: [{ productInfoVoList: goods }] };
    expect(orderDetailRows('product', detail)!.rows[0]).toEqual({ key: '商品', text: '×3' });
  });

  it.each<[string, string, Record<string, unknown>, [string, string][]]>([
    [
      'a parcel without company or number',
      'product',
      { packageInfoList: [{ expressCompany: ' ', expressNo: null }, {}] },
      [['物流', '暂无物流信息']],
    ],
    [
      'a parcel without words beside a named one',
      'product',
      { packageInfoList: [{ expressCompany: '' }, { expressCompany: '顺丰', expressNo: 'SF1' }] },
      [['物流', '顺丰 SF1']],
    ],
    [
      'a repair parcel without name or number',
      'repair',
      { typeName: '保修', expressDtos: [{ expressName: '\n', expressNo: '' }] },
      [
        ['维修类型', '保修'],
        ['寄出快递', '未填写'],
      ],
    ],
    [
      'a latest progress that says nothing',
      'afterSale',
      {
        progressList: [
          { partName: '已签收', createTime: '2024-01-02 10:00' },
          { partName: ' ', description: 'https://x.y/z', createTime: '2024-01-03 10:00' },
        ],
      },
      [
        ['退款金额', '-'],
        ['退回快递单号', '未填写'],
        ['最新进度', '已签收 · 2024-01-02 10:00'],
      ],
    ],
    [
      'progress that says nothing at all',
      'refurbish',
      { progressList: [{ description: ' [] ' }, { createTime: '2024-01-03' }] },
      [['寄出快递', '未填写']],
    ],
  ])('skips %s instead of showing an empty row', (_name, category, detail, expected) => {
    const rows = orderDetailRows(category, detail)!.rows;
    expect(rows.map((row) => [row.key, row.text])).toEqual(expected);
  });

  it('writes refunds and postage in yuan with the full-width sign', () => {
    const afterSale = orderDetailRows('afterSale', {
      totalAfterSaleMoney: 1250,
      whenRefundText: '原路退回',
      progressList: [{ description: 'see https://x.y [图片]\\n细节' }],
    })!;
    expect(afterSale.rows.map((r) => r.text)).toEqual([
      '￥12.50（原路退回）',
      '未填写',
      'see 图片 细节',
    ]);
    const repair = orderDetailRows('repair', { categoryName: '手表', postageMoney: 800 })!;
    expect(repair.rows.map((r) => r.text)).toEqual(['手表', '未填写', '￥8.00']);
  });
});
