// Random answers for property tests: JSON-like values whose records use the member names a
// reader looks for (and words naming built-ins of an object), so that the reader's paths are
// reached with every kind of value in every place.
import fc from 'fast-check';

const builtinWords = ['constructor', 'toString', 'valueOf', '__proto__', 'hasOwnProperty'];
const oddTexts = ['', ' ', '0', '-1', '12.5', 'Infinity', '1700000000', '2024-05-01 10:00', 'null'];
// Times past the range a date can hold (one in nanoseconds, say).
const outOfRangeTimes = [1e16, -1e16, 1.7e18];

export function answerShapes(names: readonly string[]): fc.Arbitrary<unknown> {
  const key = fc.constantFrom(...names, ...builtinWords);
  const leaf = fc.oneof(
    fc.constant(null),
    fc.boolean(),
    fc.integer({ min: -2, max: 2e12 }),
    fc.double({ noNaN: true, noDefaultInfinity: true }),
    fc.constantFrom(...outOfRangeTimes),
    fc.constantFrom(...oddTexts, ...names, ...builtinWords),
    // "NaN" is what a broken number shows, so no random text holds it.
    fc.string({ maxLength: 6 }).filter((text) => !text.includes('NaN')),
  );
  return fc.letrec<{ value: unknown; list: unknown[]; record: Record<string, unknown> }>(
    (tie) => ({
      value: fc.oneof({ depthSize: 'small' }, leaf, tie('list'), tie('record')),
      list: fc.array(tie('value'), { maxLength: 4 }),
      record: fc.dictionary(key, tie('value'), { maxKeys: 8, noNullPrototype: true }),
    }),
  ).value;
}

// A record of the given names, each holding any shape.
export function recordShapes(names: readonly string[]): fc.Arbitrary<Record<string, unknown>> {
  return fc.dictionary(fc.constantFrom(...names), answerShapes(names), {
    maxKeys: names.length,
    noNullPrototype: true,
  });
}

// Texts a reader must never show: code, a record printed as text, or a broken number or date.
export function printsCode(text: string): boolean {
  return /\[object |\[native code\]|^function |undefined|NaN|Invalid Date/.test(text);
}

// Every text anywhere inside a reader's result.
export function textsIn(value: unknown, seen = new Set<unknown>()): string[] {
  if (typeof value === 'string') return [value];
  if (typeof value === 'function') return [String(value)];
  if (typeof value !== 'object' || value === null || seen.has(value)) return [];
  seen.add(value);
  return Object.values(value).flatMap((inner) => textsIn(inner, seen));
}
