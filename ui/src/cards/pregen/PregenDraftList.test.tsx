import { act, render, renderHook, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useNowTicker } from './nowTicker';
import { readPregenDraft } from './pregenDraft';
import { PregenDraftList, type PregenDraftListProps } from './PregenDraftList';

const now = new Date(2026, 4, 1, 10, 0).getTime();
const draft = readPregenDraft({
  registry_id: 'r1',
  session_id: 's1',
  customer_wx_id: 'wx_lin',
  customer_erp_id: '100201',
  signal_rule: '数量+色号',
  signal_summary: '客户说：02 色号再来两支',
  created_at: new Date(now - 6 * 60_000).toISOString(),
  expires_at: new Date(now + 5 * 60_000).toISOString(),
})!;

function list(props: Partial<PregenDraftListProps>) {
  const handlers = { onRefresh: vi.fn(), onEnter: vi.fn(), onIgnore: vi.fn() };
  render(
    <PregenDraftList drafts={[]} loading={false} error={null} now={now} {...handlers} {...props} />,
  );
  return handlers;
}

afterEach(() => vi.useRealTimers());

describe('pre-generated draft list', { timeout: 30_000 }, () => {
  it('shows a draft with its tags and times, enters it and ignores it after asking', async () => {
    const user = userEvent.setup({ delay: null });
    const { onEnter, onIgnore } = list({ drafts: [draft] });
    expect(screen.getByText('wx_lin')).toBeTruthy();
    expect(screen.getByText('数量+色号')).toBeTruthy();
    expect(screen.getByText('ERP 100201')).toBeTruthy();
    expect(screen.getByText('05/01 09:54 生成')).toBeTruthy();
    expect(screen.getByText('剩 5 分钟').closest('.ant-tag')!.className).toContain('orange');
    await user.click(screen.getByRole('button', { name: '进入会话' }));
    expect(onEnter).toHaveBeenCalledWith(draft);
    await user.click(screen.getByRole('button', { name: '忽略' }));
    expect(await screen.findByText('忽略后草稿将过期，不再提示。')).toBeTruthy();
    const confirm = screen.getAllByRole('button', { name: '忽略' }).at(-1)!;
    await user.click(confirm);
    expect(onIgnore).toHaveBeenCalledWith(draft);
  });

  it('shows a failure with a retry, and an empty text without drafts', async () => {
    const user = userEvent.setup({ delay: null });
    const { onRefresh } = list({ error: '网络异常，请稍后重试' });
    expect(screen.getByText('草稿拉取失败')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: '重试' }));
    expect(onRefresh).toHaveBeenCalled();
  });

  it.each([undefined, '  ', 'not a time', 1_777_600_000_000])(
    'writes no bare "生成" when the creation time is %j',
    (createdAt) => {
      const untimed = readPregenDraft({ registry_id: 'r2', session_id: 's2', created_at: createdAt });
      list({ drafts: [untimed!] });
      expect(screen.getByText('未知客户')).toBeTruthy();
      expect(screen.queryByText(/生成/)).toBeNull();
    },
  );

  it('says so when there is no draft', () => {
    list({});
    expect(screen.getByText('暂无待确认草稿')).toBeTruthy();
  });
});

describe('now ticker', () => {
  it('advances while active only', () => {
    vi.useFakeTimers({ now });
    const { result, rerender } = renderHook(({ active }) => useNowTicker(active, 1_000), {
      initialProps: { active: true },
    });
    act(() => vi.advanceTimersByTime(3_000));
    expect(result.current).toBe(now + 3_000);
    rerender({ active: false });
    act(() => vi.advanceTimersByTime(3_000));
    expect(result.current).toBe(now + 3_000);
  });
});
