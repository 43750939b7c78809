// Which sources an answer rests on, up to when, and how much they hold. A source that was not
// read shows as unavailable, never as zero; the two chat sources are counted apart.
import {
  firstOfValues,
  labelFor,
  member,
  isFields,
  asFields,
  firstGiven,
  wordedText,
  idOf,
  amountOf,
  countOf,
  dateAt,
  listOf,
  type Fields,
} from '../../fields/readers';
import { yuanText } from '../display/amounts';
import { duplicateTag } from '../display/evidence';
import { glossedOr } from '../display/glossary';
import { exclusionNotes } from '../judge/exclusionNotes';
import { cannotJudgeTexts, coverageTexts } from '../texts';
import { localChatDays, type LocalChatResult } from './localChat';
import { nonTextCounts } from './nonText';

export type CoverageKey = keyof typeof coverageTexts.labels;
type ChatKey = 'chat.vornik' | 'chat.windows_local';

export interface CoverageItem {
  key: CoverageKey;
  label: string;
  status: string;
  statusLabel: string;
  available: boolean;
  asOf: string;
  coverageUntil: string;
  truncated: boolean;
  count: number | null;
  // The count is the most that was asked for: there may be more.
  countAtLeast: boolean;
  windowDays: number | null;
  duplicateText: string;
  note: string;
}

export interface SourceNote {
  key: ChatKey;
  label: string;
  text: string;
}

export interface RechargeSummary {
  status: string;
  count: number | null;
  amountText: string;
  note: string;
}

export interface CoverageView {
  items: CoverageItem[];
  nonTextNotes: SourceNote[];
  systemNotes: SourceNote[];
  scopeText: string;
  financeDataThrough: string;
  chatAsOf: string;
  windowsChatAsOf: string;
  momentsAsOf: string;
  recharge: RechargeSummary | null;
  exclusionNotes: string[];
  truncationNotice: string;
}

export function sourceStatusLabel(status: unknown): string {
  const word = wordedText(status);
  if (word === '') return coverageTexts.noStatus;
  return labelFor(coverageTexts.statusLabels, word) ?? word;
}

const availableStatuses = ['ok', 'ready', 'partial'];

export function analyzableCount(source: unknown): number | null {
  for (const name of ['analyzable_count', 'evidence_count', 'count']) {
    const value = amountOf(member(source, name), { numbersOnly: true });
    if (value !== null && value >= 0) return Math.trunc(value);
  }
  return null;
}

const pad = (n: number) => String(n).padStart(2, '0');

