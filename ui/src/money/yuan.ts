import { amountOf, type Fields } from '../fields/readers';

// The purchase and follow-up views write the half-width sign; the profile views keep their own.
export const yuanSign = '\u00A5';
export const missingFigure = '—';

// Whole fen, halves rounded up; 1.005 yuan is 101 fen although 1.005 * 100 is 100.49999….
export function yuanToFen(yuan: number): number {
  return Math.round(Number((yuan * 100).toPrecision(12)));
}

export function fenToYuan(fen: number): number {
  return Math.round(fen) / 100;
}

// The first usable yuan name wins; else the first usable fen name, rounded to whole fen.
export function readYuan(
  record: Fields,
  yuanNames: readonly string[],
  fenNames: readonly string[],
): number | null {
  for (const name of yuanNames) {
    const yuan = amountOf(record[name]);
    if (yuan !== null) return yuan;
  }
  for (const name of fenNames) {
    const fen = amountOf(record[name]);
    if (fen !== null) return fenToYuan(fen);
  }
  return null;
}

const grouped = new Intl.NumberFormat('en-US', {
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});

// 1234.5 → "1,234.50".
export function formatYuan(yuan: number): string {
  return grouped.format(yuan);
}

export function formatYuanOrDash(yuan: number | null | undefined): string {
  return typeof yuan === 'number' && Number.isFinite(yuan) ? formatYuan(yuan) : missingFigure;
}
