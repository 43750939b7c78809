import { sharedTexts } from './texts';

type Announce = (text: string) => void;

let announcer: Announce | null = null;

// The root registers its toast here; the returned call unregisters it (only if still current).
export function setCopyAnnouncer(announce: Announce): () => void {
  announcer = announce;
  return () => {
    if (announcer === announce) announcer = null;
  };
}

function copyThroughTextArea(value: string): boolean {
  const area = document.createElement('textarea');
  area.value = value;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.top = '0';
  area.style.left = '-9999px';
  document.body.appendChild(area);
  area.select();
  try {
    return typeof document.execCommand === 'function' && document.execCommand('copy');
  } catch {
    return false;
  } finally {
    area.remove();
  }
}

async function writeToClipboard(value: string): Promise<boolean> {
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
  if (typeof clipboard?.writeText === 'function') {
    try {
      await clipboard.writeText(value);
      return true;
    } catch {
      // A refused clipboard (no permission, no secure context) may still allow the old command.
    }
  }
  return copyThroughTextArea(value);
}

// Copies a value and announces the outcome; only a write that really happened says "已复制".
export async function copyText(value: string, label?: string): Promise<boolean> {
  if (value === '') return false;
  const copied = await writeToClipboard(value);
  announcer?.(copied ? `${label ?? ''}${sharedTexts.copied}` : sharedTexts.copyFailed);
  return copied;
}
