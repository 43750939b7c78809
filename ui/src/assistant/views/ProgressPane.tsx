import { labelFor, member, wordedText } from '../../fields/readers';
import { Button } from 'antd';
import styles from '../../app/index.module.css';
import { uniqueKeys } from '../../shared/uniqueKeys';
import { conversationIdOf } from '../api/assistantApi';
import { todoIdentity, type FollowTodo } from '../../followups/followTodo';
import { progressTexts } from '../texts';

export interface ProgressPaneProps {
  linked: boolean;
  // The phase word of the open customer's order draft, or null when there is none.
  draftPhase: string | null;
  followups: FollowTodo[];
  conversations: unknown[];
  onOpenPurchase(): void;
  onOpenOrders(): void;
  onContinueAsk(question?: string): void;
}

const field = (record: unknown, name: string) => wordedText(member(record, name));

// "进展与待办": what is under way for this customer, for reading only.
export function ProgressPane(props: ProgressPaneProps) {
  const t = progressTexts;
  const { followups, conversations } = props;
  // An id-less conversation is keyed by its place, which may be another's id.
  const conversationKeys = uniqueKeys(
    conversations.map((conversation, index) => conversationIdOf(conversation) || String(index)),
  );
  const action = (text: string, onClick: () => void) => (
    <Button size="small" autoInsertSpace={false} onClick={onClick}>
      {text}
    </Button>
  );
  if (!props.linked) {
    return (
      <div className={styles.assistantWrap}>
        <div className={styles.assistantNoteCard}>
          <strong>{t.title}</strong>
          <div>{t.unlinked}</div>
          <div>{t.unlinkedText}</div>
          {action(t.continueAsk, () => props.onContinueAsk(t.unlinkedQuestion))}
        </div>
      </div>
    );
  }
  return (
    <div className={styles.assistantWrap}>
      <div className={styles.assistantNoteCard}>
        <strong>{t.draftCardTitle}</strong>
        {props.draftPhase === null ? (
          <div>{t.noDraft}</div>
        ) : (
          <>
            <div>
              {t.draftPhase(labelFor(t.draftPhaseLabels, props.draftPhase) ?? t.draftPhaseOther)}
            </div>
            {action(t.toPurchase, props.onOpenPurchase)}
          </>
        )}
      </div>
      <div className={styles.assistantNoteCard}>
        <strong>{t.followTitle(followups.length)}</strong>
        {followups.length === 0 && <div>{t.noFollowups}</div>}
        {followups.map((item) => (
          <div key={todoIdentity(item)} className={styles.assistantNoteCard}>
            {item.orderNo || t.followFallback}
          </div>
        ))}
        <div className={styles.assistantButtonRow}>
          {action(t.orderList, props.onOpenOrders)}
          {action(t.purchase, props.onOpenPurchase)}
        </div>
      </div>
      <div className={styles.assistantNoteCard}>
        <strong>{t.conversationsTitle(conversations.length)}</strong>
        {conversations.length === 0 && <div>{t.noConversations}</div>}
        {conversations.map((conversation, index) => {
          const updated = field(conversation, 'updated_at');
          const title =
            field(conversation, 'title') ||
            field(conversation, 'last_question') ||
            t.conversationFallback;
          return (
            <div key={conversationKeys[index]}>
              <div>{title}</div>
              {updated !== '' && (
                <div className={styles.assistantSourceLine}>{t.updatedAt + updated}</div>
              )}
            </div>
          );
        })}
        {action(t.continueAsk, () => props.onContinueAsk())}
      </div>
    </div>
  );
}
