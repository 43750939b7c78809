// Amounts in yuan as the assistant writes them: grouped digits, decimals only where they matter.
import { amountOf } from '../../fields/readers';
import { yuanSign } from '../../money/yuan';
import { texts } from '../texts';

const wholeYuan = new Intl.NumberFormat('zh-CN', { maximumFractionDigits: 0 });
const centYuan = new Intl.NumberFormat('zh-CN', {
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});

// The number text, or null when the value is no amount at all (never 0 in its place).
export function formatYuan(value: unknown): string | null {
  const amount = amountOf(value);
  if (amount === null) return null;
  const whole = Math.trunc(amount);
  if (Math.abs(amount - whole) < 0.000001) return wholeYuan.format(whole + 0);
  return centYuan.format(amount);
}

export function yuanText(value: unknown, fallback: string = texts.pending): string {
  const number = formatYuan(value);
  return number === null ? fallback : `${yuanSign}${number}`;
}

// The first value that is not absent; null counts as a value.
export function firstDefined(...values: unknown[]): unknown {
  return values.find((value) => value !== undefined);
}
