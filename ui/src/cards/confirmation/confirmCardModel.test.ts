import { describe, expect, it } from 'vitest';
import { confirmCardPayload } from './confirmPayload';
import {
  confirmViewKind,
  currentSubstep,
  detailRows,
  mismatchBarText,
  nameMismatches,
  purchaseSubmitFen,
  purchaseTotals,
  sfNoticeAmount,
  shortfallText,
  stepCard,
  subLineParts,
  type SubmitGate,
} from './confirmCardModel';

const payload = (fields: Record<string, unknown>) => confirmCardPayload(fields)!;
const preview = {
  totalMoney: 8800,
  discountMoney: 0,
  postageMoney: 0,
  goodsMoney: 8800,
  productCount: 2,
};
const order = (fields: Record<string, unknown> = {}) =>
  payload({ address_id: 1, total_money_fen: 8800, preview_result: preview, ...fields });
const open: SubmitGate = { submitting: false, locked: false };

describe('view and steps', () => {
  it.each<[Record<string, unknown>, string]>([
    [{ pending_substeps: [{ kind: 'sf_flag' }], recharge: {} }, 'steps'],
    [{ recharge: {} }, 'recharge'],
    [{}, 'purchase'],
  ])('%j shows the %s view', (fields, kind) => {
    expect(confirmViewKind(payload(fields))).toBe(kind);
  });

  it('picks the current step by index and shows nothing past the end', () => {
    const steps = [{ kind: 'sf_flag' }, { kind: 'final_submit' }];
    expect(
      currentSubstep(payload({ pending_substeps: steps, current_substep_index: 1 }))?.kind,
    ).toBe('final_submit');
    expect(
      currentSubstep(payload({ pending_substeps: steps, current_substep_index: '1' }))?.index,
    ).toBe(0);
    expect(
      currentSubstep(payload({ pending_substeps: steps, current_substep_index: 2 })),
    ).toBeNull();
  });

  // The index counts the backend's list as sent: an entry that is no step must not move it onto
  // the next step, whose answer would then go to the wrong question.
  const [sf, final] = [{ kind: 'sf_flag' }, { kind: 'final_submit' }];
  it.each<[string, unknown[], [string, number, number] | null]>([
    ['after an entry that is no step', [null, sf, final], ['sf_flag', 0, 2]],
    ['at an entry that is no step', [sf, 'x', final], null],
  ])('picks the step the index names %s', (_name, steps, expected) => {
    const current = currentSubstep(payload({ pending_substeps: steps, current_substep_index: 1 }));
    expect(current && [current.kind, current.index, current.steps.length]).toEqual(expected);
  });

  it.each<[string, Record<string, unknown>, unknown]>([
    [
      'an SF step with its amount',
      { kind: 'sf_flag', options: [{ label: 'sf_money', value: 1250 }] },
      {
        prompt: '是否由客户承担顺丰运费 ¥12.5？',
        options: [
          { label: '是，客户付', value: true },
          { label: '否，公司付', value: false },
        ],
      },
    ],
    [
      'own options and prompt',
      { kind: 'transshipment', prompt: '转吗？', options: [{ label: '转', value: 'y' }] },
      { title: '确认转运方式', prompt: '转吗？', options: [{ label: '转', value: 'y' }] },
    ],
    [
      'an exchange step',
      { kind: 'temp_change_mapping' },
      { title: '确认换货暂存发出', prompt: '请确认从暂存单提取的换货商品信息' },
    ],
    [
      'an SF step whose amount says nothing',
      { kind: 'sf_flag', options: [{ label: 'sf_money', value: '  ' }, { label: 'sf_money' }] },
      { prompt: '是否由客户承担顺丰运费？' },
    ],
    ['an unknown kind', { kind: 'other' }, null],
  ])('%s', (_name, step, expected) => {
    const card = stepCard(step);
    if (expected === null) expect(card).toBeNull();
    else expect(card).toMatchObject(expected as object);
  });
});

