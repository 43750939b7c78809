import {
  isFields,
  firstGiven,
  firstOf,
  idOf,
  amountOf,
  timeOf,
  type Fields,
} from '../fields/readers';

export type AuditStatus = 'none' | 'pending' | 'approved' | 'rejected';
export type SupplementState = 'none' | 'pending' | 'done';

// The page's own record of an order it submitted, with the audit results folded in and the
// operator's local marks.
export interface FollowRecord {
  orderNo: string;
  orderId: string;
  kind: 'order' | 'prepay_recharge';
  customerWxId: string;
  customerErpId: string;
  customerName: string;
  amountYuan: number | null;
  payType: unknown;
  orderType: unknown;
  payStatus: unknown;
  totalStatus: unknown;
  deliveryStatus: unknown;
  auditStatusRaw: unknown;
  needAudit: boolean;
  auditStatus: AuditStatus;
  auditStage: string;
  rejectReason: string;
  statusChangedAt: number | null;
  paySentAt: number | null;
  earlyPaidMarked: boolean;
  renameDone: boolean;
  rejectedHandled: boolean;
  supplement: SupplementState;
  replenishSourceOrderNo: string;
  shipText: string;
  qrCode: string;
  createdAt: number;
  updatedAt: number;
  todoEnteredAt: Record<string, number>;
}

// Alias lists of the members, camel case first.
export const recordNames = {
  orderNo: ['orderNo', 'order_no', 'biz_no'],
  orderId: ['orderId', 'order_id'],
  customerWxId: ['customerWxId', 'customer_wx_id'],
  customerErpId: ['customerErpId', 'customer_erp_id'],
  customerName: ['customerName', 'customer_name'],
  amountYuan: ['amountYuan', 'amount_yuan'],
  payType: ['payType', 'pay_type'],
  orderType: ['orderType', 'order_type'],
  payStatus: ['payStatus', 'pay_status'],
  totalStatus: ['totalStatus', 'total_status'],
  deliveryStatus: ['deliveryStatus', 'delivery_status'],
  auditStatusRaw: ['auditStatusRaw', 'audit_status_raw'],
  needAudit: ['needAudit', 'need_audit'],
  auditStatus: ['auditStatus', 'audit_status'],
  auditStage: ['auditStage', 'audit_stage'],
  rejectReason: ['rejectReason', 'reject_reason'],
  statusChangedAt: ['statusChangedAt', 'status_changed_at'],
  paySentAt: ['paySentAt', 'pay_sent_at'],
  earlyPaidMarked: ['earlyPaidMarked', 'early_paid_marked'],
  renameDone: ['renameDone', 'rename_done'],
  rejectedHandled: ['rejectedHandled', 'rejected_handled'],
  supplement: ['supplement'],
  replenishSourceOrderNo: ['replenishSourceOrderNo', 'replenish_source_order_no'],
  shipText: ['shipText', 'ship_text', 'address_display'],
  qrCode: ['qrCode', 'xcxCode', 'xcx_code'],
  createdAt: ['createdAt', 'created_at'],
  updatedAt: ['updatedAt', 'updated_at'],
  todoEnteredAt: ['todoEnteredAt', 'todo_entered_at'],
} as const;

export type RecordMember = keyof typeof recordNames;

export function carries(input: Fields, member: RecordMember): boolean {
  return recordNames[member].some((name) => Object.prototype.hasOwnProperty.call(input, name));
}

const raw =
  (
    input: Fields,
    member: RecordMember,
  ) => firstGiven(input, recordNames[member], { blankCounts: true }) ?? null;
const text = (input: Fields, member: RecordMember) => firstOf(input, recordNames[member], idOf);
const flag = (input: Fields, member: RecordMember) => raw(input, member) === true;
const time = (input: Fields, member: RecordMember) => timeOf(raw(input, member));

const auditStatuses: readonly AuditStatus[] = ['pending', 'approved', 'rejected'];

