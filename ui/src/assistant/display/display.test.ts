import { describe, expect, it } from 'vitest';
import { yuanText } from './amounts';
import { duplicateTag, toEvidenceItem } from './evidence';
import { withoutExclusionClauses } from './exclusionClauses';
import { glossEvidenceText } from './glossary';

describe('yuanText', () => {
  it.each([
    [1234.5, undefined, '¥1,234.50'],
    [1000, undefined, '¥1,000'],
    [12.0000001, undefined, '¥12'],
    ['2500.75', undefined, '¥2,500.75'],
    [-30, undefined, '¥-30'],
    ['abc', undefined, '待核实'],
    ['', undefined, '待核实'],
    [null, undefined, '待核实'],
    [true, undefined, '待核实'],
    [undefined, '', ''],
  ])('%j gives %s', (value, fallback, expected) => {
    expect(yuanText(value, fallback)).toBe(expected);
  });
});

describe('glossEvidenceText', () => {
  it.each([
    ['erp_order_refund.status = 2', '已成功退款记录'],
    ['PAY_STATUS=3', '整单已退'],
    ['type=18', '员工自费（非客户消费）'],
    ['type 3', '公司赠送'],
    ['type 35', 'type 35'],
    ['orphan_count', 'orphan_count'],
    ['见 orphan 项', '见 退款来源待核对 项'],
    ['periodtotals', 'periodtotals'],
    ['PeriodTotals', '期间汇总'],
    ['source_field=erp_customer_label.years_level；档位按年', '档位按年'],
    ['pay_type=4', '余额支付'],
    ['order_type = 3', '订单类别 = 3'],
    ['paid_gross_yuan', '已支付商品与服务消费'],
    ['net 与 gross', '消费净额 与 消费总额'],
    ['  ', ''],
  ])('%s reads %s', (text, expected) => {
    expect(glossEvidenceText(text)).toBe(expected);
  });
});

describe('duplicateTag', () => {
  it.each([
    [{ duplicate_suspected: 2.7 }, '疑似重复（2 条）'],
    [{ duplicate_suspected: true, duplicate_count: 0 }, '疑似重复'],
    [{ duplicate_risk: true, duplicate_suspected_count: 3 }, '疑似重复（3 条）'],
    [{ duplicate_suspected: { total: 4 } }, '疑似重复（4 条）'],
    [{ duplicate_suspected: { count: 0 } }, '疑似重复'],
    [{ duplicate_count: 5 }, '疑似重复（5 条）'],
    [{}, ''],
    ['text', ''],
  ])('%j gives %s', (record, expected) => {
    expect(duplicateTag(record)).toBe(expected);
  });
});

describe('toEvidenceItem', () => {
  it('takes source, time and quote from the first source reference', () => {
    const item = toEvidenceItem(
      {
        summary: 'paid_at 在本期',
        source_refs: [{ ref: 'erp_order', occurred_at: '2024-05-01', quote: '  已付款 ' }],
        unavailable: 'refund_time_null',
      },
      '事实',
    );
    expect(item).toEqual({
      kind: '事实',
      text: '支付时间 在本期',
      source: '订单记录',
      occurredAt: '2024-05-01',
      quote: '已付款',
      unavailable: true,
      unavailableReason: '缺少退款时间',
      duplicateText: '',
    });
  });

  it('passes over a text or source the glossary takes out whole to the next one', () => {
    const gone = 'source_field=erp_customer_label.years_level';
    const item = toEvidenceItem(
      { text: gone, summary: '近期下单减少', source: gone, source_ref: 'erp_order' },
      '事实',
    );
    expect(item).toMatchObject({ text: '近期下单减少', source: '订单记录' });
  });

  it('reads a plain text with the label and refuses other values', () => {
    expect(toEvidenceItem('erp_order', '推断')).toMatchObject({ kind: '推断', text: '订单记录' });
    expect(toEvidenceItem({ kind: '观察' }, '事实')).toMatchObject({ kind: '观察', text: '' });
    expect(toEvidenceItem(3, '事实')).toBeNull();
  });
});

describe('withoutExclusionClauses', () => {
  it.each([
    ['近期下单减少；另有 2 笔整单退已排除。', '近期下单减少'],
    ['近期下单减少，另有2笔整单退已排除；', '近期下单减少'],
    ['近期下单减少；另有 2 笔整单退已排除；口径一致', '近期下单减少；口径一致'],
    ['另有 1 笔非消费类退款；口径一致', '口径一致'],
    ['近期下单减少。另有 1 笔退款未成功。', '近期下单减少。'],
  ])('%s → %s', (text, expected) => {
    expect(withoutExclusionClauses(text)).toBe(expected);
  });
});
