import {
  isFields,
  firstGiven,
  firstOf,
  idOf,
  amountOf,
  timeOf,
  type Fields,
} from '../fields/readers';
import { recordNames, type RecordMember } from './followRecord';

type AuditKind = 'order' | 'prepay_recharge';
type AuditState = 'pending' | 'approved' | 'rejected';

// Numeric audit codes by kind; an empty stage keeps the stage the row gives.
const auditCodes: Record<AuditKind, Record<number, { status: AuditState; stage: string }>> = {
  order: {
    1: { status: 'pending', stage: 'group' },
    4: { status: 'pending', stage: 'finance' },
    2: { status: 'approved', stage: '' },
    3: { status: 'rejected', stage: '' },
  },
  prepay_recharge: {
    1: { status: 'pending', stage: 'finance' },
    2: { status: 'approved', stage: '' },
    3: { status: 'rejected', stage: '' },
  },
};

const copiedMembers: readonly RecordMember[] = [
  'payStatus',
  'totalStatus',
  'deliveryStatus',
  'rejectReason',
  'customerWxId',
  'customerErpId',
  'customerName',
  'amountYuan',
  'payType',
  'orderType',
];

const present = (row: Fields, names: readonly string[]) =>
  names.some((name) => row[name] !== undefined);

// An audit list row as a follow-record input; it carries only the members the row has, so
// folding it in leaves the rest of the stored record alone.
export function normalizeAuditRow(row: unknown): Fields | null {
  if (!isFields(row)) return null;
  const kind: AuditKind = row.kind === 'prepay_recharge' ? 'prepay_recharge' : 'order';
  const orderNo = firstOf(row, ['bizNo', 'biz_no'], idOf);
  if (orderNo === '') return null;

  const given = firstGiven(row, recordNames.auditStatus, { blankCounts: true });
  const code = typeof given === 'string' && given.trim() === '' ? null : amountOf(given);
  let status = idOf(given);
  let stage = firstOf(row, recordNames.auditStage, idOf);
  if (code !== null) {
    const mapped = auditCodes[kind][code];
    if (!mapped) return null;
    status = mapped.status;
    stage = mapped.stage || stage;
  }
  if (status !== 'pending' && status !== 'approved' && status !== 'rejected') return null;

  const input: Fields = {
    kind,
    orderNo,
    orderId: firstOf(row, ['bizId', 'biz_id', 'orderId', 'order_id'], idOf),
    auditStatus: status,
    auditStage: stage,
    auditStatusRaw: firstGiven(row, recordNames.auditStatusRaw, { blankCounts: true }) ?? code,
  };
  for (const member of copiedMembers) {
    const value = firstGiven(row, recordNames[member], { blankCounts: true });
    if (value !== undefined) input[member] = value;
  }
  if (present(row, recordNames.statusChangedAt)) {
    input.statusChangedAt =
      timeOf(firstGiven(row, recordNames.statusChangedAt, { blankCounts: true }));
  }
  return input;
}
