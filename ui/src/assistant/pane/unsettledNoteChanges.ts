// Note changes against the briefs read while they were out: a brief may have been read
// before the backend applied a change, so the change is applied again over that brief's notes
// unless its request failed (the reload after a failure shows the backend's notes as they are).
import type { NotesState } from '../notes/noteRecord';

type NoteChange = (notes: NotesState) => NotesState;

interface Entry {
  key: string;
  change: NoteChange;
  failed: boolean;
}

export function createUnsettledNoteChanges() {
  const out = new Set<Entry>();
  let briefKey = '';
  let sinceBrief: Entry[] = [];
  return {
    // A brief is asked: it may miss the changes still out and every change made from now on.
    briefAsked(key: string) {
      briefKey = key;
      sinceBrief = [...out].filter((entry) => entry.key === key);
    },
    // A change whose request is now out; the returned call tells how the request ended.
    made(key: string, change: NoteChange) {
      const entry: Entry = { key, change, failed: false };
      out.add(entry);
      if (key === briefKey) sinceBrief.push(entry);
      return (failed: boolean) => {
        out.delete(entry);
        entry.failed = failed;
      };
    },
    // A change the backend has already taken: only the brief out now may have been read before.
    taken(key: string, change: NoteChange) {
      if (key === briefKey) sinceBrief.push({ key, change, failed: false });
    },
    overBrief(notes: NotesState): NotesState {
      return sinceBrief.reduce(
        (applied, entry) => (entry.failed ? applied : entry.change(applied)),
        notes,
      );
    },
  };
}
