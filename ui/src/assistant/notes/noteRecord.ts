// Memory notes as the page keeps them: read from the backend's records, sorted by state.
import {
  labelFor,
  isFields,
  asFields,
  firstOf,
  wordedText,
  idOf,
  dateAt,
  timeOfText,
  firstOfEach,
  type Fields,
} from '../../fields/readers';
import { noteTexts } from '../texts';

export type NoteState =
  | 'confirmed'
  | 'candidate'
  | 'invalidated'
  | 'removed'
  | 'rejected'
  | 'unclassified';

export interface NoteRecord {
  id: string;
  text: string;
  rawCandidate: string;
  state: NoteState;
  confirmedBy: string;
  confirmedAt: string;
  occurredAt: string;
  createdAt: string;
  source: string;
  note: string;
}

export interface NotesState {
  // Confirmed notes and the archived ones (invalidated, removed, rejected).
  effective: NoteRecord[];
  candidates: NoteRecord[];
  unclassified: NoteRecord[];
}

export const emptyNotesState: NotesState = { effective: [], candidates: [], unclassified: [] };

const stateWords: Record<string, NoteState> = {
  confirmed: 'confirmed',
  active: 'confirmed',
  corrected: 'confirmed',
  candidate: 'candidate',
  pending: 'candidate',
  invalidated: 'invalidated',
  expired: 'invalidated',
  invalid: 'invalidated',
  removed: 'removed',
  deleted: 'removed',
  rejected: 'rejected',
  dropped: 'rejected',
};

export function isConfirmedNote(notes: NotesState, id: string): boolean {
  return notes.effective.some((note) => note.id === id && note.state === 'confirmed');
}

export function noteStateLabel(state: string): string {
  return labelFor(noteTexts.labels, state) ?? noteTexts.labels.unclassified;
}

const pad = (n: number) => String(n).padStart(2, '0');

// "YYYY-MM-DD HH:MM" in UTC+8, the zone of the server's note times; none past the range a date
// can hold.
export function chinaTimeText(ms: number): string {
  const at = dateAt(ms + 8 * 3600 * 1000);
  if (at === null) return '';
  return `${at.getUTCFullYear()}-${pad(at.getUTCMonth() + 1)}-${pad(at.getUTCDate())} ${pad(
    at.getUTCHours(),
  )}:${pad(at.getUTCMinutes())}`;
}

// A zoned time of day is shown in UTC+8; any other text as it stands.
export function noteTimeText(value: unknown): string {
  const text = wordedText(value);
  if (!/T\d{2}:\d{2}/.test(text) || !/(Z|[+-]\d{2}:?\d{2})$/.test(text)) return text;
  const ms = timeOfText(text);
  return ms === null ? text : chinaTimeText(ms) || text;
}

function sourceLabel(source: string): string {
  if (source === '') return noteTexts.sources.none;
  if (source.toLowerCase() === 'ai') return noteTexts.sources.ai;
  if (source.toLowerCase() === 'manual') return noteTexts.sources.manual;
  return source;
}

// The id the backend gave a note; a backend may number its notes.
const ownNoteId = (value: Fields) => firstOf(value, ['id', 'note_id'], idOf);

export function readNoteRecord(value: unknown): NoteRecord | null {
  if (!isFields(value)) return null;
  const text = firstOf(value, ['text', 'content'], wordedText);
  // The id is the path of every action on the note, so a made-up one never ends in half of a
  // character.
  const id = ownNoteId(value) || (text === '' ? '' : `note_${[...text].slice(0, 16).join('')}`);
  if (id === '') return null;
  const confirmer = firstOf(value, ['confirmed_by', 'operator_name'], wordedText);
  return {
    id,
    text,
    rawCandidate: firstOf(value, ['raw_candidate', 'original_text'], wordedText),
    state:
      labelFor(stateWords, firstOf(value, ['state', 'status'], wordedText).toLowerCase())
        ?? 'unclassified',
    confirmedBy: /^\d{6,}$/.test(confirmer) ? noteTexts.self : confirmer,
    confirmedAt: noteTimeText(
      firstOf(value, ['confirmed_at', 'updated_at', 'occurred_at'], wordedText),
    ),
    occurredAt: noteTimeText(value.occurred_at),
    createdAt: noteTimeText(
      firstOf(value, ['created_at', 'generated_at', 'occurred_at'], wordedText),
    ),
    source: sourceLabel(firstOf(value, ['source_ref', 'source'], wordedText)),
    note: wordedText(value.note),
  };
}

// The brief's three lists, sorted by each record's own state; a note listed again, in the same
// list or another, is taken once, as first listed. A note without an id of its own is known by
// its words: a made-up id names only their beginning.
export function groupNotes(notes: unknown): NotesState {
  const lists = ['confirmed', 'candidates', 'archived'].flatMap((name) =>
    isFields(notes) && Array.isArray(notes[name]) ? (notes[name] as unknown[]) : [],
  );
  const read = lists.flatMap((value) => {
    const record = readNoteRecord(value);
    if (record === null) return [];
    return [{ record, identity: ownNoteId(asFields(value)) || `\n${record.text}` }];
  });
  const grouped: NotesState = { effective: [], candidates: [], unclassified: [] };
  for (const { record } of firstOfEach(read, (entry) => entry.identity)) {
    if (record.state === 'candidate') grouped.candidates.push(record);
    else if (record.state === 'unclassified') grouped.unclassified.push(record);
    else grouped.effective.push(record);
  }
  return grouped;
}
