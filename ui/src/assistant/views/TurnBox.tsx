import { Button, Input, Typography } from 'antd';
import { useState, type Ref } from 'react';
import styles from '../../app/index.module.css';
import type { Turn } from '../consult/turn';
import { texts, viewTexts } from '../texts';
import { EvidenceGroup } from './EvidenceGroup';

export interface TurnBoxProps {
  turn: Turn;
  // Only one turn's candidate is edited at a time; the card tells which.
  editing: boolean;
  onEdit(editing: boolean): void;
  onNoteAction(action: 'confirm' | 'modify' | 'reject', id: string, text?: string): void;
  onOpenLink?(url: string): void;
  ref?: Ref<HTMLDivElement>;
}

// One question with what its answer delivered, and a proposed note awaiting the operator.
export function TurnBox(props: TurnBoxProps) {
  const { turn, editing, onEdit, onNoteAction, onOpenLink, ref } = props;
  // The draft belongs to the proposal it was opened for; a later proposal in its place is shown
  // as offered, never saved with another proposal's words.
  const [draft, setDraft] = useState({ id: '', text: '' });
  const candidate = turn.noteCandidate;
  const editingCandidate = editing && candidate !== null && candidate.id === draft.id;
  const groups = [
    [texts.evidence.fact, turn.facts],
    [texts.evidence.inference, turn.inferences],
    [texts.evidence.unverified, turn.unverified],
    [texts.evidence.suggestion, turn.suggestions],
  ] as const;
  const save = () => {
    if (draft.text.trim() !== '') onNoteAction('modify', draft.id, draft.text.trim());
    onEdit(false);
  };
  return (
    <div
      ref={ref}
      className={styles.assistantTurnBox}
      data-turn-stopped={turn.stopped ? '1' : '0'}
    >
      <div className={styles.assistantTurnQuestion}>
        {viewTexts.ask}
        {turn.question}
      </div>
      {turn.statusText !== '' && <div>{viewTexts.status + turn.statusText}</div>}
      {groups.map(([label, items]) => (
        <EvidenceGroup key={label} label={label} items={items} onOpenLink={onOpenLink} />
      ))}
      {turn.error !== '' && <Typography.Text type="warning">{turn.error}</Typography.Text>}
      {candidate && (
        <div className={styles.assistantCandidateBox}>
          <div>{viewTexts.candidateBox}</div>
          {editingCandidate ? (
            <>
              <Input.TextArea
                value={draft.text}
                onChange={(event) => setDraft({ ...draft, text: event.target.value })}
              />
              <div className={styles.assistantButtonRow}>
                <Button autoInsertSpace={false} size="small" type="primary" onClick={save}>
                  {viewTexts.saveConfirm}
                </Button>
                <Button autoInsertSpace={false} size="small" onClick={() => onEdit(false)}>
                  {viewTexts.cancel}
                </Button>
              </div>
            </>
          ) : (
            <>
              <div>{candidate.text}</div>
              <div className={styles.assistantButtonRow}>
                <Button
                  autoInsertSpace={false}
                  size="small"
                  type="primary"
                  onClick={() => onNoteAction('confirm', candidate.id)}
                >
                  {viewTexts.confirm}
                </Button>
                <Button
                  autoInsertSpace={false}
                  size="small"
                  onClick={() => {
                    setDraft({ id: candidate.id, text: candidate.text });
                    onEdit(true);
                  }}
                >
                  {viewTexts.modifyConfirm}
                </Button>
                <Button
                  autoInsertSpace={false}
                  size="small"
                  onClick={() => onNoteAction('reject', candidate.id)}
                >
                  {viewTexts.discard}
                </Button>
              </div>
            </>
          )}
        </div>
      )}
    </div>
  );
}
