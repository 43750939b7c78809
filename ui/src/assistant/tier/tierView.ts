// The customer's business tier as the ERP holds it for the year. A tier that cannot be
// established shows as pending: never a default grade, never a zero.
import { labelFor, member, isFields, wordedText, idOf, amountOf } from '../../fields/readers';
import { formatYuan } from '../display/amounts';
import { glossedOr } from '../display/glossary';
import { texts, tierTexts } from '../texts';

export type TierBasis =
  | 'unlinked'
  | 'preparing'
  | 'no_record'
  | 'conflict'
  | 'unavailable'
  | 'confirmed_adjustment'
  | 'held_max_prior_year_and_ytd';

export interface TierView {
  status: string;
  basis: TierBasis;
  badgeText: string;
  basisNote: string;
  ytdText: string;
  priorYearText: string;
  comparabilityNote: string;
  tone: 'normal' | 'warning' | 'muted';
}

const tierRanks: Readonly<Record<string, number>> = {
  S: 100,
  A: 95,
  A1: 90,
  A2: 85,
  A3: 80,
  B: 75,
  B1: 70,
  B2: 65,
  B3: 60,
  C: 55,
  C1: 50,
  C2: 45,
  C3: 40,
  D: 10,
  D0: 5,
};

const rankOf = (grade: string) => labelFor(tierRanks, grade.replace(/\s+/g, '').toUpperCase());

export function higherTier(current: unknown, prior: unknown): string {
  const now = wordedText(current);
  const before = wordedText(prior);
  if (now === '' && before === '') return texts.pending;
  if (now === '') return before;
  if (before === '') return now;
  const nowRank = rankOf(now);
  const beforeRank = rankOf(before);
  return nowRank !== undefined && beforeRank !== undefined && beforeRank > nowRank ? before : now;
}

// The level's own note is kept unless it speaks in field names.
const technicalNote = /years_level|source_field|erp_customer_label|money\s*为/i;

// A brief that failed leaves the tier unavailable rather than still being read.
export function tierView(brief: unknown, linked: boolean, briefFailed = false): TierView {
  const view = (
    basis: TierBasis,
    badgeText: string,
    basisNote: string,
    rest: Partial<TierView> = {},
  ): TierView => ({
    status: basis,
    basis,
    badgeText,
    basisNote,
    ytdText: '',
    priorYearText: '',
    comparabilityNote: '',
    tone: 'normal',
    ...rest,
  });
  if (!linked) {
    return view('unlinked', tierTexts.unlinkedBadge, tierTexts.unlinkedNote, { tone: 'muted' });
  }
  const given = member(brief, 'level');
  if (!isFields(given) && !briefFailed) {
    return view('preparing', tierTexts.preparingBadge, tierTexts.preparingNote, {
      ytdText: tierTexts.ytdReading,
      priorYearText: tierTexts.priorReading,
    });
  }
  const level = isFields(given) ? given : {};
  const status = wordedText(level.status) || 'unavailable';
  const note = wordedText(level.note);
  const current = member(level, 'current');
  const prior = member(level, 'prior_full_year');
  const ytdAmount = formatYuan(member(current, 'paid_yuan_ytd') ?? member(current, 'paid_yuan'));
  const ytd = (missing: string) => (ytdAmount === null ? missing : tierTexts.ytd(ytdAmount));
  const currentYear = amountOf(member(current, 'year'));
  const year =
    idOf(member(prior, 'year')) ||
    (currentYear === null ? tierTexts.priorYearLabel : String(currentYear - 1));
  const priorGrade = wordedText(member(prior, 'level'));
  const priorAmount = formatYuan(member(prior, 'paid_yuan'));

  if (status === 'no_record') {
    return view('no_record', tierTexts.noRecordBadge, note || tierTexts.noRecordNote, {
      ytdText: ytd(tierTexts.ytdPending),
      priorYearText: tierTexts.priorPending,
      comparabilityNote: tierTexts.noRecordComparability,
      tone: 'warning',
    });
  }
  if (status === 'conflict') {
    return view('conflict', tierTexts.conflictBadge, note || tierTexts.conflictNote, {
      ytdText: ytd(tierTexts.ytdPending),
      priorYearText:
        priorAmount === null
          ? tierTexts.priorYearPending(year)
          : tierTexts.priorYear(year, priorAmount),
      tone: 'warning',
    });
  }
  if (status === 'unavailable') {
    return view('unavailable', tierTexts.unavailableBadge, note || tierTexts.unavailableNote, {
      ytdText: ytd(tierTexts.ytdUnavailable),
      priorYearText: tierTexts.priorYearUnavailable(year),
      tone: 'muted',
    });
  }

  const priorYearText =
    priorGrade === '' && priorAmount === null
      ? tierTexts.priorYearPending(year)
      : [
          tierTexts.priorYearFull(year),
          priorGrade,
          priorAmount === null ? '' : `¥${priorAmount}`,
        ]
          .filter((part) => part !== '')
          .join(' ');
  const adjustedFrom = wordedText(member(current, 'adjusted_from'));
  if (member(current, 'level_basis') === 'confirmed_adjustment' || adjustedFrom !== '') {
    const from = adjustedFrom || priorGrade;
    const to = wordedText(member(current, 'level')) || texts.pending;
    const change = from === '' ? to : `${from}${tierTexts.adjustedArrow}${to}`;
    return view(
      'confirmed_adjustment',
      tierTexts.adjustedBadge(change),
      glossedOr(note, tierTexts.adjustedNote),
      { status, ytdText: ytd(tierTexts.ytdPending), priorYearText },
    );
  }
  const grade = higherTier(
    wordedText(member(current, 'held_level')) || wordedText(member(current, 'level')),
    priorGrade,
  );
  return view(
    'held_max_prior_year_and_ytd',
    tierTexts.heldBadge(grade),
    technicalNote.test(note) ? tierTexts.heldNote : glossedOr(note, tierTexts.heldNote),
    { status, ytdText: ytd(tierTexts.ytdPending), priorYearText },
  );
}
