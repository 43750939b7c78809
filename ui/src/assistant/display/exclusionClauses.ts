// Clauses that begin "另有 <n> 笔" are disclosed on their own, so texts that carry them lose them.
const clause = /另有\s*\d+\s*笔[^。；]*[。；]?/g;

export function withoutExclusionClauses(text: string): string {
  return text.replace(clause, '').trim();
}
