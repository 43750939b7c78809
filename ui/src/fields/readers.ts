// Readers of outside answers, one per kind of field (a record, a list, a worded text, an id, an
// amount, a time, a flag): a field may arrive under several names, and the first name whose value
// its kind can read wins (`firstOf`). Only own members count: a word like "constructor" must never
// reach a built-in of Object.
export type Fields = Record<string, unknown>;

export function ownMember(record: object, name: string): unknown {
  return Object.hasOwn(record, name) ? (record as Fields)[name] : undefined;
}

// A table of labels, or of entries by id, read by an outside word: only its own entries.
export function labelFor<T>(table: Readonly<Record<string, T>>, word: string): T | undefined {
  return Object.hasOwn(table, word) ? table[word] : undefined;
}

// A member nested along the path of names; absent as soon as a step is no record.
export function member(record: unknown, ...path: string[]): unknown {
  return path.reduce<unknown>(
    (value, name) => (isFields(value) ? ownMember(value, name) : undefined),
    record,
  );
}

export function isFields(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function asFields(value: unknown): Fields {
  return isFields(value) ? value : {};
}

// The first member that is given: absent and null are passed over, and blank texts too unless
// the call says a blank counts; what is left, of whatever kind, is the caller's to read.
export function firstGiven(
  record: unknown,
  names: readonly string[],
  { blankCounts = false }: { blankCounts?: boolean } = {},
): unknown {
  if (!isFields(record)) return undefined;
  for (const name of names) {
    const value = ownMember(record, name);
    if (value === undefined || value === null) continue;
    if (!blankCounts && typeof value === 'string' && value.trim() === '') continue;
    return value;
  }
  return undefined;
}

// The first of the values that the reader of its kind makes something of (a text not empty, a
// number, a list not empty); else what the reader makes of nothing.
export function firstOfValues<T>(values: readonly unknown[], read: (value: unknown) => T): T {
  for (const value of values) {
    const result = read(value);
    if (result !== '' && result !== null && !(Array.isArray(result) && result.length === 0)) {
      return result;
    }
  }
  return read(undefined);
}

// The same for the members of a record under the names a field may arrive under.
export function firstOf<T>(
  record: unknown,
  names: readonly string[],
  read: (value: unknown) => T,
): T {
  return firstOfValues(
    names.map((name) => member(record, name)),
    read,
  );
}

// A worded text: an actual text, trimmed; a number says no words.
export function wordedText(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

// An id, which a backend writes as a text or a number: trimmed, a finite number as its text.
export function idOf(value: unknown): string {
  if (typeof value === 'string') return value.trim();
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

// An amount or any other quantity: a finite number, or a text holding one; "" and null are
// missing, never 0. Where the sender writes only numbers, a numeric text is none.
export function amountOf(
  value: unknown,
  { numbersOnly = false }: { numbersOnly?: boolean } = {},
): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (numbersOnly || typeof value !== 'string' || value.trim() === '') return null;
  const number = Number(value.trim());
  return Number.isFinite(number) ? number : null;
}

// A count: a whole amount not below 0.
export function countOf(value: unknown): number | null {
  const number = amountOf(value);
  return number !== null && Number.isInteger(number) && number >= 0 ? number : null;
}

// A switch of an order form: 1, "1" and "true" are on; 0, "0" and "false" off; else its truth.
export function flagOf(value: unknown): boolean {
  if (value === null || value === undefined) return false;
  if (value === 1 || value === '1' || value === 'true') return true;
  if (value === 0 || value === '0' || value === 'false') return false;
  return Boolean(value);
}

// A JSON text's value; none for a text that is no JSON.
export function jsonOfText(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

// The date at a time in milliseconds; none past the range a date can hold.
export function dateAt(ms: number): Date | null {
  const date = new Date(ms);
  return Number.isNaN(date.getTime()) ? null : date;
}

// A time written as text: "YYYY-MM-DD", "YYYY/MM/DD" or "YYYY.MM.DD" (month and day of one or two
// digits), then maybe "T" or a blank and "H:mm[:ss[.fff]]" (an hour of one or two digits), then
// maybe, after a blank or none, "Z" or "±hh[[:]mm]", letters of either case. Without a zone it is
// local time (a date alone is its local midnight, as the operator reads it). Anything else is no
// time: a parser of the engine guesses ("0" is 2000, "N/A 12" 2001-12-01, February 30th March
// 1st or 2nd) where a backend never means a time. Fields that a Part gives only as text are read
// with it; any other time with `timeOf`.
const timeTextForm =
  /^(\d{4})([-/.])(\d{1,2})\2(\d{1,2})(?:[Tt ](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)? ?([Zz]|[+-]\d{2}(?::?\d{2})?)?)?$/;

export function timeOfText(value: unknown): number | null {
  if (typeof value !== 'string') return null;
  const match = timeTextForm.exec(value.trim());
  if (!match) return null;
  const [, year, , month, day, hour, minute = '0', second = '0', fraction = '', zone] = match;
  const [y, mo, d, h, mi, s] = [year, month, day, hour ?? '0', minute, second].map(Number);
  if (h > 23 || mi > 59 || s > 59) return null;
  const ms = Number(fraction.padEnd(3, '0').slice(0, 3));
  const at = new Date(0);
  if (zone !== undefined) {
    at.setUTCFullYear(y, mo - 1, d);
    at.setUTCHours(h, mi, s, ms);
    if (at.getUTCMonth() !== mo - 1 || at.getUTCDate() !== d) return null;
  } else {
    at.setFullYear(y, mo - 1, d);
    at.setHours(h, mi, s, ms);
    if (at.getMonth() !== mo - 1 || at.getDate() !== d) return null;
  }
  const offset = zoneMinutes(zone);
  return offset === null ? null : at.getTime() - offset * 60_000;
}

// A time: milliseconds since 1970 as a number or a text of digits (below 10^12 they are seconds),
// or a time written as text.
export function timeOf(value: unknown): number | null {
  const digits = typeof value === 'string' && /^\d+$/.test(value.trim());
  const number = typeof value === 'number' ? value : digits ? Number(value) : null;
  if (number === null) return timeOfText(value);
  if (!Number.isFinite(number)) return null;
  return dateAt(number < 1e12 ? number * 1000 : number)?.getTime() ?? null;
}

// Minutes east of UTC; none for an offset no zone has.
function zoneMinutes(zone: string | undefined): number | null {
  if (zone === undefined || zone.toUpperCase() === 'Z') return 0;
  const hours = Number(zone.slice(1, 3));
  const minutes = zone.length > 3 ? Number(zone.slice(-2)) : 0;
  if (hours > 14 || minutes > 59) return null;
  return (zone.startsWith('-') ? -1 : 1) * (hours * 60 + minutes);
}

export function listOf(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

// Entries a list repeats are taken once, the first as given: a repeat would count twice and share
// its row's key with the first.
export function firstOfEach<T>(entries: readonly T[], identity: (entry: T) => string): T[] {
  const seen = new Set<string>();
  return entries.filter((entry) => {
    const id = identity(entry);
    if (seen.has(id)) return false;
    seen.add(id);
    return true;
  });
}
