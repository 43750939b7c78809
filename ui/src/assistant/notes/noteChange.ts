// The local change of each note action, applied at once and replaced by the server's notes on
// the next brief.
import { noteTexts } from '../texts';
import { readNoteRecord, type NoteRecord, type NotesState } from './noteRecord';

export type NoteAction =
  | 'create_manual'
  | 'confirm'
  | 'modify'
  | 'reject'
  | 'correct'
  | 'restore'
  | 'remove'
  | 'invalidate';

export interface NoteChangeOptions {
  text?: string;
  // The record the server returned.
  note?: unknown;
  id?: string;
  confirmedBy?: string;
  confirmedAt?: string;
  now?: () => number;
}

const withoutId = (list: NoteRecord[], id: string) => list.filter((note) => note.id !== id);

export function applyNoteChange(
  state: NotesState,
  action: string,
  id: string,
  options: NoteChangeOptions = {},
): NotesState {
  const returned = options.note === undefined ? null : readNoteRecord(options.note);
  const operator = options.confirmedBy || noteTexts.currentOperator;
  const stamp = options.confirmedAt || noteTexts.justNow;
  const now = options.now ?? Date.now;
  const effectiveNote = state.effective.find((note) => note.id === id);
  const target =
    state.candidates.find((note) => note.id === id) ??
    state.unclassified.find((note) => note.id === id);
  const leavePending = (replacement: NoteRecord): NotesState => ({
    effective: [replacement, ...withoutId(state.effective, replacement.id)],
    candidates: withoutId(state.candidates, id),
    unclassified: withoutId(state.unclassified, id),
  });
  const replaceEffective = (change: (note: NoteRecord) => NoteRecord): NotesState =>
    effectiveNote === undefined
      ? state
      : {
          ...state,
          effective: state.effective.map((note) => (note.id === id ? change(note) : note)),
        };

  switch (action) {
    case 'create_manual': {
      const text = (options.text ?? '').trim();
      // The operator's own note is in effect, whatever state the backend's record names; a
      // record without words only names it. A candidate under its id is no longer on offer.
      const created: NoteRecord = returned?.text ? { ...returned, state: 'confirmed' } : {
        id: returned?.id || options.id || `manual_${now()}`,
        text,
        rawCandidate: '',
        state: 'confirmed',
        confirmedBy: operator,
        confirmedAt: stamp,
        occurredAt: '',
        createdAt: '',
        source: noteTexts.manualSource,
        note: '',
      };
      return {
        effective: [created, ...withoutId(state.effective, created.id)],
        candidates: withoutId(state.candidates, created.id),
        unclassified: withoutId(state.unclassified, created.id),
      };
    }
    case 'confirm':
    case 'modify': {
      const taken = target ?? effectiveNote;
      if (taken === undefined && returned === null) return state;
      const edited = action === 'modify' ? (options.text ?? '').trim() : '';
      const text = edited || returned?.text || taken?.text || '';
      return leavePending({
        id: returned?.id || id,
        text,
        rawCandidate: returned?.rawCandidate || taken?.rawCandidate || taken?.text || '',
        state: 'confirmed',
        confirmedBy: returned?.confirmedBy || operator,
        confirmedAt: returned?.confirmedAt || stamp,
        occurredAt: taken?.occurredAt || stamp,
        createdAt: taken?.createdAt ?? '',
        source: returned?.source || taken?.source || noteTexts.defaultSource,
        note: action === 'modify' ? noteTexts.modified : noteTexts.confirmedAsIs,
      });
    }
    case 'reject': {
      const taken = target ?? effectiveNote;
      if (taken === undefined) return state;
      return leavePending({
        ...taken,
        state: 'rejected',
        note: noteTexts.rejected,
        confirmedBy: returned?.confirmedBy || operator,
        confirmedAt: returned?.confirmedAt || stamp,
      });
    }
    case 'correct':
      return replaceEffective((note) => ({
        ...note,
        text: (options.text ?? '').trim() || returned?.text || note.text,
        rawCandidate: note.rawCandidate || note.text,
        state: 'confirmed',
        confirmedBy: returned?.confirmedBy || operator,
        confirmedAt: returned?.confirmedAt || stamp,
        note: noteTexts.corrected,
      }));
    case 'restore': {
      // A record without words names the restored note; the words stay the note's own.
      const base = returned?.text ? returned : effectiveNote;
      if (base === undefined) return state;
      const restored: NoteRecord = {
        ...base,
        id: returned ? returned.id : `${id}__restored_${now()}`,
        state: 'candidate',
        confirmedBy: returned?.confirmedBy || operator,
        confirmedAt: returned?.confirmedAt || stamp,
        note: noteTexts.restored,
      };
      return {
        ...state,
        effective: withoutId(state.effective, id),
        candidates: [restored, ...withoutId(state.candidates, restored.id)],
      };
    }
    case 'remove':
    case 'invalidate':
      return replaceEffective((note) => ({
        ...note,
        state: action === 'remove' ? 'removed' : 'invalidated',
        confirmedBy: returned?.confirmedBy || note.confirmedBy || operator,
        confirmedAt: returned?.confirmedAt || stamp,
      }));
    default:
      return state;
  }
}
