import { amountOf } from '../../fields/readers';
import type { FollowRecord } from '../../follow/followRecord';
import type { FollowRuntime } from '../../followups/followRuntime';
import { todosForOrder, type FollowTodo } from '../../followups/followTodo';
import { formatYuan, yuanSign } from '../../money/yuan';
import { successTexts as texts } from './texts';

export interface OrderSuccessInput {
  orderNo: string;
  payMoneyYuan?: number | null;
  customerName?: string;
  xcxCode?: string;
  payType?: unknown;
  orderType?: unknown;
  needPay?: boolean;
  needAudit?: boolean;
  nextAction?: string;
  successTips?: string;
  shipText?: string;
}

export type StatusTone = 'error' | 'success' | 'warning';

// The card's requests that copy its order into a new one, by the order type each makes.
export type CopyRequest = 'gift' | 'self' | 'resubmit';
export const copyOrderTypes: Record<CopyRequest, number> = { gift: 3, self: 18, resubmit: 700 };

export function copyRequestOf(targetOrderType: unknown): CopyRequest | null {
  const type = Number(targetOrderType);
  const found = Object.entries(copyOrderTypes).find(([, made]) => made === type);
  return found ? (found[0] as CopyRequest) : null;
}

export interface OrderSuccessView {
  followMode: boolean;
  record: FollowRecord | null;
  payItem: FollowTodo | null;
  supplementItem: FollowTodo | null;
  renameItem: FollowTodo | null;
  auditStatus: string;
  amountYuan: number | null;
  customer: string;
  qrImage: string;
  statusTag: { text: string; tone: StatusTone } | null;
  rejected: boolean;
  rejectionOpen: boolean;
  followPanel: boolean;
  collectionApplies: boolean;
  payMessagePending: boolean;
  payMessageSent: boolean;
  overdue: boolean;
  overdueText: string;
  actionRow: boolean;
  message: string;
}

// A code as an image address: http(s) and data addresses stay, bare Base64 becomes a PNG data
// address, and anything else (another scheme) loads nothing.
export function qrImageAddress(code: string | undefined | null): string {
  const value = (code ?? '').trim();
  if (value === '') return '';
  if (/^https?:\/\//i.test(value) || /^data:/i.test(value)) return value;
  return /^[A-Za-z0-9+/=\s]+$/.test(value) ? `data:image/png;base64,${value}` : '';
}

function statusTag(auditStatus: string, stage: string): OrderSuccessView['statusTag'] {
  if (auditStatus === 'rejected') return { text: texts.tagRejected, tone: 'error' };
  if (auditStatus === 'approved') return { text: texts.tagApproved, tone: 'success' };
  if (auditStatus !== 'pending') return null;
  const text =
    stage === 'finance' ? texts.tagFinance : stage === 'group' ? texts.tagGroup : texts.tagPending;
  return { text, tone: 'warning' };
}

const is = (code: unknown, wanted: number) => amountOf(code) === wanted;

export function orderSuccessView(
  input: OrderSuccessInput,
  runtime: FollowRuntime | null,
): OrderSuccessView {
  const followMode = Boolean(runtime && (runtime.mark || runtime.store));
  const record = runtime?.store?.getByOrderNo(input.orderNo) ?? null;
  const items = runtime ? todosForOrder(runtime.todos, input.orderNo) : [];
  const first = (kind: FollowTodo['kind']) => items.find((item) => item.kind === kind) ?? null;
  const payItem = first('pay_todo');
  // A record that knows no audit state yet defers to the order's own flag.
  const recordStatus = record && record.auditStatus !== 'none' ? record.auditStatus : null;
  const audit = recordStatus ?? (input.needAudit ? 'pending' : 'none');
  const stage = record?.auditStage ?? '';
  const amountYuan = record?.amountYuan ?? input.payMoneyYuan ?? null;
  const customer = record?.customerName || input.customerName || '';
  const qrImage = qrImageAddress(record?.qrCode || input.xcxCode);

  const rejected = audit === 'rejected';
  const followPanel = followMode && !rejected;
  const collectionApplies =
    followPanel &&
    is(input.orderType, 700) &&
    !is(record?.payStatus, 2) &&
    (audit === 'approved' || (!input.needAudit && audit === 'none'));
  const overdue = payItem?.paymentOverdue === true;
  const sentAt = record?.paySentAt ?? null;
  const loaded = runtime?.todosLoaded === true;

  const delivery = [customer, record?.shipText || input.shipText || '']
    .filter((part) => part !== '')
    .join(' ');
  const parts = [
    ...(input.orderNo.trim() ? [texts.messageOrder(input.orderNo.trim())] : []),
    ...(typeof amountYuan === 'number' && Number.isFinite(amountYuan)
      ? [texts.messageAmount(`${yuanSign}${formatYuan(amountYuan)}`)]
      : []),
    ...(delivery ? [texts.messageShip(delivery)] : []),
  ];

  return {
    followMode,
    record,
    payItem,
    supplementItem: first('supplement_todo'),
    renameItem: first('rename_todo'),
    auditStatus: audit,
    amountYuan,
    customer,
    qrImage,
    statusTag: statusTag(audit, stage),
    rejected,
    rejectionOpen: rejected && record?.rejectedHandled !== true,
    followPanel,
    collectionApplies,
    payMessagePending:
      collectionApplies && (sentAt === null || overdue) && (payItem !== null || !loaded),
    payMessageSent: collectionApplies && sentAt !== null && !overdue,
    overdue,
    overdueText: payItem?.detail || texts.overdueDefault,
    actionRow: followPanel && audit !== 'pending' && is(input.orderType, 700),
    message: followPanel ? parts.join(texts.messageJoin) + (qrImage ? texts.messageQr : '') : '',
  };
}

// The tip, QR codes and pay button of the plain success message (no follow-up runtime).
export function plainSuccess(input: OrderSuccessInput) {
  const tips = input.successTips ?? '';
  const miniProgram =
    is(input.payType, 6) && (is(input.orderType, 700) || is(input.orderType, 800));
  let tip = tips;
  if (!tip && miniProgram) tip = input.needAudit ? texts.tipMiniProgramAudit : texts.tipMiniProgram;
  if (!tip) tip = input.needAudit ? texts.tipAudit : texts.tipCreated;
  const hasCode = (input.xcxCode ?? '') !== '';
  return {
    tip,
    showQr: hasCode && (input.nextAction === 'show_qrcode' || miniProgram),
    showPayButton: input.needPay === true && !tips.includes(texts.collectApp),
    showCollectHint: tips.includes(texts.collectApp),
  };
}
