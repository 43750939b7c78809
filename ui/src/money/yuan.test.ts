import { describe, expect, it } from 'vitest';
import { formatYuan, formatYuanOrDash, readYuan, yuanToFen } from './yuan';

describe('money', () => {
  it.each([
    [1.005, 101],
    [0.1 + 0.2, 30],
    [12.345, 1235],
    [88, 8800],
    [19.99, 1999],
    [0.005, 1],
  ])('%s yuan is %s fen', (yuan, fen) => {
    expect(yuanToFen(yuan)).toBe(fen);
  });

  it.each<[string, Record<string, unknown>, number | null]>([
    ['the yuan name first', { y: '12.5', f: 999 }, 12.5],
    ['a blank yuan falls to fen, rounded to whole fen', { y: '', f: 1234.6 }, 12.35],
    ['null yuan and a numeric fen text', { y: null, f: ' 800 ' }, 8],
    ['a non-numeric yuan text', { y: 'abc', f: 100 }, 1],
    ['zero is a value', { y: 0, f: 100 }, 0],
    ['nothing usable', { y: '', f: 'x' }, null],
  ])('reads %s', (_name, record, yuan) => {
    expect(readYuan(record, ['y'], ['f'])).toBe(yuan);
  });

  it('formats with two decimals and thousands separators', () => {
    expect([formatYuan(1234.5), formatYuan(0), formatYuanOrDash(null)]).toEqual([
      '1,234.50',
      '0.00',
      '—',
    ]);
  });
});
