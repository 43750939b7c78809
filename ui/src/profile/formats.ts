// Display formats of the profile cards.
import { numberOf, textOf } from '../fields/readers';

// The profile and order views write the full-width sign; the purchase views use their own.
export const profileYuanSign = '\uFFE5';

export function formatMoney(value: unknown): string {
  const number = numberOf(value);
  return `${profileYuanSign}${number === null ? '-' : number.toFixed(2)}`;
}

// Intimacy arrives in hundredths: 1234 is 12.34, 50 is 0.5.
export function formatIntimacy(value: unknown): string {
  const number = numberOf(value);
  return number === null ? '0' : String(Number((number / 100).toPrecision(15)));
}

export function formatBirthday(birthday: unknown, constellation: unknown): string {
  const day = textOf(birthday);
  if (day === '') return '';
  const sign = textOf(constellation);
  return sign === '' ? day : `${day}（${sign}）`;
}
