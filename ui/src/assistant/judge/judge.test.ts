import { describe, expect, it } from 'vitest';
import { cannotJudgeTexts } from '../texts';
import { cannotJudgeCopy } from './cannotJudge';
import { canonicalCopyKey, copyKeyAliases } from './copyKeys';
import { exclusionNotes } from './exclusionNotes';
import { missingSourceLabels } from './missingSources';

describe('canonicalCopyKey', () => {
  it('knows every alias of the table', () => {
    expect(copyKeyAliases.size).toBe(104);
  });

  it.each([
    ['REFUND_PENDING', 'unknown_status'],
    ['退款找不到原单', 'orphan'],
    ['refunds_not_reconciled', 'refund_not_reconciled'],
    ['source_unavailable:moments', 'source_unavailable'],
    [' 截断 ', 'detail_truncated'],
    ['x_original_order_y', 'orphan'],
    ['order_paid_at_gap', 'payment_time_missing'],
    ['scope_uncertain_2', 'classification_gap'],
    ['foo_truncated_x', 'detail_truncated'],
    ['erp_moments_unavailable', 'source_unavailable'],
    ['late_refund_check', 'unknown_status'],
    ['xyz_base', 'no_comparable_base'],
    ['something_else', ''],
    ['', ''],
  ])('%s is %s', (raw, key) => {
    expect(canonicalCopyKey(raw)).toBe(key);
  });
});

describe('missingSourceLabels', () => {
  it('collects the labels in order of first appearance, each once', () => {
    expect(
      missingSourceLabels({
        rawKey: 'orders_unavailable',
        missingSources: 'chat；订单与退款,  moments',
        coverage: { refunds: { status: 'unavailable' } },
      }),
    ).toEqual(['订单来源未取到', '聊天来源未取到', '退款来源未取到', '朋友圈来源未取到']);
  });
});

describe('cannotJudgeCopy', () => {
  const sourceText = cannotJudgeTexts.source_unavailable;
  it.each([
    [
      'a reason word with the coverage naming the missing source',
      { copyKey: 'source_unavailable:orders', coverage: { refunds: { status: 'unavailable' } } },
      `${sourceText}（退款来源未取到）`,
    ],
    [
      'a missing-source text of the trend',
      { trend: { copy_key: 'source_unavailable', missing_sources: '订单，退款' } },
      `${sourceText}（订单来源未取到、退款来源未取到）`,
    ],
    [
      'a coverage gap that is really an orphan refund',
      { trend: { copy_key: 'refund_or_order_coverage_incomplete', orphan_refund_count: 2 } },
      cannotJudgeTexts.orphan,
    ],
    [
      'a coverage gap that is an unreconciled refund',
      {
        trend: {
          copy_key: 'refund_or_order_coverage_incomplete',
          this_year: { refund_reconciled: false },
        },
      },
      cannotJudgeTexts.unknown_status,
    ],
    [
      'a coverage gap with a source really missing',
      {
        trend: { copy_key: 'refund_or_order_coverage_incomplete', orphan_refund_count: 2 },
        coverage: { orders: { status: 'unavailable' } },
      },
      `${sourceText}（订单来源未取到）`,
    ],
    [
      'no key: a classification gap counted',
      { trend: { classification: { classification_gap: { count: 1 } } } },
      cannotJudgeTexts.classification_gap,
    ],
    [
      'no key: unattributed orders',
      { trend: { orders_unattributed: { count: 3 } } },
      cannotJudgeTexts.payment_time_missing,
    ],
    [
      'no key: refunds without a refund time',
      { trend: { refund_timing: { refund_time_null: { count: 1 } } } },
      cannotJudgeTexts.unknown_status,
    ],
    [
      'no key, complete data',
      { trend: { comparability: 'complete' } },
      cannotJudgeTexts.unknown_status,
    ],
    [
      'a Chinese message of the backend, glossed',
      { trend: { cannot_judge_message: '本期 paid_at 缺失，暂缓比较' } },
      '本期 支付时间 缺失，暂缓比较',
    ],
    [
      'a message still holding an English word',
      { trend: { cannot_judge_message: 'pending review' } },
      cannotJudgeTexts.unknown_status,
    ],
    ['a Chinese reason word', { reason: '客户要求暂缓' }, '客户要求暂缓'],
  ])('%s', (_, input, text) => {
    expect(cannotJudgeCopy(input).text).toBe(text);
  });

  it('marks free texts as the custom copy', () => {
    expect(cannotJudgeCopy({ message: '暂缓' }).copyKey).toBe('custom_business_copy');
  });
});

describe('exclusionNotes', () => {
  it('counts the bucket names, name by name, bucket before trend', () => {
    expect(
      exclusionNotes({
        trend: {
          refund_classification: { full_refund: { count: 2.9 }, excluded_type: 0 },
          non_consumption_refund_count: 1,
          unsuccessful_refund_count: 4,
        },
        coverage: { refunds: { refund_classification: { pay_status_3: 5 } } },
      }),
    ).toEqual([
      '另有 2 笔整单退已从消费总额排除，不影响本期判断。',
      '另有 1 笔非消费类退款不计入商品与服务消费，不影响本期判断。',
      '另有 4 笔退款未成功不作扣减，不影响本期判断。',
    ]);
  });

  it('reads a bucket list element by element and drops repeats', () => {
    expect(
      exclusionNotes({
        trend: {
          refund_exclusions: [
            { copy_key: 'FULL_RETURN', count: 1 },
            { key: 'cancelled', count: 2 },
            { kind: 'other', count: 1, text: 'erp_order 另行核对' },
            { kind: 'other', count: 0, text: '不计' },
            { reason: 'full', count: 1 },
          ],
        },
      }),
    ).toEqual([
      '另有 1 笔整单退已从消费总额排除，不影响本期判断。',
      '另有 2 笔退款未成功不作扣减，不影响本期判断。',
      '订单记录 另行核对',
    ]);
  });

  it.each([
    [
      { note: '另有 3 笔员工自费订单已剔除', classification: { excluded_count: 3 } },
      ['另有 3 笔非客户消费订单未纳入统计，不影响本期判断。'],
    ],
    [{ note: '另有 3 笔员工自费订单已剔除' }, ['另有 3 笔员工自费订单已剔除，不影响本期判断。']],
    [{ basis_note: '另有2笔退款失败，不影响本期判断；另有 1 笔待查' }, ['另有2笔退款失败，不影响本期判断。']],
    [{ refund_note: '共 5 笔，另有 1 笔整单退。', full_refund_count: 1 }, ['另有 1 笔整单退已从消费总额排除，不影响本期判断。']],
  ])('free sentences of %j', (trend, notes) => {
    expect(exclusionNotes({ trend })).toEqual(notes);
  });
});
