import { Alert, Avatar, Button } from 'antd';
import { chatTexts } from '../texts';
import styles from './PurchaseAgentChat.module.css';

export interface StartScreenProps {
  busy: boolean;
  loadError: string | null;
  onStart(): void;
}

export function StartScreen({ busy, loadError, onStart }: StartScreenProps) {
  return (
    <div className={styles.startScreen}>
      {loadError && (
        <Alert type="error" showIcon title={chatTexts.loadError} description={loadError} />
      )}
      <Avatar size={48}>AI</Avatar>
      <div className={styles.startTitle}>{chatTexts.title}</div>
      <div className={styles.startText}>
        {chatTexts.startLead}
        <br />
        {chatTexts.startFollow}
      </div>
      <div className={styles.startActions}>
        <Button type="primary" loading={busy} onClick={onStart} autoInsertSpace={false}>
          {chatTexts.start}
        </Button>
      </div>
    </div>
  );
}