describe('purchase totals and submission', () => {
  it.each<[string, ReturnType<typeof order>, SubmitGate, number | null]>([
    ['a complete order', order(), open, 8800],
    ['while submitting', order(), { submitting: true, locked: false }, null],
    ['while locked', order(), { submitting: false, locked: true }, null],
    ['a missing address', order({ address_id: '', order_items: [{}] }), open, null],
    ['an open guard', order({ duplicate_order_guard: { existing_order_no: 'DG0' } }), open, null],
    [
      'a resolved guard',
      order({ duplicate_order_guard: { existing_order_no: 'DG0', resolved: true } }),
      open,
      8800,
    ],
    [
      'a missing postage figure',
      order({ preview_result: { ...preview, postageMoney: null } }),
      open,
      null,
    ],
    [
      'no amount at all',
      order({ total_money_fen: null, preview_result: { ...preview, totalMoney: null } }),
      open,
      null,
    ],
  ])('%s', (_name, p, gate, fen) => {
    expect(purchaseSubmitFen(purchaseTotals(p), gate)).toBe(fen);
  });

  it('submits the exchange settlement, edited or cleared, without the figure rules', () => {
    const exchange = payload({
      temp_change_consume_list: [{ products: [{ name: 'a', count: 1, productMoneyYuan: 10 }] }],
      preview_result: { temp_change_audit_prediction: { settlement_yuan: 12.345 } },
    });
    const totals = purchaseTotals(exchange);
    expect(totals.shownTotal).toBe(12.345);
    expect(purchaseSubmitFen(totals, open)).toBe(1235);
    expect(purchaseSubmitFen(totals, { ...open, settlementYuan: 0 })).toBe(0);
  });

  it.each<[string, Record<string, unknown>, boolean, string[], [string, string][]]>([
    [
      'free postage',
      { postageMoney: 0, discountMoney: 500 },
      false,
      ['共 2 件', '优惠 5.00'],
      [
        ['货款', '88.00'],
        ['优惠', '5.00'],
        ['邮费', '0.00（免邮）'],
      ],
    ],
    [
      'paid postage with the detail open',
      { postageMoney: 1000, discountMoney: 500 },
      true,
      ['共 2 件', '邮费 10.00'],
      [
        ['货款', '88.00'],
        ['优惠', '5.00'],
      ],
    ],
    [
      'missing postage',
      { postageMoney: null, discountMoney: null },
      false,
      ['共 2 件'],
      [
        ['货款', '88.00'],
        ['优惠', '—'],
        ['邮费', '—（免邮）'],
      ],
    ],
  ])('sub line and detail with %s', (_name, figures, detailOpen, parts, rows) => {
    const totals = purchaseTotals(order({ preview_result: { ...preview, ...figures } }));
    expect(subLineParts(totals, detailOpen)).toEqual(parts);
    expect(detailRows(totals.figures)).toEqual(rows);
  });
});

describe('notices', () => {
  it('words the name mismatch bar for one and several', () => {
    const one = [{ product_id: 'p1', draft_name: '口红', erp_name: '唇膏' }];
    expect(mismatchBarText(nameMismatches(payload({ product_name_mismatches: one })))).toBe(
      '1 处待核：唇膏 名称与 ERP 不一致',
    );
    const two = [...one, { product_id: 'p2', draft_name: 'b', erp_name: 'c' }];
    expect(mismatchBarText(nameMismatches(payload({ product_name_mismatches: two })))).toBe(
      '2 处待核：唇膏 等名称与 ERP 不一致',
    );
  });

  it('passes over mismatch entries that do not name the product and both its names', () => {
    const broken = [null, {}, { product_id: 'p0', draft_name: '  ', erp_name: '唇膏' }];
    const entries = [...broken, { product_id: 'p1', draft_name: 'a', erp_name: { name: 'b' } }];
    expect(nameMismatches(payload({ product_name_mismatches: entries }))).toEqual([]);
    const named = { product_id: 2, draft_name: '口红', erp_name: '唇膏' };
    const both = nameMismatches(payload({ product_name_mismatches: [...entries, named] }));
    expect(mismatchBarText(both)).toBe('1 处待核：唇膏 名称与 ERP 不一致');
  });

  it('counts a mismatch the list repeats once', () => {
    const entry = { product_id: 'p1', draft_name: '口红', erp_name: '唇膏' };
    const repeated = nameMismatches(payload({ product_name_mismatches: [entry, { ...entry }] }));
    expect(repeated).toEqual([{ productId: 'p1', draftName: '口红', erpName: '唇膏' }]);
    expect(mismatchBarText(repeated)).toBe('1 处待核：唇膏 名称与 ERP 不一致');
  });

  it.each<[string, Record<string, unknown>, number | null]>([
    ['an SF figure', { preview_result: { needSf: true, sfMoney: 1500, postageMoney: 1000 } }, 15],
    ['the payload amount', { need_sf: true, sf_money_fen: 900 }, 9],
    [
      'an amount equal to the postage',
      { preview_result: { needSF: true, sfMoneyYuan: 10, postageMoney: 1000 } },
      null,
    ],
    [
      'a flag that is not exactly true',
      { preview_result: { needSf: 'true', sfMoney: 1500 } },
      null,
    ],
  ])('SF notice with %s', (_name, fields, amount) => {
    const p = payload(fields);
    expect(sfNoticeAmount(p, purchaseTotals(p).figures)).toBe(amount);
  });

  it('tells a prepay shortfall only when there is one', () => {
    expect(
      shortfallText(payload({ prepay_balance_check: { balance_fen: 123456, shortfall_fen: 100 } })),
    ).toBe('预存款余额 ¥1,234.56，不足支付本单，提交后需创建收钱吧补差收款 ¥1.00');
    expect(
      shortfallText(payload({ preview_result: { _prepay_balance_check: { shortfall_fen: 0 } } })),
    ).toBe('');
  });
});
