import { Avatar, Button, Popconfirm } from 'antd';
import { LockOutlined } from '@ant-design/icons';
import { joinClasses } from '../../shared/joinClasses';
import { chatTexts } from '../texts';
import styles from './PurchaseAgentChat.module.css';

export interface ChatHeaderProps {
  readonly: boolean;
  busy: boolean;
  ending: boolean;
  onEnd(): void;
}

export function ChatHeader({ readonly, busy, ending, onEnd }: ChatHeaderProps) {
  const pill = readonly ? (
    <span className={joinClasses(styles.statusPill, styles.statusPillReadonly)}>
      <LockOutlined />
      {chatTexts.statusReadonly}
    </span>
  ) : busy ? (
    <span className={joinClasses(styles.statusPill, styles.statusPillBusy)}>
      <span className={joinClasses(styles.statusDot, styles.statusDotBusy)} />
      {chatTexts.statusBusy}
    </span>
  ) : (
    <span className={joinClasses(styles.statusPill, styles.statusPillOk)}>
      <span className={styles.statusDot} />
      {chatTexts.statusReady}
    </span>
  );
  return (
    <div className={styles.chatHeader}>
      <Avatar size="small">AI</Avatar>
      <span className={styles.chatTitle}>{chatTexts.title}</span>
      {pill}
      {!readonly && (
        <div className={styles.headerActions}>
          <Popconfirm
            title={chatTexts.endTitle}
            description={chatTexts.endDescription}
            okText={chatTexts.endConfirm}
            cancelText={chatTexts.cancel}
            onConfirm={onEnd}
          >
            <Button size="small" danger loading={ending} autoInsertSpace={false}>
              <span className={styles.headerActionLabel}>{chatTexts.end}</span>
            </Button>
          </Popconfirm>
        </div>
      )}
    </div>
  );
}
