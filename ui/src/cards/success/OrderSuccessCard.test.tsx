import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createFollowStore } from '../../follow/followStore';
import type { FollowRuntime } from '../../followups/followRuntime';
import { readFollowTodo } from '../../followups/followTodo';
import { OrderSuccessCard } from './OrderSuccessCard';

const now = Date.UTC(2026, 4, 1, 2, 0, 0);

function runtime(record: Record<string, unknown>, todos: Record<string, unknown>[] = []) {
  const store = createFollowStore({ operatorKey: 'wx1', storage: localStorage, now: () => now });
  store.upsertFromSubmit({ orderNo: 'DG1', ...record });
  const mark = vi.fn(async () => true);
  const value: FollowRuntime = {
    store,
    todos: todos.map((todo) => readFollowTodo({ bizKey: 'DG1', orderNo: 'DG1', ...todo })!),
    version: 1,
    mark,
    onReplenish: vi.fn(),
    onResubmit: vi.fn(),
    todosLoaded: true,
  };
  return { value, store, mark };
}

beforeEach(() => localStorage.clear());

describe('order success card', { timeout: 30_000 }, () => {
  it('records a sent payment message in the store and marks it', async () => {
    const user = userEvent.setup({ delay: null });
    const { value, store, mark } = runtime({ shipText: '杭州' }, [{ kind: 'pay_todo' }]);
    const { rerender, container } = render(
      <OrderSuccessCard
        runtime={value}
        orderNo="DG1"
        orderType={700}
        payMoneyYuan={88}
        toolbarMode
      />,
    );
    const card = container.firstElementChild!;
    expect(card.getAttribute('data-order-no')).toBe('DG1');
    expect(card.getAttribute('data-menu')).toBe('ai-card');
    expect(card.getAttribute('data-menu-amount')).toBe('88.00');
    expect(screen.getByText('「订单 DG1 ｜ 应付 ¥88.00 ｜ 收货：杭州」')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: '已发给客户' }));
    expect(store.getByOrderNo('DG1')!.paySentAt).toBe(now);
    expect(mark).toHaveBeenCalledWith({ bizType: 1, bizKey: 'DG1', markType: 1, action: 'add' });
    rerender(<OrderSuccessCard runtime={{ ...value, todos: [] }} orderNo="DG1" orderType={700} />);
    expect(screen.getByText('已发给客户，清单项已移出')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: '恢复待发' }));
    expect(mark).toHaveBeenLastCalledWith({
      bizType: 1,
      bizKey: 'DG1',
      markType: 1,
      action: 'remove',
    });
  });

  it('marks a handled rejection in the store as well as through the mark routine', async () => {
    const user = userEvent.setup({ delay: null });
    const { value, store, mark } = runtime({
      kind: 'prepay_recharge',
      auditStatus: 'rejected',
      customerName: '林小姐',
    });
    render(<OrderSuccessCard runtime={value} orderNo="DG1" orderType={700} />);
    expect(screen.getByText('订单已驳回')).toBeTruthy();
    expect(screen.getByText('已驳回，备注里没有原因')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: '按此单重开' }));
    expect(value.onResubmit).toHaveBeenCalledWith({ orderNo: 'DG1', orderId: '', orderType: 700 });
    await user.click(screen.getByRole('button', { name: '标为已处理' }));
    expect(mark).toHaveBeenCalledWith({ bizType: 3, bizKey: 'DG1', markType: 5, action: 'add' });
    expect(store.getByOrderNo('DG1')!.rejectedHandled).toBe(true);
    expect(screen.getByText('已标记处理，清单项稍后移除')).toBeTruthy();
    expect(screen.queryByText('已驳回，备注里没有原因')).toBeNull();
  });

  it.each([
    ['by the mall serial number when it has one', 'XS0088', { bizType: 2, bizKey: 'XS0088' }],
    ['by the order number without one', '', { bizType: 1, bizKey: 'DG1' }],
  ])('marks a renamed shop entry %s', async (_name, mallSn, key) => {
    const user = userEvent.setup({ delay: null });
    const { value, mark } = runtime({ auditStatus: 'approved' }, [
      { kind: 'rename_todo', mallSn, detail: '小店名与订单号不一致' },
    ]);
    render(<OrderSuccessCard runtime={value} orderNo="DG1" orderType={700} />);
    await user.click(screen.getByRole('button', { name: '已改名' }));
    expect(mark).toHaveBeenCalledWith({ ...key, markType: 3, action: 'add' });
  });

  it('holds the replenish and reopen buttons while their request runs', async () => {
    const user = userEvent.setup({ delay: null });
    let finish!: () => void;
    const running = () => new Promise<void>((resolve) => (finish = resolve));
    const approved = runtime({ auditStatus: 'approved' });
    approved.value.onReplenish = vi.fn(running);
    const { unmount } = render(
      <OrderSuccessCard runtime={approved.value} orderNo="DG1" orderType={700} toolbarMode />,
    );
    const gift = screen.getByRole('button', { name: '补赠送' });
    await user.click(gift);
    await user.click(gift);
    await user.click(screen.getByRole('button', { name: '补自费' }));
    expect(approved.value.onReplenish).toHaveBeenCalledTimes(1);
    expect(gift.className).toContain('ant-btn-loading');
    expect(screen.getByRole('button', { name: '补自费' })).toHaveProperty('disabled', true);
    finish();
    await vi.waitFor(() => expect(gift.className).not.toContain('ant-btn-loading'));
    unmount();

    const rejected = runtime({ auditStatus: 'rejected' });
    rejected.value.onResubmit = vi.fn(running);
    render(<OrderSuccessCard runtime={rejected.value} orderNo="DG1" orderType={700} />);
    const reopen = screen.getByRole('button', { name: '按此单重开' });
    await user.click(reopen);
    await user.click(reopen);
    expect(rejected.value.onResubmit).toHaveBeenCalledTimes(1);
    expect(reopen.className).toContain('ant-btn-loading');
    finish();
  });

  it('falls back to the plain message with its tip, codes and pay button', async () => {
    const user = userEvent.setup({ delay: null });
    const onPayOutbound = vi.fn();
    render(
      <OrderSuccessCard
        runtime={null}
        orderNo="DG2"
        payType={6}
        orderType={700}
        needPay
        xcxCode="iVBORw0KGgo"
        payMoneyYuan={12.5}
        customerName="周先生"
        onPayOutbound={onPayOutbound}
      />,
    );
    expect(screen.getByText('请到小程序上支付订单')).toBeTruthy();
    expect(screen.getByAltText('芬瓦德商城小程序二维码').getAttribute('src')).toBe(
      'data:image/png;base64,iVBORw0KGgo',
    );
    expect(screen.queryByRole('button', { name: '已发给客户' })).toBeNull();
    await user.click(screen.getByRole('button', { name: '去支付' }));
    expect(onPayOutbound).toHaveBeenCalledWith(
      expect.objectContaining({ orderNo: 'DG2', payMoney: '1250', payType: 6, needPay: true }),
    );
    await user.click(screen.getByRole('button', { name: '查看详情' }));
    expect(screen.getByText('客户名称：周先生')).toBeTruthy();
  });
});

// The card says what kind of order was made: a gift and a purchase of the same goods differ.
describe('the order type on the success card', () => {
  it.each([
    [3, '订单类型公司赠送'],
    [700, '订单类型客户购买'],
    [901, '订单类型901'],
    [undefined, null],
  ])('for %s reads %s', (orderType, shown) => {
    const { container } = render(
      <OrderSuccessCard runtime={runtime({}).value} orderNo="DG1" orderType={orderType} />,
    );
    const row = container.querySelector('[data-order-type]');
    expect(row?.textContent ?? null).toBe(shown);
  });
});
