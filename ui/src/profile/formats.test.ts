import { describe, expect, it } from 'vitest';
import { formatBirthday, formatIntimacy, formatMoney } from './formats';
import { defaultAddress, isBelongingAgent, isDefaultAddress, storesSummary } from './profileFields';

describe('profile formats', () => {
  it.each([
    [1234.5, '￥1234.50'],
    ['88', '￥88.00'],
    [0, '￥0.00'],
    ['', '￥-'],
    [null, '￥-'],
    [undefined, '￥-'],
    ['abc', '￥-'],
    [Number.NaN, '￥-'],
  ])('money %j → %s', (value, text) => {
    expect(formatMoney(value)).toBe(text);
    expect(formatMoney(value).codePointAt(0)).toBe(0xffe5);
  });

  it.each([
    [1234, '12.34'],
    [50, '0.5'],
    ['7', '0.07'],
    [0, '0'],
    [null, '0'],
    ['', '0'],
    [undefined, '0'],
  ])('intimacy %j → %s', (value, text) => {
    expect(formatIntimacy(value)).toBe(text);
  });

  it.each([
    ['1990-01-02', '摩羯座', '1990-01-02（摩羯座）'],
    ['1990-01-02', '', '1990-01-02'],
    ['', '摩羯座', ''],
    [null, null, ''],
  ])('birthday %j with %j → %j', (birthday, sign, text) => {
    expect(formatBirthday(birthday, sign)).toBe(text);
  });
});

describe('profile fields', () => {
  it.each([
    [{ isDefault: true }, true],
    [{ is_default: 1 }, true],
    [{ default: '1' }, true],
    [{ isDefault: 'true' }, false],
    [{ isDefault: 0 }, false],
    [{ isDefault: false, is_default: 1 }, false],
    [{}, false],
  ])('default flag of %j is %s', (address, expected) => {
    expect(isDefaultAddress(address)).toBe(expected);
  });

  it('takes the flagged address as default, else the first', () => {
    const list = [{ id: 1 }, { id: 2, is_default: 1 }, { id: 3 }];
    expect(defaultAddress(list)?.id).toBe(2);
    expect(defaultAddress([{ id: 1 }, { id: 2 }])?.id).toBe(1);
    expect(defaultAddress([])).toBeNull();
  });

  it.each([
    [{ tintmoor: { worksOnCount: 3 }, quillNook: null }, '染澜 3'],
    [{ tintmoor: {}, quillNook: { buyCourse: 2 } }, '知屿 2 课 · 染澜 0'],
    [{ tintmoor: null, quillNook: null }, ''],
    [null, ''],
  ])('stores summary of %j is %j', (stores, text) => {
    expect(storesSummary(stores)).toBe(text);
  });

  it.each([
    [{ wx_id: 'k1', name: '甲' }, { wx_id: 'k1' }, true],
    [{ wx_id: 'k2', name: '乙' }, { wx_id: 'k1', name: '乙' }, true],
    [{ wx_id: 'k2' }, { wx_id: 'k1' }, false],
    [{ wx_id: '' }, { wx_id: '' }, false],
    [{}, {}, false],
  ])('agent %j belongs under %j: %s', (agent, belong, expected) => {
    expect(isBelongingAgent(agent, belong)).toBe(expected);
  });
});
