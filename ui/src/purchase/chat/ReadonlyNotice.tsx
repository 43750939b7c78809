import { Alert, Button } from 'antd';
import { chatTexts } from '../texts';
import styles from './PurchaseAgentChat.module.css';

export interface ReadonlyNoticeProps {
  busy: boolean;
  // Why the next purchase could not be started from here.
  loadError: string | null;
  onStart(): void;
}

// In place of the composer of a session that has ended: the next purchase starts from here.
export function ReadonlyNotice({ busy, loadError, onStart }: ReadonlyNoticeProps) {
  return (
    <div className={styles.readonlyBar}>
      {loadError && (
        <Alert type="error" showIcon title={chatTexts.loadError} description={loadError} />
      )}
      <div className={styles.readonlyNotice}>{chatTexts.readonlyNotice}</div>
      <Button type="primary" loading={busy} onClick={onStart} autoInsertSpace={false}>
        {chatTexts.start}
      </Button>
    </div>
  );
}
