import { Alert, Avatar, Button } from 'antd';
import { Tooltip } from '../../shared/Tooltip';
import { chatTexts, draftTexts } from '../texts';
import styles from './PurchaseAgentChat.module.css';

export interface StartScreenProps {
  // Under the results of a closed session: the actions alone, without the introduction.
  compact?: boolean;
  busy: boolean;
  loadError: string | null;
  onStart(): void;
  fetchAction: { loading: boolean; disabled: boolean; onFetch(): void } | null;
}

export function StartScreen({ compact, busy, loadError, onStart, fetchAction }: StartScreenProps) {
  return (
    <div className={compact ? styles.startBar : styles.startScreen}>
      {loadError && (
        <Alert type="error" showIcon title={chatTexts.loadError} description={loadError} />
      )}
      {!compact && (
        <>
          <Avatar size={48}>AI</Avatar>
          <div className={styles.startTitle}>{chatTexts.title}</div>
          <div className={styles.startText}>
            {chatTexts.startLead}
            <br />
            {chatTexts.startFollow}
          </div>
        </>
      )}
      <div className={styles.startActions}>
        <Button type="primary" loading={busy} onClick={onStart} autoInsertSpace={false}>
          {chatTexts.start}
        </Button>
        {fetchAction && (
          <Tooltip title={draftTexts.fetchTip}>
            <Button
              loading={fetchAction.loading}
              disabled={fetchAction.disabled}
              onClick={fetchAction.onFetch}
              autoInsertSpace={false}
            >
              {draftTexts.generate}
            </Button>
          </Tooltip>
        )}
      </div>
    </div>
  );
}
