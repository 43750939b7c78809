import { describe, expect, it } from 'vitest';
import {
  activityGroups,
  activityOptions,
  amountFigures,
  confirmCardPayload,
  confirmProductGroups,
  duplicateGuardPrompt,
  duplicateOrderGuard,
  exchangeConsumeGroups,
  exchangeSettlement,
  giftOptions,
  groupMoney,
  isConfirmCardShowable,
  isPrepayRecharge,
  isQuotableText,
  lockedTotalFen,
  missingAddress,
  missingPayTime,
  previewOf,
  remarkConfirmPrompt,
  remarkQuotes,
  settlementPrediction,
  type ConfirmPayload,
} from '.';

const payload = (fields: Record<string, unknown>) => confirmCardPayload(fields)!;

describe('payload normalisation', () => {
  it.each<[string, unknown, unknown]>([
    ['not an object', [1], null],
    [
      'an inner card over the outer payload',
      { a: 1, b: 1, order_confirm_card: { b: 2 } },
      { a: 1, b: 2 },
    ],
    [
      'the duplicate card when there is no order card',
      { order_confirm_card: 'x', duplicate_order_confirm_card: { b: 3 } },
      { b: 3 },
    ],
    [
      'an outer guard that the inner card nulls',
      { duplicate_order_guard: { g: 1 }, order_confirm_card: { duplicate_order_guard: null } },
      { duplicate_order_guard: { g: 1 } },
    ],
  ])('%s', (_name, value, expected) => {
    expect(confirmCardPayload(value)).toEqual(expected);
  });

  it.each<[string, Record<string, unknown>, boolean]>([
    ['flow on the preview', { preview_result: { flow_type: 'prepay_recharge' } }, true],
    ['the card type', { card_type: 'prepay_recharge_preview' }, true],
    ['a recharge record', { recharge: { money_fen: 100 } }, true],
    ['a plain order', { flow: 'purchase', recharge: 'no' }, false],
  ])('a recharge by %s', (_name, fields, expected) => {
    expect(isPrepayRecharge(payload(fields))).toBe(expected);
  });
});

describe('figures and the locked total', () => {
  it('reads yuan, else fen, and lists the missing blocking figures in order', () => {
    const figures = amountFigures({
      totalMoneyYuan: '',
      shouldPay: 12345.4,
      discountMoney: 0,
      taxation: 5,
      sfMoneyYuan: 'x',
    });
    expect(figures).toEqual({
      total: 123.45,
      discount: 0,
      postage: null,
      taxation: 0.05,
      goods: null,
      sf: null,
      missing: ['postage', 'goods'],
      blocked: true,
    });
  });

  const groups = confirmProductGroups(
    payload({ order_items: [{ product_id: 'p', count: 2, unit_price_yuan: 10.005 }] }),
  );
  it.each<[string, Record<string, unknown>, number | null]>([
    [
      'payload fen over everything',
      { total_money_fen: 8800, locked_total_yuan: 1, preview_result: { totalMoney: 1 } },
      8800,
    ],
    ['a fen text, rounded', { lockedTotalFen: '99.6' }, 100],
    [
      'payload yuan over the preview',
      { totalMoneyYuan: '1.005', preview_result: { totalMoney: 1 } },
      101,
    ],
    [
      'a yuan value that does not convert',
      { locked_total_yuan: 'n/a', preview_result: { shouldPay: 7 } },
      7,
    ],
    ['the groups last', { preview_result: { totalMoney: null } }, 2001],
  ])('%s', (_name, fields, fen) => {
    expect(lockedTotalFen(payload(fields), groups)).toBe(fen);
  });

  it('is missing without any amount or group', () => {
    expect(lockedTotalFen(payload({}), [])).toBeNull();
  });
});

