import { describe, expect, it } from 'vitest';
import { customerDisplayName, customerKey, customerLevelText } from './customerRecord';
import {
  decideLookup,
  findExactWxid,
  isSameCustomer,
  keepsCustomerOnPollFailure,
  pinDecision,
} from './recognitionRules';
import { trackRecognitionEpoch } from './recognitionEpochs';
import { initialSessionState, type SessionState } from './sessionState';
import { normalizeTitle, sameTitle } from './titles';

const bound: SessionState = {
  ...initialSessionState,
  phase: 'identified',
  customer: { wx_id: 'wx_a' },
  sessionTitle: '阿明',
};

describe('titles', () => {
  it.each([
    ['\u200bA\u200c明\u200d\ufeff ', 'a明'],
    [7, ''],
  ])('normalizeTitle(%j)', (text, normal) => {
    expect(normalizeTitle(text)).toBe(normal);
  });
  it.each([
    [' Ming\u200b', 'ming', true],
    ['', '', false],
    ['\u200b', '\ufeff', false],
    ['a', 'b', false],
  ])('sameTitle(%j, %j)', (a, b, same) => {
    expect(sameTitle(a, b)).toBe(same);
  });
});

describe('same customer', () => {
  it.each([
    ['no chat title recorded', { ...bound, sessionTitle: '' }, { title: '阿明' }, false],
    ['neither title nor wxid', bound, { title: ' ', wxid: '' }, false],
    ['the wxids decide', bound, { title: '别人', wxid: ' wx_a ' }, true],
    ['another wxid under the same title', bound, { title: '阿明', wxid: 'wx_b' }, false],
    [
      'ambiguous without a bound wxid',
      { ...bound, customer: {} },
      { title: '阿明', wxid: 'x', lookup: 'ambiguous' },
      false,
    ],
    ['title only', bound, { title: ' 阿明' }, true],
  ])('%s', (_name, state, run, same) => {
    expect(isSameCustomer(state, run)).toBe(same);
  });
});

describe('poll grace', () => {
  it.each([
    [bound, 'poll', 30000, true],
    [bound, ' poll ', 60000, true],
    [bound, 'poll', 60001, false],
    [bound, 'click', 1000, false],
    [bound, 'poll', Number.NaN, false],
    [initialSessionState, 'poll', 1000, false],
  ])('%#', (state, reason, age, keeps) => {
    expect(keepsCustomerOnPollFailure(state, reason, age)).toBe(keeps);
  });
});

describe('lookup decision', () => {
  it.each([
    [' wx_a ', '', { action: 'search', keyword: 'wx_a', reason: '' }],
    ['wx_a', 'ok', { action: 'search', keyword: 'wx_a', reason: '' }],
    ['wx_a', 'ambiguous', { action: 'fail', keyword: '', reason: 'ambiguous' }],
    ['', 'no_hit', { action: 'fail', keyword: '', reason: 'no_hit' }],
    ['wx_a', 'no_index', { action: 'fail', keyword: '', reason: 'no_index' }],
    ['wx_a', 'OK', { action: 'fail', keyword: '', reason: 'NO_WXID' }],
    ['', '', { action: 'fail', keyword: '', reason: 'NO_WXID' }],
  ])('decideLookup(%j, %j)', (wxid, lookup, decision) => {
    expect(decideLookup(wxid, lookup)).toEqual(decision);
  });
});

describe('exact wxid', () => {
  const rows = [
    { wx_id: 'wx_ab' },
    { remark_name: 'wx_a' },
    { wx_id: 12 },
    { wx_id: 'wx_a', n: 1 },
  ];
  it.each([
    [rows, ' wx_a ', rows[3]],
    [rows, '12', rows[2]],
    [rows, 'wx', null],
    [rows, '', null],
    [null, 'wx_a', null],
    [[], 'wx_a', null],
  ])('%#', (list, wxid, row) => {
    expect(findExactWxid(list, wxid)).toBe(row);
  });
});

describe('pin decision', () => {
  const pinned = { ...bound, pinned: true };
  it.each([
    [pinned, { title: 'ĀMING' }, { keepsPinned: false, shouldResolve: true }],
    [
      { ...pinned, sessionTitle: 'Ming' },
      { title: ' MING ' },
      { keepsPinned: true, shouldResolve: false },
    ],
    [pinned, { title: '', wxid: 'wx_a' }, { keepsPinned: false, shouldResolve: true }],
    [bound, { title: '阿明' }, { keepsPinned: false, shouldResolve: true }],
    [pinned, {}, { keepsPinned: false, shouldResolve: false }],
  ])('%#', (state, run, decision) => {
    expect(pinDecision(state, run)).toEqual(decision);
  });
});

describe('customer record', () => {
  it.each([
    [{ remark_name: ' ', nickname: '小王', wx_id: 'w' }, '小王'],
    [{ wx_alias: 'alias', wx_id: 'w' }, 'alias'],
    [{ wx_id: 'w' }, 'w'],
    [{}, ''],
  ])('display name of %j', (customer, name) => {
    expect(customerDisplayName(customer)).toBe(name);
  });
  it.each([
    [{ current_level: 'V3', level: 'V1' }, 'V3'],
    [{ current_level: '', level: 'V1' }, ''],
    [{ current_level: null, level: 'V1' }, 'V1'],
    [{ level: 2 }, '2'],
    [{ level: { value: { x: 1 }, current_level: 'V5' } }, 'V5'],
    [{ level: { level: null, value: 'V4' } }, 'V4'],
    [{ level: { other: 1 } }, ''],
    [{}, ''],
  ])('level text of %j', (customer, text) => {
    expect(customerLevelText(customer)).toBe(text);
  });
  it('keys a customer by wx_id and union_id', () => {
    expect([customerKey({ wx_id: 'w', union_id: 'u' }), customerKey({ wx_id: 'w' })]).toEqual([
      'w|u',
      'w|',
    ]);
  });
});

describe('recognition epochs', () => {
  it('adopts, keeps, rotates and refuses retired epochs', () => {
    let record = { current: '', retired: [] as string[] };
    const step = (epoch: unknown) => {
      const result = trackRecognitionEpoch(record, epoch);
      record = result.record;
      return result.action;
    };
    expect([step(' '), step('e1'), step(' e1 '), step('e2'), step('e1'), step('e3')]).toEqual([
      'absent',
      'adopt',
      'current',
      'rotate',
      'retired',
      'rotate',
    ]);
    expect(record).toEqual({ current: 'e3', retired: ['e1', 'e2'] });
  });
});