// The collector's epoch time as a local time; a text stays as it is.
export function localTimeText(value: unknown): string {
  const number = amountOf(value, { numbersOnly: true });
  if (number === null) return wordedText(value);
  const at = dateAt(number < 1e12 ? number * 1000 : number);
  if (at === null) return '';
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())} ${pad(
    at.getHours(),
  )}:${pad(at.getMinutes())}`;
}

function item(key: CoverageKey, fields: Partial<CoverageItem>): CoverageItem {
  const status = fields.status ?? 'unavailable';
  return {
    key,
    label: coverageTexts.labels[key],
    status,
    statusLabel: sourceStatusLabel(status),
    available: availableStatuses.includes(status),
    asOf: '',
    coverageUntil: '',
    truncated: false,
    count: null,
    countAtLeast: false,
    windowDays: null,
    duplicateText: '',
    note: '',
    ...fields,
  };
}

// A window is a whole number of days; "近 -2.5 天" would name none.
const windowOf = (source: unknown) => {
  const days = amountOf(member(source, 'window_days'), { numbersOnly: true });
  return days !== null && Number.isInteger(days) && days > 0 ? days : null;
};

function phoneSource(chat: unknown): unknown {
  if (isFields(member(chat, 'vornik'))) return member(chat, 'vornik');
  const own = ['status', 'as_of', 'window_days'].some((name) => member(chat, name) !== undefined);
  return own ? chat : {};
}

function phoneItem(chat: unknown): CoverageItem {
  const source = phoneSource(chat);
  const status = wordedText(member(source, 'status')) || 'unavailable';
  const asOf = firstOfValues([member(source, 'as_of'), member(chat, 'as_of')], wordedText);
  const count = analyzableCount(source);
  const available = availableStatuses.includes(status);
  return item('chat.vornik', {
    status,
    statusLabel:
      available && count === 0 ? coverageTexts.noTextInWindow : sourceStatusLabel(status),
    asOf,
    coverageUntil: wordedText(member(source, 'coverage_until')) || asOf,
    truncated: member(source, 'truncated') === true,
    count,
    windowDays: windowOf(source),
    duplicateText: duplicateTag(source),
    note: glossedOr(wordedText(member(source, 'note')), coverageTexts.phoneNote),
  });
}

// The workstation's item and the record its non-text counts come from.
function workstationItem(
  chat: unknown,
  local: LocalChatResult | null,
  csWxId: string,
): [CoverageItem, unknown] {
  const unavailable = (note: string) => item('chat.windows_local', { note });
  if (csWxId.trim() === '') return [unavailable(coverageTexts.noWorkAccount), null];
  const backend = member(chat, 'windows_local');
  let result: CoverageItem;
  let source: unknown;
  if (isFields(backend) && wordedText(backend.status) !== '') {
    const asOf = wordedText(backend.as_of);
    source = backend;
    result = item('chat.windows_local', {
      status: wordedText(backend.status),
      asOf,
      coverageUntil: wordedText(backend.coverage_until) || asOf,
      truncated: backend.truncated === true,
      count: analyzableCount(backend),
      windowDays: windowOf(backend),
      duplicateText: duplicateTag(backend),
      note: glossedOr(wordedText(backend.note), coverageTexts.windowsBackendNote),
    });
  } else if (local?.ok === true) {
    const fetchedAt = localTimeText(local.fetched_at);
    const count = analyzableCount(local);
    const atLeast = count !== null && count >= local.limit;
    source = local;
    result = item('chat.windows_local', {
      status: 'ok',
      asOf: fetchedAt,
      coverageUntil: fetchedAt,
      count,
      countAtLeast: atLeast,
      windowDays: windowOf(local),
      duplicateText: duplicateTag(local),
      note: coverageTexts.windowsLocalNote(
        windowOf(local) ?? localChatDays,
        atLeast ? coverageTexts.atLeast(count) : String(count ?? 0),
      ),
    });
  } else {
    return [unavailable(coverageTexts.windowsUnavailable), local];
  }
  if (result.available) {
    result.statusLabel =
      result.count === 0 ? coverageTexts.unverifiedNoText : coverageTexts.unverified;
  }
  return [result, source];
}

function nonTextNote(chatItem: CoverageItem, source: unknown): string {
  const counts = nonTextCounts(source);
  if (!chatItem.available || counts === null || counts.real === null) return '';
  const p = `${chatItem.label}：`;
  const c = counts.real;
  if (c > 0) {
    const kind = counts.images === c ? coverageTexts.imageKind : coverageTexts.nonTextKind;
    if (counts.truncated) return coverageTexts.nonTextTruncated(p, c, kind);
    if (chatItem.count === 0) return coverageTexts.nonTextNoText(p, c, kind);
    return coverageTexts.nonText(p, c, kind);
  }
  if (counts.truncated) return coverageTexts.nonTextLowerBound(p);
  return chatItem.count === 0 ? coverageTexts.nothingAtAll(p) : '';
}

function systemNote(chatItem: CoverageItem, source: unknown): string {
  const system = nonTextCounts(source)?.system ?? 0;
  return chatItem.available && system > 0 ? coverageTexts.systemNotice(system) : '';
}

function scopeText(sources: [CoverageItem, unknown][]): string {
  const lines: string[] = [];
  let someWithoutText = false;
  let notSilence = false;
  for (const [chatItem, source] of sources) {
    if (!chatItem.available || chatItem.count === null) continue;
    const counts = nonTextCounts(source);
    const real = counts?.real ?? 0;
    const system = counts?.system ?? 0;
    if (real === 0 && system === 0) continue;
    if (chatItem.count === 0) {
      someWithoutText = true;
      if (real > 0) notSilence = true;
    }
    const parts = [
      chatItem.count === 0
        ? coverageTexts.scopeNoText
        : coverageTexts.scopeAnalyzable(chatItem.count),
    ];
    if (real > 0) parts.push(coverageTexts.scopeNonText(real, counts?.images === real));
    if (system > 0) parts.push(coverageTexts.scopeSystem(system));
    lines.push(`${coverageTexts.scopeShort[chatItem.key as ChatKey]} ${parts.join('、')}`);
  }
  if (lines.length === 0) return '';
  const lead = someWithoutText ? coverageTexts.scopeCoverage : coverageTexts.scopeRange;
  return `${lead}${lines.join('；')}${notSilence ? coverageTexts.scopeNotSilence : ''}。`;
}

// Recharge amounts in fen: digits are fen, a decimal text is yuan; commas are ignored.
function fenOf(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? Math.round(value) : null;
  if (typeof value !== 'string') return null;
  const text = value.replace(/,/g, '').trim();
  if (/^[+-]?\d+$/.test(text)) return Number(text);
  if (/^[+-]?\d*\.\d+$/.test(text)) return Math.round(Number((Number(text) * 100).toPrecision(12)));
  return null;
}

function rechargeSummary(assets: unknown): RechargeSummary | null {
  if (!isFields(assets)) return null;
  const record = isFields(assets.recharge) ? assets.recharge : member(assets, 'prepay');
  const items = listOf(assets.items).filter(isFields);
  const succeeded = items.filter((entry) => idOf(entry.status) === '2');
  const records = succeeded.length > 0 ? succeeded : items;
  const fen = records.map((entry) => fenOf(entry.prepay_money)).filter((n) => n !== null);
  const sum = fen.length === 0 ? undefined : fen.reduce((total, n) => total + n, 0) / 100;
  const count = countOf(member(record, 'count')) ?? (items.length > 0 ? records.length : null);
  return {
    status: firstOfValues([member(record, 'status'), assets.status], wordedText) || 'ok',
    count,
    amountText: yuanText(
      firstGiven(
        asFields(record),
        ['amount_yuan', 'recharge_yuan', 'balance_yuan'],
        { blankCounts: true },
      ) ?? sum,
    ),
    note: glossedOr(
      firstOfValues([member(record, 'note'), assets.note], wordedText),
      coverageTexts.rechargeNote,
    ),
  };
}

export interface CoverageInput {
  brief: unknown;
  coverage?: unknown;
  localChatState: LocalChatResult | null;
  csWxId: string;
  erpLinked?: boolean;
  // Without a brief its sources are still being read, or were not read at all.
  briefFailed?: boolean;
}

const technicalOrdersNote = /erp_order_refund|parent_id|total_money|refund_basis/i;
const technicalLevelNote = /years_level|source_field|erp_customer_label/i;

export function coverageView(input: CoverageInput): CoverageView {
  const { brief, localChatState, csWxId } = input;
  const linked = input.erpLinked ?? true;
  const coverage = isFields(input.coverage)
    ? input.coverage
    : isFields(member(brief, 'coverage'))
      ? (member(brief, 'coverage') as Fields)
      : {};
  const chat = coverage.chat;
  const trend = member(brief, 'trend');
  const orders = coverage.orders;
  const level = coverage.level;

  const phone = phoneItem(chat);
  const [workstation, workstationSource] = workstationItem(chat, localChatState, csWxId);
  const moments = coverage.moments;
  const momentsStatus = wordedText(member(moments, 'status')) || 'unavailable';
  const momentsAsOf = wordedText(member(moments, 'as_of'));
  const momentsCount =
    ['count', 'fetched_count', 'evidence_count']
      .map((name) => amountOf(member(moments, name), { numbersOnly: true }))
      .find((n): n is number => n !== null && n >= 0) ?? null;

  const financeDataThrough = linked
    ? firstOfValues([
        member(brief, 'finance_data_through'),
        member(brief, 'data_through'),
        coverage.finance_data_through,
        coverage.data_through,
        member(trend, 'finance_data_through'),
        member(trend, 'data_through'),
        member(orders, 'finance_data_through'),
        member(orders, 'data_through'),
        member(orders, 'as_of'),
      ], wordedText)
    : '';
  const notLinked = (key: CoverageKey) =>
    item(key, { statusLabel: coverageTexts.notLinked, note: coverageTexts.notLinked });
  const briefRead = isFields(brief) || isFields(input.coverage);
  const unreadStatus = input.briefFailed ? 'failed' : 'loading';
  const erpStatus = (source: unknown) =>
    briefRead ? wordedText(member(source, 'status')) || 'ok' : unreadStatus;
  const ordersNote = wordedText(member(orders, 'note'));
  const levelNote = wordedText(member(level, 'note'));
  const levelAsOf = wordedText(member(level, 'as_of'));
  const ordersItem = linked
    ? item('orders', {
        status: erpStatus(orders),
        asOf: financeDataThrough,
        coverageUntil: wordedText(member(orders, 'coverage_until')) || financeDataThrough,
        truncated:
          member(orders, 'truncated') === true ||
          member(coverage, 'order_details', 'truncated') === true,
        note:
          ordersNote === '' || technicalOrdersNote.test(ordersNote)
            ? coverageTexts.ordersNote
            : glossedOr(ordersNote, coverageTexts.ordersNote),
      })
    : notLinked('orders');
  const levelItem = linked
    ? item('level', {
        status: erpStatus(level),
        asOf: levelAsOf || financeDataThrough,
        coverageUntil:
          firstOfValues([member(level, 'coverage_until'), levelAsOf], wordedText)
            || financeDataThrough,
        note:
          levelNote === '' || technicalLevelNote.test(levelNote)
            ? coverageTexts.levelNote
            : glossedOr(levelNote, coverageTexts.levelNote),
      })
    : notLinked('level');

  const chatSources: [CoverageItem, unknown][] = [
    [phone, phoneSource(chat)],
    [workstation, workstationSource],
  ];
  const notes = (build: (chatItem: CoverageItem, source: unknown) => string) =>
    chatSources
      .map(([chatItem, source]) => ({
        key: chatItem.key as ChatKey,
        label: chatItem.label,
        text: build(chatItem, source),
      }))
      .filter((note) => note.text !== '');

  return {
    items: [
      phone,
      workstation,
      item('moments', {
        status: momentsStatus,
        asOf: momentsAsOf,
        coverageUntil: wordedText(member(moments, 'coverage_until')) || momentsAsOf,
        truncated: member(moments, 'truncated') === true,
        count: momentsCount === null ? null : Math.trunc(momentsCount),
        windowDays: windowOf(moments),
        duplicateText: duplicateTag(moments),
        note: glossedOr(
          wordedText(member(moments, 'note')),
          momentsStatus === 'ok' ? coverageTexts.momentsOk : coverageTexts.momentsMissing,
        ),
      }),
      ordersItem,
      levelItem,
    ],
    nonTextNotes: notes(nonTextNote),
    systemNotes: notes(systemNote),
    scopeText: scopeText(chatSources),
    financeDataThrough,
    chatAsOf: phone.asOf,
    windowsChatAsOf: workstation.asOf,
    momentsAsOf,
    recharge: linked ? rechargeSummary(member(brief, 'assets')) : null,
    exclusionNotes: linked ? exclusionNotes({ trend, coverage }) : [],
    truncationNotice: linked && ordersItem.truncated ? cannotJudgeTexts.detail_truncated : '',
  };
}

// The badge text of an item's count: "（12条）", "（至少 200条）", or nothing for none or 0.
export function countBadgeText(coverageItem: CoverageItem): string {
  const { count } = coverageItem;
  if (count === null || count <= 0) return '';
  return `（${coverageItem.countAtLeast ? coverageTexts.atLeast(count) : count}条）`;
}