describe('product groups', () => {
  it('prefers the preview categories and normalises their rows', () => {
    const p = payload({
      order_items: [{ product_id: 'ignored' }],
      preview_result: {
        orderChildList: [
          {
            productCategoryId: 7,
            productCategoryName: '洗护',
            postage: 500,
            activityList: ['满减'],
            productList: [
              {
                productId: 'a',
                erp_product_name: '洗发水',
                count: 3,
                discountCount: 1,
                productPrice: 1990,
              },
              { productNo: 'N2', count: 1 },
            ],
          },
        ],
      },
    });
    const [group] = confirmProductGroups(p);
    expect(group).toMatchObject({
      key: '7',
      productCategoryName: '洗护',
      productCount: 4,
      postageMoneyYuan: 5,
      discountMoneyYuan: 0,
      totalBeforeMoneyYuan: 59.7,
      totalMoneyYuan: null,
    });
    expect(
      group.productList.map((row) => [row.productName, row.productMoneyYuan, row.discountCount]),
    ).toEqual([
      ['洗发水', 59.7, 1],
      ['N2', null, 0],
    ]);
    expect(groupMoney([group])).toBe(59.7);
  });

  it('builds categories and a loose group from order items priced by items_detail', () => {
    const p = payload({
      order_items: [
        {
          product_category_name: '',
          products: [{ product_id: 'a', buy_count: 2, give_count: 1 }],
        },
        { productNo: 'B1', count: 0, give_count: 2 },
        { name: '无价商品', count: 1 },
      ],
      items_detail: [
        { productId: 'a', unit_price_fen: 1000 },
        { product_no: 'B1', unitPriceYuan: 3 },
        { product_no: 'B1', unitPriceYuan: 99 },
      ],
    });
    const groups = confirmProductGroups(p);
    expect(
      groups.map((g) => [g.key, g.productCategoryName, g.productCount, g.totalMoneyYuan]),
    ).toEqual([
      ['0', '品类 1', 3, 20],
      ['default-items', '选购商品', 3, null],
    ]);
    expect(groups[1].productList.map((row) => [row.productName, row.productMoneyYuan])).toEqual([
      ['B1', 6],
      ['无价商品', null],
    ]);
    expect(groupMoney(groups)).toBe(26);
  });

  it('takes items_detail as the product list when there are no order items', () => {
    const groups = confirmProductGroups(
      payload({ items_detail: [{ product_name: '面霜', count: 2, total_money_yuan: 30 }] }),
    );
    expect(groups).toHaveLength(1);
    expect(groups[0]).toMatchObject({ key: 'default-items', productCount: 2, totalMoneyYuan: 30 });
  });

  it('groups categories by their joined activity names', () => {
    // Without a total, a row of unknown amount leaves the group's total missing.
    const child = (id: string, activityList: unknown[], totalMoney?: number) => ({
      productCategoryId: id,
      activityList,
      totalMoney,
      productList: [{ count: 1 }],
    });
    const groups = confirmProductGroups(
      payload({
        preview_result: {
          orderChildList: [
            child('a', [], 100),
            child('b', ['满减', { activityName: '赠品' }], 200),
            child('c', [], 300),
            child('d', [{ name: '满减' }, '赠品'], 400),
            child('e', ['限时']),
          ],
        },
      }),
    );
    expect(
      activityGroups(groups).map((g) => [
        g.activityNames,
        g.children.map((c) => c.key),
        g.subtotal,
      ]),
    ).toEqual([
      [[], ['a', 'c'], 4],
      [['满减', '赠品'], ['b', 'd'], 6],
      [['限时'], ['e'], null],
    ]);
  });
});

