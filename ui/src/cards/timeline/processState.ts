import { amountOf, idOf } from '../../fields/readers';
import { timelineTexts } from './texts';

// One turn of the purchase agent: its tool steps, notes, thinking and outcome. Every operation
// answers a new record, or the same one when nothing changes, so a view can compare by identity.
export type StepStatus = 'pending' | 'active' | 'done' | 'error';

export interface ProcessStep {
  toolName: string;
  status: StepStatus;
  summary?: string;
}

export interface ProcessState {
  steps: ProcessStep[];
  note: string;
  thinking: string;
  thinkingDone: boolean;
  failed: boolean;
  errorTitle: string;
  errorDetail: string;
  startedAt: number;
  active: boolean;
  done: boolean;
  elapsedMs?: number;
}

export const defaultProcessSteps = [
  'open_purchase_form',
  'update_purchase_form',
  'preview_purchase_form',
  'submit_purchase_form',
  'open_prepay_recharge_form',
  'update_prepay_recharge_form',
  'preview_prepay_recharge',
  'submit_prepay_recharge',
] as const;

// A time this page took from its clock; anything else is none.
const ownTimeOf = (value: unknown) => amountOf(value, { numbersOnly: true });
const timeOr = (value: unknown, clock: () => number) => ownTimeOf(value) ?? clock();

export function createProcess(startedAt?: number, clock: () => number = Date.now): ProcessState {
  return {
    steps: defaultProcessSteps.map((toolName) => ({ toolName, status: 'pending' })),
    note: '',
    thinking: '',
    thinkingDone: false,
    failed: false,
    errorTitle: '',
    errorDetail: '',
    startedAt: timeOr(startedAt, clock),
    active: false,
    done: false,
  };
}

// A note of blanks says nothing: the note before stays.
export function processSetNote(process: ProcessState, text: string): ProcessState {
  if (text.trim() === '' || text === process.note) return process;
  return { ...process, note: text, active: true };
}

export function processSetThinking(
  process: ProcessState,
  text: string,
  done: boolean,
): ProcessState {
  if (text === process.thinking && done === process.thinkingDone) return process;
  return { ...process, thinking: text, thinkingDone: done, active: true };
}

// Applies `change` to every step of the tool, appending one when the tool has none yet.
function withToolSteps(
  steps: ProcessStep[],
  toolName: string,
  change: (step: ProcessStep) => ProcessStep,
): ProcessStep[] {
  if (!steps.some((step) => step.toolName === toolName)) {
    return [...steps, change({ toolName, status: 'pending' })];
  }
  return steps.map((step) => (step.toolName === toolName ? change(step) : step));
}

export function processStartStep(
  process: ProcessState,
  toolName: string,
  now?: number,
): ProcessState {
  if (!toolName) return process;
  const unstarted = ownTimeOf(process.startedAt) === null || process.startedAt === 0;
  return {
    ...process,
    steps: withToolSteps(process.steps, toolName, (step) => ({
      toolName: step.toolName,
      status: 'active',
    })),
    active: true,
    done: false,
    startedAt: unstarted ? (ownTimeOf(now) ?? process.startedAt) : process.startedAt,
  };
}

export interface StepResult {
  toolName: string;
  success?: boolean;
  summary?: string;
  detail?: unknown;
}

// A blank text, a flag or an empty record says nothing: no detail box, and the copy takes the
// title. A code stays, and a record shows as its text.
function detailText(detail: unknown): string {
  if (typeof detail === 'object' && detail !== null) {
    return Object.keys(detail).length === 0 ? '' : JSON.stringify(detail);
  }
  return idOf(detail);
}

export function processStepResult(process: ProcessState, result: StepResult): ProcessState {
  if (!result.toolName) return process;
  const success = result.success !== false;
  const summary = result.summary || (success ? timelineTexts.stepDone : timelineTexts.stepFailed);
  const status: StepStatus = success ? 'done' : 'error';
  const next: ProcessState = {
    ...process,
    steps: withToolSteps(process.steps, result.toolName, (step) => ({ ...step, status, summary })),
    active: true,
  };
  if (success) return next;
  return { ...next, failed: true, errorTitle: summary, errorDetail: detailText(result.detail) };
}

// Closes the tool's unfinished steps; a step already done keeps its own summary.
export function processSettleStep(
  process: ProcessState,
  toolName: string,
  summary?: string,
): ProcessState {
  if (!toolName) return process;
  const open = process.steps.some((step) => step.toolName === toolName && step.status !== 'done');
  if (!open) return process;
  return {
    ...process,
    steps: process.steps.map((step) =>
      step.toolName === toolName && step.status !== 'done'
        ? { ...step, status: 'done', summary: step.summary || summary }
        : step,
    ),
  };
}

function elapsedAt(process: ProcessState, now: number): number | undefined {
  const startedAt = ownTimeOf(process.startedAt);
  return startedAt !== null ? Math.max(0, now - startedAt) : process.elapsedMs;
}

export function processFinish(
  process: ProcessState,
  now?: number,
  clock: () => number = Date.now,
): ProcessState {
  if (process.done && !process.active) return process;
  return {
    ...process,
    active: false,
    done: true,
    elapsedMs: elapsedAt(process, timeOr(now, clock)),
  };
}

export interface ProcessFailure {
  title?: string;
  detail?: unknown;
  now?: number;
}

export function processFail(
  process: ProcessState,
  failure: ProcessFailure,
  clock: () => number = Date.now,
): ProcessState {
  if (process.done && process.failed && !process.active) return process;
  return {
    ...process,
    failed: true,
    active: false,
    done: true,
    errorTitle: failure.title ? failure.title : process.errorTitle,
    errorDetail: failure.detail === undefined ? process.errorDetail : detailText(failure.detail),
    elapsedMs: elapsedAt(process, timeOr(failure.now, clock)),
  };
}
