import {
  isFields,
  firstGiven,
  idOf,
  amountOf,
  dateAt,
  timeOfText,
  listOf,
  firstOfEach,
  type Fields,
} from '../../fields/readers';
import { candidateTexts as texts } from './texts';

export interface CandidateItem {
  name: string;
  spec: string;
  count: number;
}

export interface RepurchaseCandidate {
  candidateId: string;
  orderNo: string;
  createdAt: unknown;
  statusLabel: string;
  label: string;
  items: CandidateItem[];
  totalUnits: number;
  summary: string;
  timeAndUnitsText: string;
  meta: string;
}

export interface RepurchaseCandidateList {
  kind: 'repurchase_candidates';
  sessionId: string;
  question: string;
  expiresAt: unknown;
  candidates: RepurchaseCandidate[];
}

const pad = (value: number) => String(value).padStart(2, '0');

function candidateTime(value: unknown): Date | null {
  const time = typeof value === 'number' ? value : timeOfText(value);
  return time === null ? null : dateAt(time);
}

export function expiryOf(value: unknown): number | null {
  return candidateTime(value)?.getTime() ?? null;
}

const dayStart = (date: Date) =>
  new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();

// "今天 HH:mm", "昨天", "<d> 天前", else the month and day (with the year when another year).
export function candidateTimeText(value: unknown, now: number): string {
  const time = candidateTime(value);
  if (!time) return '';
  const today = new Date(now);
  if (dayStart(time) === dayStart(today)) {
    return texts.today(`${pad(time.getHours())}:${pad(time.getMinutes())}`);
  }
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  if (dayStart(time) === yesterday.getTime()) return texts.yesterday;
  const days = Math.floor(Math.max(0, now - time.getTime()) / 86_400_000);
  if (days >= 2 && days <= 7) return texts.daysAgo(days);
  const monthDay = `${time.getMonth() + 1}-${time.getDate()}`;
  return time.getFullYear() === today.getFullYear()
    ? monthDay
    : `${time.getFullYear()}-${monthDay}`;
}

const shownCount = (item: Fields) => {
  const count = amountOf(firstGiven(item, ['count', 'qty'], { blankCounts: true }));
  return count !== null && count > 0 ? count : 1;
};

function summaryOf(items: Fields[], label: string, totalUnits: number): string {
  const named = items.filter((item) => idOf(item.name) !== '');
  if (named.length === 0) return label;
  const parts = named.map((item) => {
    const spec = idOf(item.spec);
    return `${idOf(item.name)}${spec ? `(${spec})` : ''}×${shownCount(item)}`;
  });
  if (parts.length <= 2) return parts.join('、');
  return `${parts.slice(0, 2).join('、')}${texts.moreItems(totalUnits)}`;
}

function readCandidate(entry: unknown, now: number): RepurchaseCandidate | null {
  if (!isFields(entry)) return null;
  const candidateId = idOf(entry.candidate_id);
  if (candidateId === '') return null;
  const rawItems = listOf(entry.items).filter(isFields);
  const totalUnits = rawItems.reduce((total, item) => {
    const count = amountOf(firstGiven(item, ['count', 'qty'], { blankCounts: true }));
    return count !== null && count > 0 ? total + count : total;
  }, 0);
  const label = idOf(entry.label);
  const statusLabel = idOf(entry.status_label);
  const time = candidateTimeText(entry.created_at, now);
  const units = texts.units(totalUnits);
  return {
    candidateId,
    orderNo: idOf(entry.order_no),
    createdAt: entry.created_at,
    statusLabel,
    label,
    items: rawItems.map((item) => ({
      name: idOf(item.name),
      spec: idOf(item.spec),
      count: shownCount(item),
    })),
    totalUnits,
    summary: summaryOf(rawItems, label, totalUnits),
    timeAndUnitsText: time ? `${time} · ${units}` : units,
    meta: [time, units, statusLabel].filter(Boolean).join(' · '),
  };
}

const readTexts = [
  'candidateId',
  'orderNo',
  'statusLabel',
  'label',
  'summary',
  'timeAndUnitsText',
  'meta',
] as const;

const isReadItem = (item: unknown) =>
  isFields(item) &&
  typeof item.name === 'string' &&
  typeof item.spec === 'string' &&
  typeof item.count === 'number';

const isReadCandidate = (entry: unknown) =>
  isFields(entry) &&
  readTexts.every((name) => typeof entry[name] === 'string') &&
  typeof entry.totalUnits === 'number' &&
  Array.isArray(entry.items) &&
  entry.items.every(isReadItem);

// A list already in the page's form is used as it is, but only when it truly has that form.
const isReadList = (payload: Fields) =>
  payload.kind === 'repurchase_candidates' &&
  typeof payload.sessionId === 'string' &&
  typeof payload.question === 'string' &&
  Array.isArray(payload.candidates) &&
  payload.candidates.length > 0 &&
  payload.candidates.every(isReadCandidate);

export function repurchaseCandidateList(
  payload: unknown,
  now: number,
): RepurchaseCandidateList | null {
  if (!isFields(payload)) return null;
  const onceEach = (candidates: RepurchaseCandidate[]) =>
    firstOfEach(candidates, (candidate) => candidate.candidateId);
  if (isReadList(payload)) {
    const read = payload as unknown as RepurchaseCandidateList;
    return { ...read, candidates: onceEach(read.candidates) };
  }
  const candidates = onceEach(
    listOf(payload.candidates)
      .map((entry) => readCandidate(entry, now))
      .filter((candidate): candidate is RepurchaseCandidate => candidate !== null),
  );
  if (candidates.length === 0) return null;
  return {
    kind: 'repurchase_candidates',
    sessionId: idOf(payload.session_id),
    question: idOf(payload.question) || texts.defaultQuestion,
    expiresAt: payload.expires_at,
    candidates,
  };
}