function enteredTimes(value: unknown): Record<string, number> {
  if (!isFields(value)) return {};
  return Object.fromEntries(
    Object.entries(value).filter(([, at]) => typeof at === 'number' && Number.isFinite(at)),
  ) as Record<string, number>;
}

export function normalizeFollowRecord(input: unknown, now: number): FollowRecord | null {
  if (!isFields(input)) return null;
  const orderNo = text(input, 'orderNo');
  if (orderNo === '') return null;
  const auditStatus = text(input, 'auditStatus') as AuditStatus;
  const supplement = text(input, 'supplement');
  return {
    orderNo,
    orderId: text(input, 'orderId'),
    kind: input.kind === 'prepay_recharge' ? 'prepay_recharge' : 'order',
    customerWxId: text(input, 'customerWxId'),
    customerErpId: text(input, 'customerErpId'),
    customerName: text(input, 'customerName'),
    amountYuan: amountOf(raw(input, 'amountYuan')),
    payType: raw(input, 'payType'),
    orderType: raw(input, 'orderType'),
    payStatus: raw(input, 'payStatus'),
    totalStatus: raw(input, 'totalStatus'),
    deliveryStatus: raw(input, 'deliveryStatus'),
    auditStatusRaw: raw(input, 'auditStatusRaw'),
    needAudit: flag(input, 'needAudit'),
    auditStatus: auditStatuses.includes(auditStatus) ? auditStatus : 'none',
    auditStage: text(input, 'auditStage'),
    rejectReason: text(input, 'rejectReason'),
    statusChangedAt: time(input, 'statusChangedAt'),
    paySentAt: time(input, 'paySentAt'),
    earlyPaidMarked: flag(input, 'earlyPaidMarked'),
    renameDone: flag(input, 'renameDone'),
    rejectedHandled: flag(input, 'rejectedHandled'),
    supplement: supplement === 'pending' || supplement === 'done' ? supplement : 'none',
    replenishSourceOrderNo: text(input, 'replenishSourceOrderNo'),
    shipText: text(input, 'shipText'),
    qrCode: text(input, 'qrCode'),
    createdAt: time(input, 'createdAt') ?? now,
    updatedAt: time(input, 'updatedAt') ?? now,
    todoEnteredAt: enteredTimes(raw(input, 'todoEnteredAt')),
  };
}

// Members the input decides only when it carries them; otherwise the stored record keeps its own.
// The local marks and the creation time are among them: an audit row knows nothing of them.
const keptUnlessCarried: readonly RecordMember[] = [
  'needAudit',
  'auditStatus',
  'auditStage',
  'statusChangedAt',
  'createdAt',
  'earlyPaidMarked',
  'renameDone',
  'rejectedHandled',
  'supplement',
];
const keptUnlessNull: readonly RecordMember[] = [
  'amountYuan',
  'payType',
  'orderType',
  'auditStatusRaw',
  'payStatus',
  'totalStatus',
  'deliveryStatus',
  'paySentAt',
];
const keptUnlessEmpty: readonly RecordMember[] = [
  'orderId',
  'replenishSourceOrderNo',
  'rejectReason',
  'customerWxId',
  'customerErpId',
  'customerName',
  'shipText',
  'qrCode',
];

export function mergeFollowRecord(
  old: FollowRecord,
  input: Fields,
  fresh: FollowRecord,
  now: number,
): FollowRecord {
  const merged: Record<string, unknown> = { ...old, ...fresh };
  for (const member of keptUnlessCarried) {
    if (!carries(input, member)) merged[member] = old[member];
  }
  for (const member of keptUnlessNull) {
    if (fresh[member] === null) merged[member] = old[member];
  }
  for (const member of keptUnlessEmpty) {
    if (fresh[member] === '') merged[member] = old[member];
  }
  merged.todoEnteredAt = old.todoEnteredAt;
  return normalizeFollowRecord(merged, now) ?? old;
}