describe('exchange', () => {
  const exchange = payload({
    pending_substeps: [
      { kind: 'sf_flag' },
      { kind: 'temp_change_mapping', consume_summary: [{ name: '空组', products: [] }] },
    ],
    temp_change_consume_list: [
      {
        productCategoryName: '旧色号',
        tempOrderProductList: [
          { product_name: '口红 01', count: 2, unit_price_fen: 5000 },
          { count: 0 },
        ],
      },
    ],
    preview_result: {
      orderChildList: [{ productList: [{ productName: '口红 02', count: 2, productPrice: 6000 }] }],
    },
  });

  it('takes the first list that yields groups, keeping named or counted products', () => {
    const groups = exchangeConsumeGroups(exchange);
    expect(groups).toEqual([
      {
        key: '0',
        productCategoryName: '旧色号',
        totalMoneyYuan: 100,
        products: [
          {
            key: '0',
            productName: '口红 01',
            productNo: '',
            count: 2,
            productPriceYuan: 50,
            productMoneyYuan: 100,
          },
        ],
      },
    ]);
  });

  it('settles against the lists without a prediction, else takes the prediction', () => {
    const groups = confirmProductGroups(exchange);
    const consume = exchangeConsumeGroups(exchange);
    expect(exchangeSettlement(consume, groups, null)).toEqual({
      consumedYuan: 100,
      sentYuan: 120,
      settlementYuan: 20,
    });
    const prediction = settlementPrediction({
      temp_change_audit_prediction: { settlement_fen: 1550, before_money_yuan: 90 },
    });
    expect(prediction).toEqual({ settlementYuan: 15.5, beforeMoneyYuan: 90, afterMoneyYuan: null });
    expect(exchangeSettlement(consume, groups, prediction)).toEqual({
      consumedYuan: 90,
      sentYuan: 120,
      settlementYuan: 15.5,
    });
    expect(
      settlementPrediction({ tempChangeAuditPrediction: { before_money_yuan: 1 } }),
    ).toBeNull();
  });

  it('never settles below zero', () => {
    const consume = exchangeConsumeGroups(
      payload({
        tempChangeConsumeList: [{ products: [{ name: 'x', count: 1, productMoneyYuan: 500 }] }],
      }),
    );
    expect(exchangeSettlement(consume, [], null).settlementYuan).toBe(0);
  });
});

describe('missing address and pay time', () => {
  it.each<[string, Record<string, unknown>, boolean]>([
    ['a recharge', { recharge: {}, missing_address: true }, false],
    ['the preview flag', { preview_result: { missingAddress: true }, address_id: 3 }, true],
    ['an explicit false', { missing_address: false, order_items: [{}] }, false],
    [
      'an address id on the preview',
      { order_items: [{}], preview_result: { addressId: 9 } },
      false,
    ],
    [
      'an address line',
      { order_items: [{}], preview_result: { receiverAddress: ' 杭州 ' } },
      false,
    ],
    ['a blank address line', { order_items: [{}], address_display: ' ' }, true],
    ['a consume list', { items_detail: [{}], tempOrderProductCategoryList: [{}] }, false],
    [
      'a mapping step',
      { order_items: [{}], pending_substeps: [{ kind: 'temp_change_mapping' }] },
      false,
    ],
    ['products and no address', { preview_result: { order_child_list: [{}] } }, true],
    ['a null address id and no products', { address_id: null }, true],
    ['nothing at all', {}, false],
  ])('%s', (_name, fields, expected) => {
    expect(missingAddress(payload(fields))).toBe(expected);
  });

  it.each<[Record<string, unknown>, boolean]>([
    [{ missingPayTime: true }, true],
    [{ recharge: { missing_pay_time: true } }, true],
    [{ preview_result: { missingPayTime: true } }, true],
    [{ missing_pay_time: 'true' }, false],
  ])('pay time missing for %j: %s', (fields, expected) => {
    expect(missingPayTime(payload(fields))).toBe(expected);
  });
});

