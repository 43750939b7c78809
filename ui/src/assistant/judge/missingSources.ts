// Which sources were not obtained, in the words the operator reads.
import { member, asFields, firstGiven } from '../../fields/readers';
import { missingSourceTexts } from '../texts';
import { chatStatus } from './records';

type Source = keyof typeof missingSourceTexts;

const tokenSources: Record<Source, readonly string[]> = {
  orders: [
    'orders',
    'order',
    'erp_paid_orders',
    'order_details',
    'erp_order_details',
    'order_coverage_incomplete',
    'orders_unavailable',
  ],
  refunds: [
    'refunds',
    'refund',
    'erp_order_refund',
    'refund_coverage_incomplete',
    'refunds_unavailable',
  ],
  chat: ['chat', 'vornik', 'vornik_current_uin', 'windows_local', 'chat_unavailable'],
  moments: ['moments', 'moment', 'vornik_current_uin_moments', 'moments_unavailable'],
};
const sourceOfToken = new Map(
  (Object.keys(tokenSources) as Source[]).flatMap((source) =>
    tokenSources[source].map((token) => [token, source] as const),
  ),
);
const sourceWords: readonly [string, Source][] = [
  ['订单', 'orders'],
  ['退款', 'refunds'],
  ['聊天', 'chat'],
  ['朋友圈', 'moments'],
];

const trendListNames = [
  'missing_sources',
  'unavailable_sources',
  'cannot_judge_sources',
  'missing_source',
  'unavailable_source',
];

function tokensOf(list: unknown): string[] {
  if (Array.isArray(list)) return list.map((entry) => (typeof entry === 'string' ? entry : ''));
  if (typeof list === 'string') return list.split(/[,，;；\s]+/);
  return [];
}

export interface MissingSourceInput {
  rawKey?: unknown;
  missingSources?: unknown;
  coverage?: unknown;
  trend?: unknown;
}

export function missingSourceLabels(input: MissingSourceInput): string[] {
  const { coverage } = input;
  const tokens = [
    ...tokensOf(input.rawKey),
    ...tokensOf(input.missingSources),
    ...tokensOf(firstGiven(asFields(input.trend), trendListNames, { blankCounts: true })),
  ];
  const statuses: [Source, unknown][] = [
    ['orders', member(coverage, 'orders', 'status')],
    ['refunds', member(coverage, 'refunds', 'status')],
    ['chat', chatStatus(coverage)],
    ['moments', member(coverage, 'moments', 'status')],
  ];
  for (const [source, status] of statuses) if (status === 'unavailable') tokens.push(source);

  const sources: Source[] = [];
  const add = (source: Source) => {
    if (!sources.includes(source)) sources.push(source);
  };
  for (const raw of tokens) {
    const token = raw.trim();
    if (token === '') continue;
    const known = sourceOfToken.get(token) ?? sourceOfToken.get(token.toLowerCase());
    if (known) add(known);
    else for (const [word, source] of sourceWords) if (token.includes(word)) add(source);
  }
  return sources.map((source) => missingSourceTexts[source]);
}
