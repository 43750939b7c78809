// Per-key state of the profile data and the text a field shows for it.
import { profileTexts } from './texts';

export type KeyStatus = 'failed' | 'pending' | 'ready';

// "加载中…" while pending, the failure text when failed, else the ready text.
export function byStatus(status: KeyStatus, failedText: string, readyText: () => string): string {
  if (status === 'pending') return profileTexts.loading;
  return status === 'failed' ? failedText : readyText();
}
