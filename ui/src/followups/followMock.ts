import type { FollowTodoList } from './followRequests';
import { readFollowTodo, type FollowTodo } from './followTodo';

// Development only: "followup_mock=1" in the page address fills the list with sample rows.
export function followupMockOn(search: string): boolean {
  return import.meta.env.DEV && new URLSearchParams(search).get('followup_mock') === '1';
}

export function followupMockList(now: number): FollowTodoList {
  const rows = [
    {
      kind: 'rejected',
      bizKey: 'DG20260101001',
      orderNo: 'DG20260101001',
      amountYuan: 268,
      detail: '赠品超出活动额度，请调整后重新提交',
      customerName: '林小姐',
      customerWxId: 'wxid_mock_lin',
      changedAt: now - 5 * 60_000,
    },
    {
      kind: 'pay_todo',
      bizKey: 'DG20260101002',
      orderNo: 'DG20260101002',
      amountYuan: 1234.5,
      customerName: '周先生',
      customerWxId: 'wxid_mock_zhou',
      changedAt: now - 40 * 60_000,
    },
    {
      kind: 'rename_todo',
      bizKey: 'DG20260101003',
      orderNo: 'DG20260101003',
      amountYuan: 99,
      detail: '小店名与订单号不一致',
      customerName: '陈女士',
      customerWxId: 'wxid_mock_chen',
      changedAt: now - 3 * 3_600_000,
    },
  ];
  return {
    items: rows.map(readFollowTodo).filter((item): item is FollowTodo => item !== null),
    serverTime: now,
  };
}
