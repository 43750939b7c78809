import { amountOf } from '../fields/readers';
import type { AuditStatus, FollowRecord } from './followRecord';
import { followTaskLabels } from './texts';

export type FollowTaskType = keyof typeof followTaskLabels;

const paid = (record: FollowRecord) => amountOf(record.payStatus) === 2;

// The open local tasks of a record, in the order reject, pay_send, rename, supplement.
export function openTaskTypes(record: FollowRecord): FollowTaskType[] {
  const types: FollowTaskType[] = [];
  if (record.auditStatus === 'rejected' && !record.rejectedHandled) types.push('reject');
  if (
    record.kind === 'order' &&
    record.paySentAt === null &&
    !paid(record) &&
    (!record.needAudit || record.auditStatus === 'approved')
  ) {
    types.push('pay_send');
  }
  if (record.earlyPaidMarked && !record.renameDone) types.push('rename');
  if (record.supplement === 'pending') types.push('supplement');
  return types;
}

// When a task first appeared, where the record has not noted it.
export function defaultEnteredAt(record: FollowRecord, type: FollowTaskType, now: number): number {
  if (type === 'reject' && record.statusChangedAt !== null) return record.statusChangedAt;
  return Number.isFinite(record.createdAt) ? record.createdAt : now;
}

export function enteredAt(record: FollowRecord, type: FollowTaskType, now: number): number {
  const stored = record.todoEnteredAt[type];
  return typeof stored === 'number' && Number.isFinite(stored)
    ? stored
    : defaultEnteredAt(record, type, now);
}

// Notes the entry time of every open task that has none yet.
export function stampEntryTimes(
  record: FollowRecord,
  entryTime: (type: FollowTaskType) => number,
): FollowRecord {
  const missing = openTaskTypes(record).filter(
    (type) => typeof record.todoEnteredAt[type] !== 'number',
  );
  if (missing.length === 0) return record;
  const todoEnteredAt = { ...record.todoEnteredAt };
  for (const type of missing) todoEnteredAt[type] = entryTime(type);
  return { ...record, todoEnteredAt };
}

export interface FollowTask {
  type: FollowTaskType;
  label: string;
  orderNo: string;
  orderId: string;
  customerWxId: string;
  customerErpId: string;
  customerName: string;
  amountYuan: number | null;
  enteredAt: number;
  auditStatus: AuditStatus;
  rejectReason: string;
}

export function localFollowTasks(records: FollowRecord[], now: number): FollowTask[] {
  const tasks = records.flatMap((record) =>
    openTaskTypes(record).map((type) => ({
      type,
      label: followTaskLabels[type],
      orderNo: record.orderNo,
      orderId: record.orderId,
      customerWxId: record.customerWxId,
      customerErpId: record.customerErpId,
      customerName: record.customerName,
      amountYuan: record.amountYuan,
      enteredAt: enteredAt(record, type, now),
      auditStatus: record.auditStatus,
      rejectReason: record.rejectReason,
    })),
  );
  const rejectFirst = (task: FollowTask) => (task.type === 'reject' ? 0 : 1);
  return tasks.sort((a, b) => rejectFirst(a) - rejectFirst(b) || b.enteredAt - a.enteredAt);
}
