import { Button } from 'antd';
import styles from '../../app/index.module.css';
import type { Turn } from '../consult/turn';
import { consultTexts, viewTexts } from '../texts';
import { TurnBox, type TurnBoxProps } from './TurnBox';
import { useFollowTurn } from './useFollowTurn';

export interface ConsultCardProps {
  turns: Turn[];
  streaming: boolean;
  // The turn whose note candidate is being edited, else empty.
  editingTurnId: string;
  onEditTurn(id: string): void;
  onAsk(question: string): void;
  onNoteAction: TurnBoxProps['onNoteAction'];
  onOpenLink?(url: string): void;
}

// The read-only consultation: quick questions and the turns so far.
export function ConsultCard(props: ConsultCardProps) {
  const { turns, streaming, editingTurnId, onEditTurn, onAsk, onNoteAction, onOpenLink } = props;
  const last = turns.at(-1);
  const lastBoxRef = useFollowTurn(last?.id ?? '', last, streaming);
  return (
    <div className={styles.assistantConsultCard}>
      <div className={styles.assistantConsultHeader}>
        <strong>{viewTexts.consultTitle}</strong>
        <span className={styles.assistantConsultBadge}>{viewTexts.consultBadge}</span>
      </div>
      <div className={styles.assistantButtonRow}>
        {consultTexts.quickQuestions.map((question) => (
          <Button
            autoInsertSpace={false}
            key={question}
            size="small"
            disabled={streaming}
            onClick={() => onAsk(question)}
          >
            {question}
          </Button>
        ))}
      </div>
      {turns.map((turn) => (
        <TurnBox
          key={turn.id}
          ref={turn === last ? lastBoxRef : undefined}
          turn={turn}
          editing={editingTurnId === turn.id}
          onEdit={(editing) => onEditTurn(editing ? turn.id : '')}
          onNoteAction={onNoteAction}
          onOpenLink={onOpenLink}
        />
      ))}
    </div>
  );
}
