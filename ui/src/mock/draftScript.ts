// The mock host's answer to a draft request: one "toolbar.draftGen.phase" per step, by draft mode.
import type { DraftPhase } from '../host/transport/draftPhase';
import { HostEventType } from '../host/transport/protocol';
import type { ScriptStep } from './scriptStep';
import type { DraftMode, MockOptions } from './switches';

type DraftOptions = Pick<MockOptions, 'draftGenDelay' | 'draftGenSession' | 'draftGenRegistryId'>;

function phasesOf(mode: DraftMode, ready: object): [DraftPhase, object][] {
  switch (mode) {
    case 'immediate':
      return [['ready', ready]];
    case 'fallback':
      return [
        ['precheck', { readMs: 12 }],
        ['reading', { readMs: 21 }],
        ['fallback', { fallbackUsed: true, errorCode: 'no_keys' }],
        ['ready', ready],
      ];
    case 'failed':
      return [
        ['precheck', { readMs: 9 }],
        ['reading', { readMs: 18 }],
        ['generating', {}],
        ['failed', { errorCode: 'task_error' }],
      ];
    case 'cooldown':
      return [
        ['precheck', { readMs: 11 }],
        ['failed', { errorCode: 'cooldown' }],
      ];
    default:
      return [
        ['precheck', { readMs: 10 }],
        ['reading', { readMs: 19 }],
        ['generating', {}],
        ['ready', ready],
      ];
  }
}

export function draftScript(
  mode: DraftMode,
  reqId: unknown,
  options: DraftOptions,
  stepMs: number,
): ScriptStep[] {
  const ready = { sessionId: options.draftGenSession, registryId: options.draftGenRegistryId };
  const step = Math.max(1, Math.floor((options.draftGenDelay ?? stepMs) / 2));
  // "immediate" answers at once; every other mode one step apart, the first after one step.
  const first = mode === 'immediate' ? 0 : step;
  return phasesOf(mode, ready).map(([phase, detail], index) => ({
    at: first + index * step,
    type: HostEventType.draftGenPhase,
    payload: { reqId, phase, detail },
  }));
}
