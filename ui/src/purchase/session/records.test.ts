import { beforeEach, describe, expect, it } from 'vitest';
import {
  isReadonlyStatus,
  purchaseStatusOf,
  readAwaitingMarker,
  welcomeText,
  writeAwaitingMarker,
} from './records';

const owner = { serviceWxId: 'svc', customerWxId: 'wx_a' };
const key = 'dorl.purchase.awaiting.svc_wx_a';
const now = 1_700_000_000_000;

beforeEach(() => sessionStorage.clear());

describe('the awaiting marker', () => {
  it.each([
    [
      'a full marker',
      { sessionId: ' S1 ', sentAt: 5, watermark: 3, text: 'hi' },
      { sessionId: 'S1', sentAt: 5, watermark: 3, text: 'hi' },
    ],
    [
      'a missing send time',
      { sessionId: 'S1', sentAt: 0, watermark: 2 },
      { sessionId: 'S1', sentAt: now, watermark: 2, text: '' },
    ],
    [
      'a negative watermark',
      { sessionId: 'S1', sentAt: 9, watermark: -3, text: 7 },
      { sessionId: 'S1', sentAt: 9, watermark: 0, text: '' },
    ],
    [
      'times that are no numbers',
      { sessionId: 'S1', sentAt: '9', watermark: [4] },
      { sessionId: 'S1', sentAt: now, watermark: 0, text: '' },
    ],
  ])('keeps %s in its normal form', (_name, given, stored) => {
    writeAwaitingMarker(sessionStorage, owner, given as never, now);
    expect(JSON.parse(sessionStorage.getItem(key)!)).toEqual(stored);
    expect(readAwaitingMarker(sessionStorage, owner, now)).toEqual(stored);
  });

  it('removes the stored marker when written without a session', () => {
    writeAwaitingMarker(sessionStorage, owner, { sessionId: 'S1' }, now);
    writeAwaitingMarker(sessionStorage, owner, { sessionId: '  ' }, now);
    expect(sessionStorage.getItem(key)).toBeNull();
  });

  it.each(['not json', '[1,2]', '{"sentAt":5}', '"S1"'])('reads %s as no marker', (stored) => {
    sessionStorage.setItem(key, stored);
    expect(readAwaitingMarker(sessionStorage, owner, now)).toBeNull();
  });
});

describe('the effective status', () => {
  it.each([
    [{ session_status: 'active', draft_status: 'submitted' }, 'submitted'],
    [{ session_status: 'closed', draft_status: 'submitted' }, 'closed'],
    [{ status: 'expired' }, 'expired'],
    [{ session_status: 'active', status: 'cancelled' }, 'active'],
    [{ status: 'cancelled' }, 'cancelled'],
    [{ order_draft_status: 'pending_confirm' }, 'pending_confirm'],
    [{}, null],
    ['closed', null],
  ])('of %j is %s', (record, status) => {
    expect(purchaseStatusOf(record)).toBe(status);
  });

  it('is read-only only for the four terminal statuses', () => {
    expect(
      ['closed', 'expired', 'submitted', 'cancelled', 'active', null].map(isReadonlyStatus),
    ).toEqual([true, true, true, true, false, false]);
  });
});

it.each([
  [{ remark_name: '王姐', nickname: 'w' }, '王姐'],
  [{ remark_name: ' ', nick_name: 'nn' }, 'nn'],
  [null, '当前客户'],
])('welcomes the customer %j as %s', (customer, name) => {
  expect(welcomeText(customer)).toBe(
    `代购助手已就绪（客户：${name}）。请用自然语言描述代购需求，助手将依次完成商品选择、地址确认和订单核算，最后在确认卡上提交。`,
  );
});
