import { describe, expect, it } from 'vitest';
import { createFollowStore } from '../../follow/followStore';
import type { FollowRuntime } from '../../followups/followRuntime';
import { readFollowTodo } from '../../followups/followTodo';
import {
  orderSuccessView,
  plainSuccess,
  qrImageAddress,
  type OrderSuccessInput,
} from './orderSuccessModel';

const now = Date.UTC(2026, 4, 1, 2, 0, 0);

function runtime(
  record: Record<string, unknown> | null,
  todos: Record<string, unknown>[] = [],
  loaded = true,
): FollowRuntime {
  localStorage.clear();
  const store = createFollowStore({ operatorKey: 'wx1', storage: localStorage, now: () => now });
  if (record) store.upsertFromSubmit({ orderNo: 'DG1', ...record });
  return {
    store,
    todos: todos.map((todo) => readFollowTodo({ bizKey: 'DG1', orderNo: 'DG1', ...todo })!),
    version: 1,
    mark: async () => true,
    onReplenish: null,
    onResubmit: null,
    todosLoaded: loaded,
  };
}

const order: OrderSuccessInput = {
  orderNo: 'DG1',
  orderType: 700,
  payMoneyYuan: 1234.5,
  customerName: '林小姐',
};

describe('order success flags', () => {
  it.each<[string, Partial<OrderSuccessInput>, FollowRuntime, Record<string, unknown>]>([
    [
      'an approved own purchase before the items load',
      {},
      runtime({ auditStatus: 'approved', needAudit: true }, [], false),
      {
        collectionApplies: true,
        payMessagePending: true,
        actionRow: true,
        statusTag: { text: '审核已通过', tone: 'success' },
      },
    ],
    [
      'a loaded list without a pay item',
      {},
      runtime({}, []),
      { collectionApplies: true, payMessagePending: false, payMessageSent: false },
    ],
    [
      'an order of type 18',
      { orderType: 18 },
      runtime({}, [{ kind: 'pay_todo' }]),
      { collectionApplies: false, actionRow: false, followPanel: true },
    ],
    [
      'a paid order',
      {},
      runtime({ payStatus: 2 }, [{ kind: 'pay_todo' }]),
      { collectionApplies: false, payMessagePending: false },
    ],
    [
      'a sent message',
      {},
      runtime({ paySentAt: now }, [{ kind: 'pay_todo' }]),
      { payMessagePending: false, payMessageSent: true },
    ],
    [
      'an overdue payment after the message went out',
      {},
      runtime({ paySentAt: now }, [{ kind: 'pay_todo', paymentOverdue: true }]),
      {
        payMessagePending: true,
        payMessageSent: false,
        overdue: true,
        overdueText: '收款码发出已超过30分钟，客户仍未付款',
      },
    ],
    [
      'a pending audit at finance',
      { needAudit: true },
      runtime({ auditStatus: 'pending', auditStage: 'finance' }),
      {
        actionRow: false,
        collectionApplies: false,
        statusTag: { text: '待财务审核', tone: 'warning' },
      },
    ],
    [
      'an open rejection',
      {},
      runtime({ auditStatus: 'rejected' }),
      {
        rejected: true,
        rejectionOpen: true,
        followPanel: false,
        message: '',
        statusTag: { text: '已驳回', tone: 'error' },
      },
    ],
    [
      'a handled rejection',
      {},
      runtime({ auditStatus: 'rejected', rejectedHandled: true }),
      { rejected: true, rejectionOpen: false },
    ],
  ])('%s', (_name, input, follow, expected) => {
    expect(orderSuccessView({ ...order, ...input }, follow)).toMatchObject(expected);
  });

  it('builds the customer message from the record first', () => {
    const view = orderSuccessView(
      { ...order, xcxCode: 'iVBOR' },
      runtime({ shipText: '杭州市西湖区 1 号', customerName: '林女士', amountYuan: 88 }),
    );
    expect(view.message).toBe(
      '订单 DG1 ｜ 应付 ¥88.00 ｜ 收货：林女士 杭州市西湖区 1 号（附小程序码）',
    );
    expect(orderSuccessView(order, runtime(null)).message).toBe(
      '订单 DG1 ｜ 应付 ¥1,234.50 ｜ 收货：林小姐',
    );
    // An answer that named no order number leaves the order out, never a bare "订单 ".
    expect(orderSuccessView({ ...order, orderNo: '' }, runtime(null)).message).toBe(
      '应付 ¥1,234.50 ｜ 收货：林小姐',
    );
    expect(orderSuccessView(order, null)).toMatchObject({
      followMode: false,
      message: '',
      statusTag: null,
    });
  });

  it.each([
    ['iVBORw0KGgo', 'data:image/png;base64,iVBORw0KGgo'],
    ['https://cdn.example/qr.png', 'https://cdn.example/qr.png'],
    ['data:image/jpeg;base64,AA', 'data:image/jpeg;base64,AA'],
    ['', ''],
    ['javascript:alert(1)', ''],
    ['httpx://x', ''],
  ])('QR code %s', (code, address) => {
    expect(qrImageAddress(code)).toBe(address);
  });
});

describe('plain success message', () => {
  it.each<[string, Partial<OrderSuccessInput>, Record<string, unknown>]>([
    [
      'a collection tip',
      { successTips: '请在收钱吧收款', needPay: true },
      { tip: '请在收钱吧收款', showPayButton: false, showCollectHint: true },
    ],
    [
      'a mini-program order under audit',
      { payType: 6, orderType: 800, needAudit: true, xcxCode: 'x' },
      { tip: '审核通过后到【小程序-订单】支付订单', showQr: true },
    ],
    [
      'a mini-program order',
      { payType: 6, xcxCode: '' },
      { tip: '请到小程序上支付订单', showQr: false },
    ],
    [
      'an audited order',
      { needAudit: true, needPay: true },
      { tip: '订单已发起审核', showPayButton: true },
    ],
    [
      'a QR request',
      { nextAction: 'show_qrcode', xcxCode: 'x', orderType: 3 },
      { tip: '订单创建成功，待发货', showQr: true },
    ],
  ])('%s', (_name, input, expected) => {
    expect(plainSuccess({ ...order, ...input })).toMatchObject(expected);
  });
});
