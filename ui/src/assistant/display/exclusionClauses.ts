// Clauses that begin "另有 <n> 笔" are disclosed on their own, so texts that carry them lose them.
const clause = /另有\s*\d+\s*笔[^。；]*[。；]?/g;
// The separator that led into a removed last clause has nothing left to lead into.
const danglingSeparator = /[；;，,、\s]+$/;

export function withoutExclusionClauses(text: string): string {
  return text.replace(clause, '').trim().replace(danglingSeparator, '');
}
