// Messages of a chat source that text analysis leaves out: pictures, files, system notices.
import { member, isFields, amountOf, type Fields } from '../../fields/readers';

export interface NonTextCounts {
  // Non-text messages of the customer; null when the source gives no figure.
  real: number | null;
  images: number;
  system: number;
  truncated: boolean;
}

const realKinds = ['image', 'file_or_link', 'file', 'link', 'video', 'emoji', 'sticker', 'other'];
const systemKinds = ['system', 'system_or_revoked', 'revoked', 'recall', 'system_notice'];
const systemCountNames = [
  'system_or_revoked_count',
  'system_or_recalled_count',
  'system_notice_count',
  'system_count',
  'revoked_count',
  'recall_count',
];

// Counts here are cut to whole numbers, unlike the shared count reader, which takes no fraction.
const countCutToWhole = (value: unknown) => {
  const number = amountOf(value, { numbersOnly: true });
  return number !== null && number >= 0 ? Math.trunc(number) : null;
};

function sumOf(byType: unknown, kinds: readonly string[]): number | null {
  const counts = kinds.map((kind) => countCutToWhole(member(byType, kind))).filter((n) => n !== null);
  return counts.length === 0 ? null : counts.reduce((sum, n) => sum + n, 0);
}

// Null when the source has no non-text record.
export function nonTextCounts(source: unknown): NonTextCounts | null {
  const record = member(source, 'non_text');
  if (!isFields(record)) return null;
  const nonText: Fields = { ...record };
  const onSource = member(source, 'system_notice_count');
  if (nonText.system_notice_count === undefined && onSource !== undefined) {
    nonText.system_notice_count = onSource;
  }
  const byType = nonText.by_type;
  const named =
    systemCountNames.map((name) => amountOf(nonText[name], { numbersOnly: true }) ?? 0).find(
      (n) => n > 0,
    );
  return {
    real: sumOf(byType, realKinds) ?? countCutToWhole(nonText.count),
    images: countCutToWhole(member(byType, 'image')) ?? 0,
    system: Math.trunc(named ?? sumOf(byType, systemKinds) ?? 0),
    truncated: nonText.truncated === true,
  };
}
