import dayjs from 'dayjs';
import { formatYuan, yuanSign } from '../money/yuan';
import type { FollowTodo } from './followTodo';
import { followupTexts } from './texts';

// "刚刚", minutes, hours, else the local "MM-DD HH:mm".
export function relativeTimeText(time: number | null, now: number): string {
  if (typeof time !== 'number' || !Number.isFinite(time)) return '';
  const elapsed = now - time;
  if (elapsed < 60_000) return followupTexts.justNow;
  if (elapsed < 3_600_000) return followupTexts.minutesAgo(Math.floor(elapsed / 60_000));
  if (elapsed < 86_400_000) return followupTexts.hoursAgo(Math.floor(elapsed / 3_600_000));
  return dayjs(time).format('MM-DD HH:mm');
}

export function todoHeadText(count: number): string {
  const scope = followupTexts.scope;
  return count > 0 ? `${scope}${followupTexts.openCount(count)}` : scope;
}

export type TodoTone = 'error' | 'info' | 'warn' | 'gray';

export function todoTone(item: FollowTodo): TodoTone {
  if (item.kind === 'rejected') return 'error';
  if (item.kind === 'pay_todo') return item.paymentOverdue ? 'warn' : 'info';
  if (item.kind === 'rename_todo') return 'warn';
  return 'gray';
}

export function todoCustomer(item: FollowTodo): string {
  return item.customerName || item.customerWxId || followupTexts.unknownCustomer;
}

// The parts of a row's second line, to be joined by separators.
export function todoSecondLine(item: FollowTodo, now: number): string[] {
  const parts: string[] = [];
  if (item.orderNo) parts.push(followupTexts.orderTail(item.orderNo.slice(-4)));
  if (item.amountYuan !== null) parts.push(`${yuanSign}${formatYuan(item.amountYuan)}`);
  if (item.paymentOverdue && item.detail) parts.push(item.detail);
  const time = relativeTimeText(item.changedAt, now);
  if (time) parts.push(time);
  return parts;
}

export function todoAccessibleName(item: FollowTodo): string {
  return `${item.label} ${item.customerName || item.orderNo}`;
}
