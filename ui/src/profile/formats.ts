// Display formats of the profile cards.

// The profile and order views write the full-width sign; the purchase views use their own.
export const profileYuanSign = '\uFFE5';

// A finite number, or a text holding one; "" and null are missing, never 0.
export function readNumber(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value !== 'string' || value.trim() === '') return null;
  const number = Number(value.trim());
  return Number.isFinite(number) ? number : null;
}

// A text, or a finite number as text; trimmed.
export function readText(value: unknown): string {
  if (typeof value === 'string') return value.trim();
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

export function formatMoney(value: unknown): string {
  const number = readNumber(value);
  return `${profileYuanSign}${number === null ? '-' : number.toFixed(2)}`;
}

// Intimacy arrives in hundredths: 1234 is 12.34, 50 is 0.5.
export function formatIntimacy(value: unknown): string {
  const number = readNumber(value);
  return number === null ? '0' : String(Number((number / 100).toPrecision(15)));
}

export function formatBirthday(birthday: unknown, constellation: unknown): string {
  const day = readText(birthday);
  if (day === '') return '';
  const sign = readText(constellation);
  return sign === '' ? day : `${day}（${sign}）`;
}
