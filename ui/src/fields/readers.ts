// Readers of backend records: a field may arrive under several names, and the first name whose
// value is usable wins. "Usable" differs by kind, hence one reader per kind. Only own members
// count: a word like "constructor" must never reach a built-in of Object.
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

// The first value that is neither null nor absent.
export function pickValue(record: Fields, names: readonly string[]): unknown {
  for (const name of names) {
    const value = ownMember(record, name);
    if (value !== null && value !== undefined) return value;
  }
  return undefined;
}

// Only an actual text, trimmed (a number is no text here).
export function stringOf(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

// Only an actual finite number (no numeric texts).
export function finiteOf(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

// A text, or a finite number written as text; trimmed.
export function textOf(value: unknown): string {
  if (typeof value === 'string') return value.trim();
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

// The first member that says something: absent, null and blank texts are passed over; what is
// left, text or not, is the caller's to judge.
export function firstWorded(record: unknown, names: readonly string[]): unknown {
  if (!isFields(record)) return undefined;
  for (const name of names) {
    const value = ownMember(record, name);
    if (value === undefined || value === null) continue;
    if (typeof value === 'string' && value.trim() === '') continue;
    return value;
  }
  return undefined;
}

// The first non-blank text.
export function pickText(record: Fields, names: readonly string[]): string {
  for (const name of names) {
    const text = textOf(ownMember(record, name));
    if (text !== '') return text;
  }
  return '';
}

// A number, or a text holding one; "" and null are missing, never 0.
export function numberOf(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value !== 'string' || value.trim() === '') return null;
  const number = Number(value.trim());
  return Number.isFinite(number) ? number : null;
}

// A count: a whole number not below 0, or a text holding one.
export function countOf(value: unknown): number | null {
  const number = numberOf(value);
  return number !== null && Number.isInteger(number) && number >= 0 ? number : null;
}

export function pickNumber(record: Fields, names: readonly string[]): number | null {
  for (const name of names) {
    const number = numberOf(ownMember(record, name));
    if (number !== null) return number;
  }
  return null;
}

// A switch of an order form: 1, "1" and "true" are on; 0, "0" and "false" off; else its truth.
export function flagOf(value: unknown): boolean {
  if (value === null || value === undefined) return false;
  if (value === 1 || value === '1' || value === 'true') return true;
  if (value === 0 || value === '0' || value === 'false') return false;
  return Boolean(value);
}

// The date at a time in milliseconds; none past the range a date can hold.
export function dateAt(ms: number): Date | null {
  const date = new Date(ms);
  return Number.isNaN(date.getTime()) ? null : date;
}

// A time text: "YYYY-MM-DD" or "YYYY/MM/DD", then maybe "T" or a blank and "HH:mm[:ss[.fff]]",
// then maybe "Z" or "±hh[[:]mm]", letters of either case. "YYYY-MM-DD" alone is midnight UTC, any
// other form without a zone local time, as date parsers read them. Anything else is no time: a
// parser of the engine guesses ("0" is 2000, "abc 1" 2001, February 30th March 2nd) where a
// backend never means a time.
const timeTextForm =
  /^(\d{4})([-/])(\d{1,2})\2(\d{1,2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?([Zz]|[+-]\d{2}(?::?\d{2})?)?)?$/;

export function timeOfText(value: unknown): number | null {
  if (typeof value !== 'string') return null;
  const match = timeTextForm.exec(value.trim());
  if (!match) return null;
  const [, year, separator, month, day, hour, minute = '0', second = '0', fraction = '', zone] =
    match;
  const [y, mo, d, h, mi, s] = [year, month, day, hour ?? '0', minute, second].map(Number);
  if (h > 23 || mi > 59 || s > 59) return null;
  const ms = Number(fraction.padEnd(3, '0').slice(0, 3));
  const isoDate = separator === '-' && month.length === 2 && day.length === 2;
  const utc = zone !== undefined || (isoDate && hour === undefined);
  const at = new Date(0);
  if (utc) {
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

export function pickList(record: Fields, names: readonly string[]): unknown[] {
  for (const name of names) {
    const value = ownMember(record, name);
    if (Array.isArray(value) && value.length > 0) return value;
  }
  return [];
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
