import { describe, expect, it } from 'vitest';
import { normalizeOrderRow } from '../api/orderRows';
import { localTimeText } from '../assistant/coverage/coverageView';
import { candidateTimeText } from '../cards/candidate/candidateList';
import { rechargeView } from '../cards/confirmation/rechargeView';
import { readFollowTodo } from '../followups/followTodo';

// A number past the range a date can hold (a time in micro- or nanoseconds, say) is no time: it
// reads as missing, never as "NaN" or "Invalid Date" on screen.
describe('times past the range of dates', () => {
  const now = Date.parse('2026-05-01T10:00:00Z');
  it.each([1e16, -1e16, 1.7e18])('%s', (time) => {
    const order = normalizeOrderRow('product', { orderNo: 'A1', createTime: time });
    const todo = readFollowTodo({ kind: 'pay_todo', bizKey: 'b', changedAt: time });
    const shown = [
      order?.timeText,
      localTimeText(time),
      candidateTimeText(time, now),
      rechargeView({ prepay_recharge: { money_fen: 100, pay_time_ms: time } }).payTime,
    ];
    expect([order?.timeValue, todo?.changedAt]).toEqual([null, null]);
    expect(shown.filter((text) => /NaN|Invalid/.test(String(text)))).toEqual([]);
  });
});
