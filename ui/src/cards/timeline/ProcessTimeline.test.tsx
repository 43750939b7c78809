import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ProcessTimeline } from './ProcessTimeline';
import {
  createProcess,
  processFail,
  processFinish,
  processSetThinking,
  processStartStep,
  processStepResult,
} from './processState';
import { ToolResultRow } from './ToolResultRow';

let clock = 10_000;
const now = () => clock;

beforeEach(() => {
  clock = 10_000;
});
afterEach(() => vi.useRealTimers());

const head = () => screen.getAllByRole('button')[0];
const running = () =>
  processSetThinking(
    processStartStep(createProcess(10_000), 'open_purchase_form', 10_000),
    '想一想',
    false,
  );

describe('process timeline', { timeout: 30_000 }, () => {
  it('runs open with its progress, advancing the elapsed time every second', () => {
    vi.useFakeTimers();
    render(<ProcessTimeline process={running()} now={now} />);
    expect(head().getAttribute('aria-expanded')).toBe('true');
    expect(head().textContent).toContain('打开代购表单…（第 1/8 步）0.0s');
    expect(screen.getByText('想一想')).toBeTruthy();
    expect(document.querySelector('.ant-progress')).not.toBeNull();
    clock += 2_500;
    act(() => vi.advanceTimersByTime(3_000));
    expect(head().textContent).toContain('2.5s');
  });

  it('rests closed when finished and keeps the operator’s toggle', async () => {
    const user = userEvent.setup({ delay: null });
    const done = processFinish(
      processStepResult(running(), { toolName: 'open_purchase_form' }),
      11_000,
    );
    const { rerender } = render(<ProcessTimeline process={done} now={now} />);
    expect(head().getAttribute('aria-expanded')).toBe('false');
    expect(head().textContent).toContain('已完成 1/1 步 · 打开代购表单1.0s');
    expect(screen.queryByRole('list')).toBeNull();
    await user.click(head());
    expect(screen.getAllByRole('listitem')).toHaveLength(8);
    rerender(
      <ProcessTimeline
        process={processStartStep(done, 'update_purchase_form', 12_000)}
        now={now}
      />,
    );
    expect(head().getAttribute('aria-expanded')).toBe('true');
  });

  it.each<[string, Parameters<typeof processFail>[1], string]>([
    ['the detail', { title: '超时', detail: 'stack trace' }, 'stack trace'],
    ['the title without a detail', { title: '超时' }, '超时'],
    ['the title when the detail is blank', { title: '超时', detail: ' \n ' }, '超时'],
    ['the title when the detail is a flag', { title: '超时', detail: true }, '超时'],
    ['the title when the detail is an empty record', { title: '超时', detail: {} }, '超时'],
    ['a code given as the detail', { title: '超时', detail: 502 }, '502'],
    ['the head text without either', {}, '执行失败'],
  ])(
    'copies %s of a failure and offers a retry only with a routine',
    async (_name, failure, copied) => {
      const user = userEvent.setup({ delay: null });
      const onCopyError = vi.fn();
      const failed = processFail(createProcess(10_000), { ...failure, now: 12_000 });
      const { rerender } = render(
        <ProcessTimeline process={failed} onCopyError={onCopyError} now={now} />,
      );
      expect(head().getAttribute('aria-expanded')).toBe('true');
      expect(screen.queryByRole('button', { name: '让 AI 重试' })).toBeNull();
      await user.click(screen.getByRole('button', { name: '复制错误' }));
      expect(onCopyError).toHaveBeenCalledWith(copied);
      const onRetry = vi.fn();
      rerender(<ProcessTimeline process={failed} onRetry={onRetry} now={now} />);
      await user.click(screen.getByRole('button', { name: '让 AI 重试' }));
      expect(onRetry).toHaveBeenCalled();
    },
  );

  it('shows the error detail under the failed step and nothing without a process', () => {
    const failed = processStepResult(running(), {
      toolName: 'open_purchase_form',
      success: false,
      summary: '表单打不开',
      detail: 'HTTP 502',
    });
    const { container, rerender } = render(<ProcessTimeline process={failed} now={now} />);
    expect(head().textContent).toContain('打开代购表单失败 · 表单打不开');
    expect(container.querySelector('[data-step-status="error"] pre')?.textContent).toContain(
      'HTTP 502',
    );
    rerender(<ProcessTimeline process={null} />);
    expect(container.innerHTML).toBe('');
  });

  it.each<[string, unknown]>([
    ['blank text', '\n  '],
    ['a flag on', true],
    ['a flag off', false],
    ['an empty record', {}],
    ['an empty list', []],
  ])('shows no detail box for a failure whose detail is %s', (_name, detail) => {
    const failed = processStepResult(running(), {
      toolName: 'open_purchase_form',
      success: false,
      summary: '表单打不开',
      detail,
    });
    const { container } = render(<ProcessTimeline process={failed} now={now} />);
    expect(container.querySelector('[data-step-status="error"]')).not.toBeNull();
    expect(container.querySelector('pre')).toBeNull();
  });
});

describe('tool result row', () => {
  it('toggles its detail only when it has one', async () => {
    const user = userEvent.setup({ delay: null });
    const { rerender } = render(
      <ToolResultRow
        toolName="submit_purchase_form"
        success={false}
        summary="库存不足"
        detail={'行 1\n行 2'}
      />,
    );
    expect(screen.getByRole('button').textContent).toContain('提交订单库存不足');
    await user.click(screen.getByRole('button'));
    expect(screen.getByText(/行 1/)).toBeTruthy();
    rerender(<ToolResultRow toolName="lookup" success summary="ok" />);
    expect(screen.queryByRole('button')).toBeNull();
    expect(screen.getByText('lookup')).toBeTruthy();
  });
});
