import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import {
  amountOf,
  countOf,
  firstGiven,
  firstOf,
  flagOf,
  idOf,
  listOf,
  timeOf,
  wordedText,
} from './readers';

const local = (year: number, month: number, day: number, hour = 0, minute = 0) =>
  new Date(year, month - 1, day, hour, minute).getTime();

// The written forms each kind of field reads, and those it refuses (read as its empty result).
const kinds: [string, (value: unknown) => unknown, [unknown, unknown][], unknown[], unknown][] = [
  [
    'worded text',
    wordedText,
    [
      [' 张三 ', '张三'],
      ['0', '0'],
    ],
    [12, true, null, undefined, '   ', { text: 'x' }, ['x']],
    '',
  ],
  [
    'id',
    idOf,
    [
      [' u1 ', 'u1'],
      [918273645, '918273645'],
      [0, '0'],
    ],
    [NaN, Infinity, true, null, '  ', { id: 1 }, [1]],
    '',
  ],
  [
    'amount',
    amountOf,
    [
      [12.5, 12.5],
      [' 12.50 ', 12.5],
      ['-3', -3],
      [0, 0],
    ],
    ['', '  ', '12元', 'abc', NaN, Infinity, null, true, [1], { value: 1 }],
    null,
  ],
  [
    'amount written as a number only',
    (value) => amountOf(value, { numbersOnly: true }),
    [[7, 7]],
    ['7', NaN, null],
    null,
  ],
  [
    'count',
    countOf,
    [
      [3, 3],
      ['3', 3],
      [0, 0],
    ],
    [-1, 1.5, '1.5', ''],
    null,
  ],
  [
    'time',
    timeOf,
    [
      [1700000000, 1700000000000],
      ['1700000000', 1700000000000],
      [1700000000000, 1700000000000],
      ['2023-11-20', local(2023, 11, 20)],
      ['2023/11/20 10:05', local(2023, 11, 20, 10, 5)],
      ['2023-11-20T10:00:00Z', Date.UTC(2023, 10, 20, 10)],
    ],
    ['', 'N/A 12', '2024-02-30', 'Dec 12 2026', '0.5', NaN, null, true, { at: 1 }],
    null,
  ],
  [
    'form switch',
    flagOf,
    [
      [1, true],
      ['1', true],
      ['true', true],
      [true, true],
    ],
    [0, '0', 'false', null, undefined, ''],
    false,
  ],
  [
    'list',
    listOf,
    [[[1, 'a'], [1, 'a']]],
    [{ 0: 1 }, 'ab', null],
    [],
  ],
];

describe.each(kinds)('a field read as %s', (_kind, read, accepted, refused, empty) => {
  it.each(accepted)('reads %j', (value, expected) => {
    expect(read(value)).toEqual(expected);
  });
  it.each(refused.map((value) => [value]))('refuses %j', (value) => {
    expect(read(value)).toEqual(empty);
  });
});

describe('the first member of a field', () => {
  const record = { blank: '  ', none: null, name: ' 甲 ', count: '3', list: [], rows: [1] };

  it('is the first its kind reads', () => {
    expect(firstOf(record, ['blank', 'none', 'missing', 'name'], wordedText)).toBe('甲');
    expect(firstOf(record, ['name', 'count'], amountOf)).toBe(3);
    expect(firstOf(record, ['list', 'rows'], listOf)).toEqual([1]);
    expect(firstOf(record, ['blank'], idOf)).toBe('');
  });

  it('passes a blank over unless the call says it counts', () => {
    expect(firstGiven(record, ['none', 'blank', 'name'])).toBe(' 甲 ');
    expect(firstGiven(record, ['none', 'blank', 'name'], { blankCounts: true })).toBe('  ');
    expect(firstGiven('no record', ['name'])).toBeUndefined();
  });

  it('gives every kind its own empty result for any value', () => {
    fc.assert(
      fc.property(fc.anything(), (value) => {
        expect(typeof wordedText(value)).toBe('string');
        expect(typeof idOf(value)).toBe('string');
        const amount = amountOf(value);
        expect(amount === null || Number.isFinite(amount)).toBe(true);
        const time = timeOf(value);
        expect(time === null || Number.isFinite(time)).toBe(true);
      }),
    );
  });
});
