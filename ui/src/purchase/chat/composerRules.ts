// The composer's rules: which slash commands a text matches, and which files become pending
// images.
import { chatTexts, purchaseCommands } from '../texts';
import type { PendingImage } from '../session/chatState';

export type PurchaseCommand = (typeof purchaseCommands)[number];

export function matchCommands(text: string): PurchaseCommand[] {
  if (!text.startsWith('/') || /\s/.test(text.slice(1))) return [];
  const token = text.trim();
  if (token === '/') return [...purchaseCommands];
  const word = token.slice(1);
  return purchaseCommands.filter(
    (command) => command.command.startsWith(token) || command.title.includes(word),
  );
}

export const imageTypes = ['image/jpeg', 'image/png', 'image/webp', 'image/gif'];
export const imageAccept = imageTypes.join(',');
export const imageSizeLimit = 10485760;
export const pendingImageLimit = 3;

// The pictures of a paste: its file items of an accepted type, else its files of one.
export function pastedImages(clipboard: Pick<DataTransfer, 'items' | 'files'> | null): File[] {
  if (!clipboard) return [];
  const fromItems = Array.from(clipboard.items ?? [])
    .filter((item) => item.kind === 'file' && imageTypes.includes(item.type))
    .map((item) => item.getAsFile())
    .filter((file): file is File => file !== null);
  if (fromItems.length > 0) return fromItems;
  return Array.from(clipboard.files ?? []).filter((file) => imageTypes.includes(file.type));
}

export interface ImageBatch {
  pending: PendingImage[];
  warnings: string[];
}

// Adds the acceptable files in order; the first one over the limit stops the batch.
export function addPendingImages(
  pending: readonly PendingImage[],
  files: readonly File[],
  { now, random }: { now: number; random: () => number },
): ImageBatch {
  const next = [...pending];
  const warnings: string[] = [];
  for (const file of files) {
    if (!imageTypes.includes(file.type)) {
      warnings.push(chatTexts.badType(file.type));
      continue;
    }
    if (file.size > imageSizeLimit) {
      warnings.push(chatTexts.tooLarge(file.name));
      continue;
    }
    if (next.length >= pendingImageLimit) {
      warnings.push(chatTexts.tooMany(pendingImageLimit));
      break;
    }
    const uid = `img-${now}-${random().toString(36).slice(2, 10)}`;
    next.push({ uid, file, name: file.name || `clipboard-${uid}.png` });
  }
  return { pending: next, warnings };
}
