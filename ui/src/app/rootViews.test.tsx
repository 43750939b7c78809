import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppErrorBoundary } from './AppErrorBoundary';
import { CollapsedScreen } from './CollapsedScreen';
import { LoadingView } from './LoadingView';
import { PurchaseFab } from './PurchaseFab';
import { StateView } from './StateView';

afterEach(() => vi.restoreAllMocks());

function Broken(): never {
  throw new Error('坏了');
}

// The first render of the component library is slow on a busy machine.
describe('root views', { timeout: 30000 }, () => {
  it('a render failure shows the error panel whose action reloads', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const reload = vi.fn();
    render(
      <AppErrorBoundary reload={reload}>
        <Broken />
      </AppErrorBoundary>,
    );
    expect(screen.getByText('页面出现异常')).toBeTruthy();
    expect(screen.getByText('坏了')).toBeTruthy();
    expect(consoleError).toHaveBeenCalledWith(
      '[toolbar] render error',
      expect.any(Error),
      expect.any(String),
    );
    await userEvent.click(screen.getByRole('button', { name: '重新加载' }));
    expect(reload).toHaveBeenCalledOnce();
  });

  it.each([
    ['left', 'left'],
    ['right', 'right'],
  ] as const)('the collapsed screen on the %s is one expand button', async (side, arrow) => {
    const onExpand = vi.fn();
    render(<CollapsedScreen side={side} onExpand={onExpand} />);
    const button = screen.getByRole('button', { name: '展开侧边栏' });
    expect(button.querySelector(`[aria-label="${arrow}"]`)).not.toBeNull();
    await userEvent.click(button);
    expect(onExpand).toHaveBeenCalledOnce();
  });

  it.each([
    ['group', '群聊会话不绑定客户', '客户数据按私聊建立，避免串数据搜索仍可用', null],
    ['notRecognised', '没认出在聊谁', '可手动搜索客户，或点右上角重试识别', '搜索客户'],
    ['noCustomer', '未选择客户', '等待会话识别，或手动搜索客户', '搜索客户'],
    ['notSynced', '客户尚未同步到 ERP', '同步后可使用订单查询与 AI 助手', '同步用户信息'],
    ['detailFailed', '客户详情加载失败', '订单查询与 AI 助手依赖客户详情，请重试', '重试'],
    ['offline', '无法连接工作台服务', '检查网络后点击重试；恢复连接后自动刷新', '重试'],
  ] as const)('the %s view', async (kind, title, text, action) => {
    const onAction = vi.fn();
    const { container } = render(<StateView kind={kind} onAction={onAction} />);
    expect(screen.getByText(title)).toBeTruthy();
    const lines = container.querySelector('[data-state-view] > div:nth-of-type(2)');
    expect(lines?.textContent).toBe(text);
    const buttons = screen.queryAllByRole('button');
    expect(buttons.map((button) => button.textContent)).toEqual(action === null ? [] : [action]);
    if (action !== null) {
      await userEvent.click(buttons[0]);
      expect(onAction).toHaveBeenCalledOnce();
    }
  });

  it('"重试识别" only with a retry; the not-synced view shows a running sync', async () => {
    const onRetry = vi.fn();
    const { rerender } = render(<StateView kind="notRecognised" onRetry={onRetry} />);
    await userEvent.click(screen.getByRole('button', { name: '重试识别' }));
    expect(onRetry).toHaveBeenCalledOnce();
    rerender(<StateView kind="notRecognised" />);
    expect(screen.queryByRole('button', { name: '重试识别' })).toBeNull();
    rerender(<StateView kind="notSynced" syncing />);
    const running = screen.getByRole('button', { name: '正在同步…' }) as HTMLButtonElement;
    expect(running.disabled).toBe(true);
  });

  it('the loading view shows its placeholder cards and note', () => {
    const { container } = render(<LoadingView />);
    expect(container.querySelectorAll('[data-placeholder-card]')).toHaveLength(2);
    expect(screen.getByText('正在加载客户资料…')).toBeTruthy();
  });

  it('the floating purchase button', async () => {
    const onOpen = vi.fn();
    render(<PurchaseFab onOpen={onOpen} />);
    const button = screen.getByRole('button', { name: '为他代购' });
    expect(button.textContent).toContain('AI 代购');
    await userEvent.click(button);
    expect(onOpen).toHaveBeenCalledOnce();
  });
});
