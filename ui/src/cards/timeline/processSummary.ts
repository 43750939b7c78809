import type { ProcessState, ProcessStep, StepStatus } from './processState';
import { timelineTexts, toolLabel } from './texts';

export type SummaryTone = 'error' | 'brand' | 'success';

export interface StepLine {
  toolName: string;
  label: string;
  status: StepStatus;
  text: string;
}

export interface ProcessSummary {
  text: string;
  elapsedText: string;
  // A whole percent while the process runs, else none (no bar).
  progress?: number;
  tone: SummaryTone;
  running: boolean;
  stepLines: StepLine[];
}

export interface SummaryOptions {
  labelOf?: (toolName: string) => string;
  now: number;
}

function headText(
  process: ProcessState,
  labelOf: (toolName: string) => string,
  running: ProcessStep | undefined,
  position: number,
  count: number,
): string {
  const failedStep = process.steps.find((step) => step.status === 'error');
  if (process.failed) {
    const head = failedStep
      ? `${labelOf(failedStep.toolName)}${timelineTexts.failedSuffix}`
      : timelineTexts.failedGeneric;
    return process.errorTitle ? `${head} · ${process.errorTitle}` : head;
  }
  if (running) return timelineTexts.running(labelOf(running.toolName), position, count);
  const occurred = process.steps.filter((step) => step.status !== 'pending');
  if (occurred.length === 0) return timelineTexts.idle;
  const done = occurred.filter((step) => step.status === 'done');
  const lastDone = done.at(-1);
  const counted = timelineTexts.doneCount(done.length, occurred.length);
  return lastDone ? `${counted} · ${labelOf(lastDone.toolName)}` : counted;
}

export function processSummary(process: ProcessState, options: SummaryOptions): ProcessSummary {
  const labelOf = options.labelOf ?? toolLabel;
  const count = Math.max(process.steps.length, 1);
  const runningIndex = process.steps.findIndex((step) => step.status === 'active');
  const runningStep = runningIndex >= 0 ? process.steps[runningIndex] : undefined;
  const running = process.active && !process.done && runningStep !== undefined;
  const position = runningIndex + 1;

  const elapsed = running ? Math.max(0, options.now - process.startedAt) : process.elapsedMs;
  const known = typeof elapsed === 'number' && Number.isFinite(elapsed);
  const elapsedText = known ? `${(elapsed / 1000).toFixed(1)}s` : '';

  return {
    text: headText(process, labelOf, running ? runningStep : undefined, position, count),
    elapsedText,
    progress: running ? Math.round((position * 100) / count) : undefined,
    tone: process.failed ? 'error' : running ? 'brand' : 'success',
    running,
    stepLines: process.steps.map((step, index) => ({
      toolName: step.toolName,
      label: labelOf(step.toolName),
      status: step.status,
      text:
        step.status === 'pending'
          ? timelineTexts.waiting
          : running && index === runningIndex
            ? process.note || step.summary || ''
            : step.summary || '',
    })),
  };
}
