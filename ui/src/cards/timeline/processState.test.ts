import { describe, expect, it } from 'vitest';
import {
  createProcess,
  processFail,
  processFinish,
  processSetNote,
  processSetThinking,
  processSettleStep,
  processStartStep,
  processStepResult,
  type ProcessState,
} from './processState';
import { processSummary } from './processSummary';

const clock = () => 5_000;
const fresh = () => createProcess(1_000, clock);

describe('process operations keep the record when nothing changes', () => {
  const started = processStartStep(fresh(), 'open_purchase_form', 1_500);
  const finished = processFinish(started, 3_000);
  const failed = processFail(started, { title: 't', now: 3_000 });
  it.each<[string, ProcessState, (p: ProcessState) => ProcessState]>([
    ['an empty note', started, (p) => processSetNote(p, '')],
    ['a blank note', processSetNote(started, '写入地址'), (p) => processSetNote(p, ' \n')],
    ['the same note', processSetNote(started, 'n'), (p) => processSetNote(p, 'n')],
    ['the same thinking', started, (p) => processSetThinking(p, '', false)],
    ['a step start without a name', started, (p) => processStartStep(p, '', 2_000)],
    ['a result without a name', started, (p) => processStepResult(p, { toolName: '' })],
    ['settling a tool without open steps', started, (p) => processSettleStep(p, 'x', 's')],
    ['a second finish', finished, (p) => processFinish(p, 9_000)],
    ['a second fail', failed, (p) => processFail(p, { title: 'again', now: 9_000 })],
  ])('%s', (_name, process, operation) => {
    expect(operation(process)).toBe(process);
  });

  it('never changes a record in place', () => {
    const before = fresh();
    const copy = structuredClone(before);
    processStepResult(processStartStep(before, 'open_purchase_form', 1), {
      toolName: 'open_purchase_form',
    });
    expect(before).toEqual(copy);
  });
});

describe('process steps', () => {
  it('appends an unknown tool, counts it and shows its own name', () => {
    const p = processStepResult(fresh(), { toolName: 'lookup_sku', success: true });
    expect(p.steps).toHaveLength(9);
    expect(p.steps[8]).toEqual({ toolName: 'lookup_sku', status: 'done', summary: '完成' });
    expect(processSummary(p, { now: 2_000 }).text).toBe('已完成 1/1 步 · lookup_sku');
  });

  it('lets the last result win; a failure after a success fails the process', () => {
    let p = processStepResult(fresh(), { toolName: 'preview_purchase_form', summary: 'ok' });
    p = processStepResult(p, {
      toolName: 'preview_purchase_form',
      success: false,
      detail: { code: 7 },
    });
    expect(p.steps[2]).toMatchObject({ status: 'error', summary: '调用失败' });
    expect(p).toMatchObject({ failed: true, errorTitle: '调用失败', errorDetail: '{"code":7}' });
  });

  it('settles open steps without overwriting a done one', () => {
    let p = processStepResult(fresh(), { toolName: 'open_purchase_form', summary: '已打开' });
    p = processSettleStep(p, 'open_purchase_form', '核算完成');
    expect(p.steps[0]).toMatchObject({ status: 'done', summary: '已打开' });
    p = processStartStep(p, 'preview_purchase_form', 1);
    p = processSettleStep(p, 'preview_purchase_form', '核算完成');
    expect(p.steps[2]).toMatchObject({ status: 'done', summary: '核算完成' });
  });

  it('takes a replayed start time from the first step start that carries one', () => {
    let p = createProcess(0, clock);
    p = processStartStep(p, 'open_purchase_form', Number.NaN);
    expect(p.startedAt).toBe(0);
    p = processStartStep(p, 'update_purchase_form', 7_000);
    p = processStartStep(p, 'preview_purchase_form', 8_000);
    expect(p.startedAt).toBe(7_000);
  });

  it('fixes the elapsed time once, with the clock when no time is given', () => {
    const p = processFinish(fresh(), undefined, clock);
    expect(p.elapsedMs).toBe(4_000);
    expect(processFail(fresh(), { now: 500 }).elapsedMs).toBe(0);
  });
});

describe('head row', () => {
  const run = (p: ProcessState, now = 2_300) => processSummary(p, { now });

  it.each<[string, ProcessState, Partial<ReturnType<typeof processSummary>>]>([
    [
      'the first purchase tool running',
      processSetNote(processStartStep(fresh(), 'open_purchase_form', 1_500), '读取表单'),
      { text: '打开代购表单…（第 1/8 步）', progress: 13, tone: 'brand', elapsedText: '1.3s' },
    ],
    [
      'a finish without any step',
      processFinish(fresh(), 3_450),
      { text: 'AI 工作过程', progress: undefined, tone: 'success', elapsedText: '2.5s' },
    ],
    [
      'a failed step',
      processStepResult(fresh(), {
        toolName: 'submit_purchase_form',
        success: false,
        summary: '库存不足',
      }),
      { text: '提交订单失败 · 库存不足', tone: 'error' },
    ],
    [
      'a failure without a failed step',
      processFail(fresh(), { title: '超时', now: 2_000 }),
      { text: '执行失败 · 超时', tone: 'error' },
    ],
    ['a failure without a title', processFail(fresh(), { now: 2_000 }), { text: '执行失败' }],
  ])('%s', (_name, process, expected) => {
    expect(run(process)).toMatchObject(expected);
  });

  it('shows the note under the running step and "等待" under pending ones', () => {
    const p = processSetNote(processStartStep(fresh(), 'update_purchase_form', 1), '写入地址');
    const lines = run(p).stepLines;
    expect(lines.slice(0, 3).map((line) => line.text)).toEqual(['等待', '写入地址', '等待']);
    expect(lines[1].label).toBe('填写代购表单');
  });
});
