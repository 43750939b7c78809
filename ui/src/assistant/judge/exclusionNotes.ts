// Sentences beginning with 另有 that disclose the refunds and orders left out of the figures.
import { member, isFields, wordedText } from '../../fields/readers';
import { glossEvidenceText } from '../display/glossary';
import { exclusionTexts } from '../texts';
import { countIn } from './records';

const fullReturnNames = [
  'excluded_full_return',
  'full_order_refund',
  'full_order_refunds',
  'full_refund',
  'full_refunds',
  'order_refunded_in_full',
  'pay_status_3',
  'original_pay_status_3',
  'excluded_full_order_refund',
  'full_order_refund_count',
  'full_refund_count',
  'pay_status_3_count',
];
const nonConsumptionNames = [
  'excluded_type',
  'non_consumption_refund',
  'non_consumption_refunds',
  'non_consumption',
  'excluded_type_refund',
  'excluded_order_refund',
  'non_purchase_refund',
  'non_purchase',
  'non_consumption_refund_count',
  'excluded_type_refund_count',
];
const unsuccessfulNames = [
  'known_non_success',
  'unsuccessful_refund',
  'unsuccessful_refunds',
  'unsuccessful',
  'failed_or_cancelled',
  'failed_or_cancelled_refund',
  'failed_refund',
  'cancelled_refund',
  'inactive_refund',
  'status_3_4',
  'unsuccessful_refund_count',
  'failed_or_cancelled_refund_count',
  'failed_refund_count',
];

const positive = (value: unknown) => {
  const count = countIn(value);
  return count > 0 ? Math.trunc(count) : 0;
};

const elementKinds: readonly [readonly string[], (n: number) => string][] = [
  [['full', '整单'], exclusionTexts.fullReturn],
  [['non_consumption', 'excluded', '非消费'], exclusionTexts.nonConsumption],
  [['non_success', 'unsuccessful', 'failed', 'cancel', '未成功'], exclusionTexts.unsuccessful],
];

const freePiece = /另有\s*\d+\s*笔[^。；\n]*[。；]?/g;
const keptWords = ['整单', '非消费', '员工自费', '公司赠送', '未成功', '失败', '取消', '未纳入'];

export interface ExclusionInput {
  trend?: unknown;
  coverage?: unknown;
}

export function exclusionNotes({ trend, coverage }: ExclusionInput): string[] {
  const members = [
    member(coverage, 'refunds', 'refund_classification'),
    member(trend, 'refund_classification'),
    member(trend, 'non_blocking_refunds'),
    member(trend, 'excluded_refunds'),
    member(trend, 'refund_exclusions'),
  ];
  const buckets = members.filter(isFields);
  const countFor = (names: readonly string[]) => {
    for (const name of names) {
      for (const holder of [...buckets, trend]) {
        const count = positive(member(holder, name));
        if (count > 0) return count;
      }
    }
    return 0;
  };

  const notes: string[] = [];
  const add = (text: string) => {
    const glossed = glossEvidenceText(text);
    if (glossed !== '' && !notes.includes(glossed)) notes.push(glossed);
  };

  const fullReturns = countFor(fullReturnNames);
  const nonConsumption = countFor(nonConsumptionNames);
  const unsuccessful = countFor(unsuccessfulNames);
  if (fullReturns > 0) add(exclusionTexts.fullReturn(fullReturns));
  if (nonConsumption > 0) add(exclusionTexts.nonConsumption(nonConsumption));
  if (unsuccessful > 0) add(exclusionTexts.unsuccessful(unsuccessful));

  const list = members.find(Array.isArray) as unknown[] | undefined;
  for (const element of list ?? []) {
    const count = positive(element);
    if (!isFields(element) || count === 0) continue;
    const key = ['copy_key', 'key', 'kind', 'reason']
      .map((name) => wordedText(element[name]))
      .find((text) => text !== '')
      ?.toLowerCase();
    const kind = elementKinds.find(([words]) => words.some((word) => key?.includes(word)));
    if (kind) add(kind[1](count));
    else add(wordedText(element.text) || wordedText(element.note));
  }

  const excludedOrders = positive(member(trend, 'classification', 'excluded_count'));
  if (excludedOrders > 0) add(exclusionTexts.excludedOrders(excludedOrders));

  const freeText = [
    member(trend, 'refund_note'),
    member(trend, 'basis_note'),
    member(trend, 'note'),
    member(coverage, 'refunds', 'note'),
    member(coverage, 'orders', 'note'),
  ]
    .filter((text): text is string => typeof text === 'string')
    .join(' ');
  const speaksOf = (piece: string, words: string[]) => words.some((word) => piece.includes(word));
  for (const piece of freeText.match(freePiece) ?? []) {
    if (fullReturns > 0 && speaksOf(piece, ['整单'])) continue;
    if (nonConsumption > 0 && speaksOf(piece, ['非消费'])) continue;
    if (unsuccessful > 0 && speaksOf(piece, ['未成功', '失败', '取消'])) continue;
    if (excludedOrders > 0 && speaksOf(piece, ['非客户消费', '员工自费', '公司赠送'])) continue;
    if (!speaksOf(piece, keptWords)) continue;
    const sentence = glossEvidenceText(piece).replace(/[。；\s]+$/, '');
    add(
      sentence.includes(exclusionTexts.noEffect)
        ? `${sentence}。`
        : `${sentence}${exclusionTexts.noEffectTail}`,
    );
  }
  return notes;
}