describe('duplicate-order guard', () => {
  const guarded = (guard: Record<string, unknown>, extra: Record<string, unknown> = {}) =>
    payload({ duplicate_order_guard: guard, ...extra });

  it.each<[string, Record<string, unknown>, string, string]>([
    ['PAID in capitals', { status: 'PAID' }, '已支付', '¥0'],
    ['a text with 已付', { existing_status: '客户已付款' }, '已支付', '¥0'],
    ['another status', { status_label: 'auditing' }, '待审核', '¥0'],
    ['a full-width sign and a blank', { amount_yuan: '￥ 88.00' }, '待审核', '¥88.00'],
    ['a yuan number', { existingAmountYuan: 88.5 }, '待审核', '¥88.5'],
    ['a numeric yuan text', { amountYuan: '12.50' }, '待审核', '¥12.5'],
    ['a fen amount alone', { existing_amount_fen: 8800 }, '待审核', '¥88'],
    ['an odd amount text', { amount_yuan: '约百元' }, '待审核', '约百元'],
    // A yuan member that says no amount leaves the word to the next one, never "金额 。".
    [
      'a blank yuan text over fen',
      { amount_yuan: '  ', existing_amount_fen: '', amount_fen: 1250 },
      '待审核',
      '¥12.5',
    ],
    ['a yuan record over fen', { existing_amount_yuan: {}, amountFen: 1250 }, '待审核', '¥12.5'],
    ['a yuan flag alone', { amountYuan: true }, '待审核', '¥0'],
    ['a bare sign alone', { amount_yuan: ' ￥ ' }, '待审核', '¥0'],
  ])('%s', (_name, fields, status, amount) => {
    const guard = duplicateOrderGuard(guarded({ existing_order_no: 'DG1', ...fields }), '林小姐')!;
    expect([guard.existingStatusLabel, guard.existingAmountDisplay]).toEqual([status, amount]);
    expect(guard.body).toBe(`林小姐 24 小时内已有${status}订单 DG1，金额 ${amount}。`);
  });

  it('takes the customer from the guard, the chat, the payload, else a fixed text', () => {
    const name = (p: ConfirmPayload, chat?: string) => duplicateOrderGuard(p, chat)!.customerName;
    expect(name(guarded({ orderNo: 'A', customerName: '甲' }), '乙')).toBe('甲');
    expect(name(guarded({ orderNo: 'A' }), ' ')).toBe('当前客户');
    expect(name(guarded({ orderNo: 'A' }, { preview_result: { buyerName: '丙' } }))).toBe('丙');
    expect(duplicateOrderGuard(guarded({ status: 'paid' }))).toBeNull();
  });

  it('uses the payload itself as the guard when it names an existing order', () => {
    const p = payload({ existingOrderNo: 'DG9', status: 'paid', resolved: true });
    expect(duplicateOrderGuard(p)).toMatchObject({ existingOrderNo: 'DG9', resolved: true });
    expect(isConfirmCardShowable(p)).toBe(true);
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>, string, string]>([
    [
      'an id-only guard without a remark',
      { order_id: 'ID7' },
      {},
      'modify_existing',
      '修改原单 ID7（订单ID：ID7）：请将当前备注/暂存写入原单 ID7',
    ],
    [
      'a remark and a temp save',
      { existing_order_no: 'DG1' },
      { order_remark: ' 加急 ', preview_result: { tempSaveFlag: 1 } },
      'modify_existing',
      '修改原单 DG1：请将备注「加急」及暂存变更写入原单 DG1',
    ],
    [
      'a temp save flag written as a no',
      { existing_order_no: 'DG1' },
      { temp_save_flag: '0', preview_result: { tempSaveFlag: 'false' } },
      'modify_existing',
      '修改原单 DG1：请将当前备注/暂存写入原单 DG1',
    ],
    [
      'a given modify prompt',
      { existing_order_no: 'DG1', modify_action_prompt: '改原单吧' },
      {},
      'modify_existing',
      '改原单吧',
    ],
    [
      'a new order',
      { existing_order_no: 'DG1', status: '已支付' },
      {},
      'create_new',
      '确认另开新单：已知悉 24 小时内已有已支付订单 DG1，确认继续新建订单',
    ],
    ['an unknown action', { existing_order_no: 'DG1' }, {}, 'ignore', ''],
  ])('prompt for %s', (_name, guard, extra, action, prompt) => {
    const p = guarded(guard, extra);
    expect(duplicateGuardPrompt(action, duplicateOrderGuard(p), p)).toBe(prompt);
  });
});

describe('quick switches and remark quotes', () => {
  it('reads activities as texts and objects with their prompts', () => {
    const p = payload({
      selected_activity: '满299减30',
      preview_result: {
        activityAlternatives: [
          ' 满299减30 ',
          '',
          { activity_name: '不参加活动', activity_id: 'none' },
          { title: '第二件半价', id: 5, active: true, message: '换成第二件半价' },
          { key: 'k' },
        ],
      },
    });
    expect(activityOptions(p)).toEqual([
      {
        key: 'activity-0-满299减30',
        label: '满299减30',
        value: '满299减30',
        selected: true,
        prompt: '客服选择：参加「满299减30」',
      },
      {
        key: 'none',
        label: '不参加活动',
        value: 'none',
        selected: false,
        prompt: '客服选择：不参加活动',
      },
      { key: '5', label: '第二件半价', value: '5', selected: true, prompt: '换成第二件半价' },
    ]);
  });

  it('appends a gift count unless the label has one, and matches the longer label', () => {
    const p = payload({
      selectedGift: '小样 × 2',
      gift_candidates: [
        { product_name: '小样', product_id: 'g1', count: 2 },
        { name: '化妆包×1', count: 3 },
        { label: '不要赠品', value: 'x' },
      ],
    });
    expect(giftOptions(p).map((o) => [o.key, o.label, o.selected, o.prompt])).toEqual([
      ['g1', '小样 × 2', true, '客服选择赠品：「小样 × 2」，请更新订单预览'],
      ['化妆包×1', '化妆包×1', false, '客服选择赠品：「化妆包×1」，请更新订单预览'],
      ['x', '不要赠品', false, '客服选择：不要赠品，请更新订单预览'],
    ]);
  });

  it('passes over a chosen entry or a gift count that says nothing', () => {
    const p = payload({
      selected_activity: '  ',
      selectedGift: '',
      gift_candidates: [{ product_name: '小样', count: ' ', give_count: 2 }],
      preview_result: {
        selectedActivity: '第二件半价',
        selected_gift: '小样 × 2',
        activityAlternatives: ['满299减30', '第二件半价'],
      },
    });
    expect(activityOptions(p).map((o) => [o.label, o.selected])).toEqual([
      ['满299减30', false],
      ['第二件半价', true],
    ]);
    expect(giftOptions(p).map((o) => [o.label, o.selected])).toEqual([['小样 × 2', true]]);
  });

  it.each([
    ['客服选择：参加「A」', false],
    ['/help', false],
    ['[图片：a.png]', false],
    ['  ', false],
    ['帮我备注一下加急', true],
  ])('"%s" quotable: %s', (text, quotable) => {
    expect(isQuotableText(text)).toBe(quotable);
  });

  it('offers each quotable candidate once, marking the current remark', () => {
    const p = payload({
      remark: '',
      order_remark: '周五前发货',
      remark_candidates: [
        '周五前发货',
        { content: '周五前发货 ' },
        '/cmd',
        { text: '一二三四五六七八九十一二三四五六七' },
      ],
      raw_remark_quote: '客服选择：不参加活动',
      preview_result: { source_quote_text: '不要发顺丰' },
    });
    const quotes = remarkQuotes(p, '备注已确认：「x」');
    expect(quotes.map((q) => [q.key, q.active])).toEqual([
      ['remark-quote-0-周五前发货', true],
      ['remark-quote-1-一二三四五六七八九十一二三四五六', false],
      ['remark-quote-2-不要发顺丰', false],
    ]);
    expect(quotes[0].prompt).toBe('备注已确认：「周五前发货」，请继续');
    expect(remarkQuotes(payload({}), ' 麻烦加急 ').map((q) => q.text)).toEqual(['麻烦加急']);
    expect(remarkConfirmPrompt('  ')).toBe('');
  });
});

describe('showable', () => {
  it.each<[string, unknown, boolean]>([
    ['not an object', 'x', false],
    ['pending steps even when dirty', { pending_substeps: [{}], preview_dirty: true }, true],
    ['a missing-address flag', { missingAddress: true, preview_dirty: true }, true],
    ['a missing pay time', { recharge: { missingPayTime: true } }, true],
    ['a dirty preview', { preview_dirty: true, preview_result: { a: 1 } }, false],
    ['an empty preview', { preview_result: {} }, false],
    ['a preview member', { preview_result: { totalMoney: 1 } }, true],
    ['order items', { order_items: [1] }, true],
    // Steps decide the card's view: when the index names no step the card would show nothing,
    // so it is no card, whatever else the payload holds.
    [
      'a step after an entry that is no step',
      { pending_substeps: [null, {}], current_substep_index: 1 },
      true,
    ],
    [
      'an index past the steps',
      { pending_substeps: [{}], current_substep_index: 3, order_items: [1] },
      false,
    ],
    ['an index below the steps', { pending_substeps: [{}], current_substep_index: -1 }, false],
    [
      'an index on an entry that is no step',
      { pending_substeps: [{}, 'x', {}], current_substep_index: 1, missing_address: true },
      false,
    ],
  ])('%s', (_name, value, expected) => {
    expect(isConfirmCardShowable(value)).toBe(expected);
  });

  it('keeps reading the preview of a normalised payload', () => {
    expect(previewOf(payload({ preview_result: [1] }))).toEqual({});
  });
});
