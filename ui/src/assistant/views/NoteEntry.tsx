import { Button, Input } from 'antd';
import styles from '../../app/index.module.css';
import { joinClasses } from '../../shared/joinClasses';
import { noteStateLabel, type NoteRecord } from '../notes/noteRecord';
import { memoryTexts } from '../texts';

export type NoteSection = 'unclassified' | 'candidate' | 'confirmed' | 'archived';
export type NoteEntryAction = 'confirm' | 'modify' | 'reject' | 'correct' | 'invalidate' | 'remove';

export interface NoteEntryProps {
  note: NoteRecord;
  section: NoteSection;
  // The words being typed when the note is being reworded, else null.
  draft: string | null;
  onDraft(draft: string | null): void;
  onAction(action: NoteEntryAction, text?: string): void;
  onRestore(): void;
}

const t = memoryTexts;

function lines(note: NoteRecord, section: NoteSection): string[] {
  const label = t.state + noteStateLabel(note.state);
  const source = note.source && t.source + note.source;
  switch (section) {
    case 'unclassified':
      return [t.unclassifiedState, note.createdAt && t.createdAt + note.createdAt, source];
    case 'candidate':
      return [
        label,
        note.note.includes(t.restoreWord) ? t.restoredFrom + note.confirmedAt : '',
        (note.createdAt || note.occurredAt) && t.createdAt + (note.createdAt || note.occurredAt),
        source,
      ];
    case 'confirmed':
      return [
        note.rawCandidate && note.rawCandidate !== note.text
          ? t.rawCandidate + note.rawCandidate
          : '',
        label,
        note.confirmedBy && t.confirmedBy + note.confirmedBy,
        note.confirmedAt && t.confirmedAt + note.confirmedAt,
        source,
      ];
    case 'archived':
      return [
        label,
        note.note && t.reason + note.note,
        note.confirmedBy && t.confirmedBy + note.confirmedBy,
        note.confirmedAt && t.time + note.confirmedAt,
        source,
      ];
  }
}

const button = (text: string, onClick: () => void, primary = false) => (
  <Button
    key={text}
    size="small"
    type={primary ? 'primary' : 'default'}
    autoInsertSpace={false}
    onClick={onClick}
  >
    {text}
  </Button>
);

// One memory note with the actions its state allows; a candidate or an effective note can be
// reworded in place.
export function NoteEntry({ note, section, draft, onDraft, onAction, onRestore }: NoteEntryProps) {
  const effective = section === 'confirmed' || section === 'archived';
  const editing = draft !== null && (section === 'candidate' || section === 'confirmed');
  const startEdit = () => onDraft(note.text);
  const save = () => {
    const text = (draft ?? '').trim();
    if (text === '') return;
    onAction(section === 'candidate' ? 'modify' : 'correct', text);
    onDraft(null);
  };
  const actions =
    section === 'unclassified'
      ? [
          button(t.confirm, () => onAction('confirm'), true),
          button(t.discard, () => onAction('reject')),
        ]
      : section === 'candidate'
        ? [
            button(t.confirm, () => onAction('confirm'), true),
            button(t.modifyConfirm, startEdit),
            button(t.discard, () => onAction('reject')),
          ]
        : section === 'confirmed'
          ? [
              button(t.correct, startEdit),
              button(t.invalidate, () => onAction('invalidate')),
              button(t.remove, () => onAction('remove')),
            ]
          : [button(t.restore, onRestore)];
  return (
    <div
      className={joinClasses(
        styles.assistantNoteCard,
        section === 'archived' && styles.assistantNoteCardMuted,
      )}
      data-note-state={note.state}
      data-note-id={note.id}
      {...(effective
        ? {
            'data-confirmed-by': note.confirmedBy,
            'data-confirmed-at': note.confirmedAt,
            'data-source-ref': note.source,
          }
        : {})}
    >
      <div>{note.text}</div>
      {lines(note, section)
        .filter((line) => line !== '')
        .map((line) => (
          <div key={line} className={styles.assistantSourceLine}>
            {line}
          </div>
        ))}
      {editing ? (
        <>
          <Input.TextArea value={draft ?? ''} onChange={(event) => onDraft(event.target.value)} />
          <div className={styles.assistantButtonRow}>
            {button(section === 'candidate' ? t.saveConfirm : t.saveCorrect, save, true)}
            {button(t.cancel, () => onDraft(null))}
          </div>
        </>
      ) : (
        <div className={styles.assistantButtonRow}>{actions}</div>
      )}
    </div>
  );
}
