// Evidence as the assistant shows it: a fact, inference, open point or suggestion with its
// source, time, quote and duplicate marking.
import { isFields, firstOf, wordedText, type Fields } from '../../fields/readers';
import { texts } from '../texts';
import { glossEvidenceText } from './glossary';

export interface EvidenceItem {
  kind: string;
  text: string;
  source: string;
  occurredAt: string;
  quote: string;
  unavailable: boolean;
  unavailableReason: string;
  duplicateText: string;
}

const has = (record: Fields, name: string) => record[name] !== undefined;
const positiveCount = (value: unknown) =>
  typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.trunc(value) : 0;

// The first member that still says something once glossed.
function firstGlossed(record: Fields, names: readonly string[]): string {
  for (const name of names) {
    const text = glossEvidenceText(record[name]);
    if (text !== '') return text;
  }
  return '';
}

export function duplicateTag(record: unknown): string {
  if (!isFields(record)) return '';
  const marker = has(record, 'duplicate_suspected')
    ? record.duplicate_suspected
    : record.duplicate_risk;
  const count = positiveCount(
    has(record, 'duplicate_suspected_count')
      ? record.duplicate_suspected_count
      : record.duplicate_count,
  );
  const tagged = (n: number) => (n > 0 ? texts.duplicateCount(n) : texts.duplicate);
  if (typeof marker === 'number' && Number.isFinite(marker) && marker > 0) {
    return texts.duplicateCount(Math.trunc(marker));
  }
  if (isFields(marker)) {
    return tagged(positiveCount(has(marker, 'count') ? marker.count : marker.total));
  }
  if (marker === true) return tagged(count);
  return count > 0 ? texts.duplicateCount(count) : '';
}

export function toEvidenceItem(value: unknown, label: string): EvidenceItem | null {
  if (typeof value === 'string') {
    return {
      kind: label,
      text: glossEvidenceText(value),
      source: '',
      occurredAt: '',
      quote: '',
      unavailable: false,
      unavailableReason: '',
      duplicateText: '',
    };
  }
  if (!isFields(value)) return null;
  const refs = value.source_refs;
  const ref = Array.isArray(refs) && isFields(refs[0]) ? refs[0] : {};
  const unavailable = value.unavailable;
  return {
    kind: firstOf(value, ['kind'], wordedText) || label,
    text: firstGlossed(value, ['text', 'summary', 'content']),
    source: firstGlossed(value, ['source', 'source_ref']) || firstGlossed(ref, ['source', 'ref']),
    occurredAt: firstOf(value, ['occurred_at', 'as_of'], wordedText)
      || firstOf(ref, ['occurred_at'], wordedText),
    quote: firstOf(value, ['quote', 'raw_quote'], wordedText)
      || firstOf(ref, ['quote'], wordedText),
    unavailable: Boolean(unavailable),
    unavailableReason: typeof unavailable === 'string' ? glossEvidenceText(unavailable) : '',
    duplicateText: duplicateTag(value),
  };
}

// An item with no text, quote, source, time, reason or duplicate tag would show its kind alone.
export const saysSomething = (item: EvidenceItem) =>
  [item.text, item.quote, item.source, item.occurredAt, item.unavailableReason, item.duplicateText]
    .some((text) => text !== '');

// Evidence objects of a list, read with the list's label; what is no evidence is left out.
export function evidenceItems(value: unknown, label: string): EvidenceItem[] {
  if (!Array.isArray(value)) return [];
  return value
    .map((entry) => toEvidenceItem(entry, label))
    .filter((item): item is EvidenceItem => item !== null);
}
