import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { readFollowTodo, type FollowTodo } from './followTodo';
import { TodoListPane, type TodoListPaneProps } from './TodoListPane';

const now = Date.UTC(2026, 4, 1, 2, 0, 0);
const todo = (fields: Record<string, unknown>) => readFollowTodo({ bizKey: 'K', ...fields })!;
const items: FollowTodo[] = [
  todo({
    kind: 'rejected',
    bizKey: 'A',
    customerName: '林小姐',
    orderNo: 'DG0001',
    changedAt: now - 30_000,
  }),
  todo({
    kind: 'pay_todo',
    bizKey: 'B',
    customerWxId: 'wxid_z',
    amountYuan: 1234.5,
    paymentOverdue: true,
    detail: '超 30 分钟',
  }),
  todo({ kind: 'supplement_todo', bizKey: 'C', orderNo: 'DG0003' }),
];

function pane(props: Partial<TodoListPaneProps>) {
  const handlers = { onRefresh: vi.fn(), onRetry: vi.fn(), onLocate: vi.fn() };
  render(
    <TodoListPane
      items={[]}
      loaded
      loading={false}
      error={null}
      now={() => now}
      {...handlers}
      {...props}
    />,
  );
  return handlers;
}

describe('follow-up list pane', { timeout: 30_000 }, () => {
  it('lists the items with their count, pills and second lines, and locates one', async () => {
    const user = userEvent.setup({ delay: null });
    const { onLocate, onRefresh } = pane({ items });
    expect(screen.getByText('本客服号 · 跨客户 · 3 项未处理')).toBeTruthy();
    const rows = document.querySelectorAll('[data-todo-row]');
    expect(rows).toHaveLength(3);
    expect(rows[0].textContent).toBe('林小姐待处理驳回订单 …0001·刚刚');
    expect(rows[1].textContent).toBe('wxid_z超时未付提醒¥1,234.50·超 30 分钟');
    expect(rows[1].hasAttribute('data-payment-overdue')).toBe(true);
    expect(rows[2].textContent).toBe('未知客户待补单订单 …0003');
    expect(rows[1].querySelector('[class*="pillWarn"]')).not.toBeNull();
    await user.click(screen.getByRole('button', { name: '待补单 DG0003' }));
    expect(onLocate).toHaveBeenCalledWith(items[2]);
    await user.click(screen.getByRole('button', { name: '刷新跟进清单' }));
    expect(onRefresh).toHaveBeenCalled();
  });

  it('shows the error with a retry before anything else', async () => {
    const user = userEvent.setup({ delay: null });
    const { onRetry, onRefresh } = pane({ items, loading: true, error: '跟进清单拉取失败' });
    expect(screen.getByText('跟进清单拉取失败')).toBeTruthy();
    expect(document.querySelectorAll('[data-todo-row]')).toHaveLength(0);
    await user.click(screen.getByRole('button', { name: '重试' }));
    expect(onRetry).toHaveBeenCalled();
    expect(onRefresh).not.toHaveBeenCalled();
  });

  it('shows the empty state without a count, and a spinner while loading nothing', () => {
    pane({});
    expect(screen.getByText('本客服号 · 跨客户')).toBeTruthy();
    expect(screen.getByText('清单干净了')).toBeTruthy();
    expect(screen.getByText(/待补单只有手动标了才出现/)).toBeTruthy();
  });

  it.each([
    ['the first list loads', { loaded: false, loading: true }],
    ['the first list is still to come', { loaded: false, loading: false }],
    ['a list loads with nothing shown', { loading: true }],
  ])('spins while %s, and never reads as clean', (_name, props) => {
    pane(props);
    expect(document.querySelector('.ant-spin')).not.toBeNull();
    expect(screen.queryByText('清单干净了')).toBeNull();
  });
});
