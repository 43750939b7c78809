// Recognition epochs: the collector starts a new one when it restarts; runs of an epoch left
// behind are dropped. The retired list only grows while the page lives.
import { wordedText } from '../fields/readers';

export interface RecognitionEpochs {
  current: string;
  retired: string[];
}

export const initialRecognitionEpochs: RecognitionEpochs = { current: '', retired: [] };

export type EpochAction = 'absent' | 'current' | 'retired' | 'rotate' | 'adopt';

export function trackRecognitionEpoch(
  record: RecognitionEpochs,
  epoch: unknown,
): { action: EpochAction; record: RecognitionEpochs } {
  const value = wordedText(epoch);
  if (value === '') return { action: 'absent', record };
  if (value === record.current) return { action: 'current', record };
  if (record.retired.includes(value)) return { action: 'retired', record };
  if (record.current !== '') {
    return {
      action: 'rotate',
      record: { current: value, retired: [...record.retired, record.current] },
    };
  }
  return { action: 'adopt', record: { ...record, current: value } };
}
