// The keyword as it is sent: no zero-width characters, trimmed, at most 64 characters.
export const searchKeywordLimit = 64;

const zeroWidth = /[\u200B\u200C\u200D\uFEFF]/g;

export function normalizeSearchKeyword(text: string): string {
  // Counted in code points, so a cut never splits a surrogate pair.
  return Array.from(text.replace(zeroWidth, '').trim())
    .slice(0, searchKeywordLimit)
    .join('');
}
