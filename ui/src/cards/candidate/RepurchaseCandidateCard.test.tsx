import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { RepurchaseCandidateCard, type CandidateControls } from './RepurchaseCandidateCard';

const now = new Date(2026, 4, 10, 12, 0).getTime();
const payload = (fields: Record<string, unknown> = {}) => ({
  session_id: 's1',
  candidates: [
    { candidate_id: 'c1', items: [{ name: '口红', spec: '02', count: 2 }], status_label: '已签收' },
    { candidate_id: 'c2', label: '上次那单' },
  ],
  ...fields,
});

function answering(...statuses: number[]) {
  const calls: string[] = [];
  const fetchImpl = vi.fn(async (_address: string, init: { body: string }) => {
    calls.push(JSON.parse(init.body).candidate_id);
    const status = statuses.shift() ?? 200;
    return new Response(status === 500 ? '{"detail":"库存不足"}' : '{}', { status });
  });
  return { calls, fetchImpl };
}

const rows = () => screen.getAllByRole('radio');
const tag = (text: string) => screen.getByText(text);

afterEach(() => vi.useRealTimers());

// Clicks through the component library take a while when the whole suite runs in parallel.
describe('repurchase candidate card', { timeout: 30_000 }, () => {
  it('chooses once, stays generating after a 2xx, offers the order once ready', async () => {
    const user = userEvent.setup({ delay: null });
    const { calls, fetchImpl } = answering(200);
    const onSelect = vi.fn();
    const onDraftRefresh = vi.fn();
    const onReview = vi.fn();
    const props = {
      payload: payload(),
      fetchImpl,
      onSelect,
      onDraftRefresh,
      onReview,
      now: () => now,
    };
    const { rerender } = render(<RepurchaseCandidateCard {...props} />);
    expect(tag('待选择')).toBeTruthy();
    expect(rows()[0].textContent).toBe('口红(02)×2共 2 件 · 已签收');
    await user.click(rows()[0]);
    await user.click(rows()[1]);
    expect(calls).toEqual(['c1']);
    expect(onSelect).toHaveBeenCalledWith({ candidateId: 'c1' });
    await vi.waitFor(() => expect(onDraftRefresh).toHaveBeenCalledWith({ silent: true }));
    expect(screen.getByText('正在按所选生成草稿…')).toBeTruthy();
    expect(rows()[1].className).toContain('candidateItemDim');
    rerender(<RepurchaseCandidateCard {...props} isDraftReady />);
    await user.click(await screen.findByRole('button', { name: '查看订单' }));
    expect(onReview).toHaveBeenCalledWith('s1');
  });

  it('expires on a 409 with a warning', async () => {
    const user = userEvent.setup({ delay: null });
    const onWarn = vi.fn();
    render(
      <RepurchaseCandidateCard
        payload={payload()}
        {...answering(409)}
        onWarn={onWarn}
        now={() => now}
      />,
    );
    await user.click(rows()[1]);
    expect(await screen.findByText('已过期')).toBeTruthy();
    expect(onWarn).toHaveBeenCalledWith('该候选已失效，请重新生成');
    expect(screen.getByText('会话有新消息，此候选已失效；可忽略或等新的草稿提醒')).toBeTruthy();
  });

  it('shows the backend text on failure and retries the same candidate', async () => {
    const user = userEvent.setup({ delay: null });
    const { calls, fetchImpl } = answering(500, 200);
    const onRetry = vi.fn();
    render(
      <RepurchaseCandidateCard
        payload={payload()}
        fetchImpl={fetchImpl}
        onRetry={onRetry}
        now={() => now}
      />,
    );
    await user.click(rows()[0]);
    expect(await screen.findByText('库存不足')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: '重试' }));
    expect(onRetry).toHaveBeenCalledWith({ candidateId: 'c1' });
    expect(calls).toEqual(['c1', 'c1']);
    expect(screen.getByText('正在按所选生成草稿…')).toBeTruthy();
  });

  it('ends its spinner with a failure when there is no session', async () => {
    const user = userEvent.setup({ delay: null });
    const { calls, fetchImpl } = answering();
    render(
      <RepurchaseCandidateCard
        payload={payload({ session_id: '' })}
        fetchImpl={fetchImpl}
        now={() => now}
      />,
    );
    await user.click(rows()[0]);
    expect(calls).toEqual([]);
    expect(await screen.findByText('生成失败，请重试')).toBeTruthy();
  });

  it('is expired from the start when its expiry has passed, and expires by timer otherwise', () => {
    vi.useFakeTimers({ now });
    const { fetchImpl } = answering();
    const { unmount } = render(
      <RepurchaseCandidateCard
        payload={payload({ expires_at: now - 1 })}
        fetchImpl={fetchImpl}
        now={Date.now}
      />,
    );
    expect(tag('已过期')).toBeTruthy();
    act(() => rows()[0].click());
    expect(fetchImpl).not.toHaveBeenCalled();
    expect(rows()[0].tabIndex).toBe(-1);
    unmount();
    render(
      <RepurchaseCandidateCard
        payload={payload({ expires_at: new Date(now + 5_000).toISOString() })}
        now={Date.now}
      />,
    );
    expect(tag('待选择')).toBeTruthy();
    act(() => vi.advanceTimersByTime(5_000));
    expect(tag('已过期')).toBeTruthy();
  });

  it('registers its controls, which a host-driven card ignores', () => {
    let controls: CandidateControls | null = null;
    const onRegister = vi.fn((_key: string, given: CandidateControls | null) => {
      controls = given;
    });
    const { unmount } = render(
      <RepurchaseCandidateCard
        payload={payload()}
        status="selected"
        selectPhase="failed"
        selectedCandidateId="c2"
        errorMsg=""
        cardKey="k1"
        onRegister={onRegister}
      />,
    );
    expect(screen.getByText('生成失败，请重试')).toBeTruthy();
    act(() => controls!.markExpired());
    expect(tag('已选择')).toBeTruthy();
    unmount();
    expect(onRegister).toHaveBeenLastCalledWith('k1', null);
    render(
      <RepurchaseCandidateCard
        payload={payload()}
        cardKey="k2"
        onRegister={onRegister}
        now={() => now}
      />,
    );
    act(() => controls!.markExpired());
    expect(tag('已过期')).toBeTruthy();
  });

  it('shows nothing without usable candidates', () => {
    const { container } = render(<RepurchaseCandidateCard payload={{ candidates: [{}] }} />);
    expect(container.innerHTML).toBe('');
  });
});
