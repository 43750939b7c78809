// Display formats of the profile cards.
import { idOf, amountOf } from '../fields/readers';

// The profile and order views write the full-width sign; the purchase views use their own.
export const profileYuanSign = '\uFFE5';

export function formatMoney(value: unknown): string {
  const number = amountOf(value);
  return `${profileYuanSign}${number === null ? '-' : number.toFixed(2)}`;
}

// Intimacy arrives in hundredths: 1234 is 12.34, 50 is 0.5.
export function formatIntimacy(value: unknown): string {
  const number = amountOf(value);
  return number === null ? '0' : String(Number((number / 100).toPrecision(15)));
}

export function formatBirthday(birthday: unknown, constellation: unknown): string {
  const day = idOf(birthday);
  if (day === '') return '';
  const sign = idOf(constellation);
  return sign === '' ? day : `${day}（${sign}）`;
}
