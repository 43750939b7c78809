import { Button, Input } from 'antd';
import { useState } from 'react';
import styles from '../../app/index.module.css';
import { uniqueKeys } from '../../shared/uniqueKeys';
import type { NoteRecord, NotesState } from '../notes/noteRecord';
import { memoryTexts } from '../texts';
import { NoteEntry, type NoteEntryAction, type NoteSection } from './NoteEntry';

export interface MemoryPaneProps {
  notes: NotesState;
  onAction(action: NoteEntryAction, id: string, text?: string): void;
  onRestore(id: string): void;
  onCreate(text: string): void;
  onContinueAsk(): void;
}

const archivedStates = ['invalidated', 'removed', 'rejected'];

// "客户沉淀": notes take effect only once the operator confirms them; history stays traceable.
export function MemoryPane(props: MemoryPaneProps) {
  const { notes, onAction, onRestore, onCreate, onContinueAsk } = props;
  const t = memoryTexts;
  // The note being reworded and the words typed so far; they stay when a reload moves the note.
  const [edit, setEdit] = useState<{ id: string; draft: string } | null>(null);
  const [manual, setManual] = useState('');
  const confirmed = notes.effective.filter((note) => note.state === 'confirmed');
  const archived = notes.effective.filter((note) => archivedStates.includes(note.state));
  // Notes without an id of their own whose words begin alike share a made-up id.
  const entries = (list: NoteRecord[], section: NoteSection) => {
    const keys = uniqueKeys(list.map((note) => `${section}:${note.id}`));
    return list.map((note, index) => (
      <NoteEntry
        key={keys[index]}
        note={note}
        section={section}
        draft={edit?.id === note.id ? edit.draft : null}
        onDraft={(draft) => setEdit(draft === null ? null : { id: note.id, draft })}
        onAction={(action, text) => onAction(action, note.id, text)}
        onRestore={() => onRestore(note.id)}
      />
    ));
  };
  const add = () => {
    if (manual.trim() === '') return;
    onCreate(manual);
    setManual('');
  };
  return (
    <div className={styles.assistantWrap}>
      <div className={styles.assistantNoteCard}>
        <strong>{t.headerTitle}</strong>
        <div>{t.headerText}</div>
      </div>
      {notes.unclassified.length > 0 && (
        <section>
          <strong>{t.unclassifiedTitle(notes.unclassified.length)}</strong>
          {entries(notes.unclassified, 'unclassified')}
        </section>
      )}
      <section>
        <strong>{t.candidatesTitle(notes.candidates.length)}</strong>
        {notes.candidates.length === 0 && <div>{t.noCandidates}</div>}
        {entries(notes.candidates, 'candidate')}
      </section>
      <section>
        <strong>{t.confirmedTitle(confirmed.length)}</strong>
        {confirmed.length === 0 && <div>{t.noConfirmed}</div>}
        {entries(confirmed, 'confirmed')}
      </section>
      {archived.length > 0 && (
        <section>
          <strong>{t.archivedTitle}</strong>
          {entries(archived, 'archived')}
        </section>
      )}
      <div className={styles.assistantNoteCard}>
        <strong>{t.manualTitle}</strong>
        <Input
          value={manual}
          placeholder={t.manualPlaceholder}
          onChange={(event) => setManual(event.target.value)}
          onPressEnter={add}
        />
        <div className={styles.assistantButtonRow}>
          <Button type="primary" autoInsertSpace={false} onClick={add}>
            {t.add}
          </Button>
          <Button autoInsertSpace={false} onClick={onContinueAsk}>
            {t.continueAsk}
          </Button>
        </div>
      </div>
    </div>
  );
}
