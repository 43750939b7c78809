// Chat titles compare without zero-width characters, surrounding space or letter case.
const zeroWidth = /[\u200B\u200C\u200D\uFEFF]/g;

export function normalizeTitle(text: unknown): string {
  return typeof text === 'string' ? text.replace(zeroWidth, '').trim().toLowerCase() : '';
}

export function sameTitle(a: unknown, b: unknown): boolean {
  const left = normalizeTitle(a);
  return left !== '' && left === normalizeTitle(b);
}
