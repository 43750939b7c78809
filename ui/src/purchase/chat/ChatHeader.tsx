import { Avatar, Button, Popconfirm } from 'antd';
import { Tooltip } from '../../shared/Tooltip';
import { DownloadOutlined, LockOutlined, PoweroffOutlined } from '@ant-design/icons';
import { joinClasses } from '../../shared/joinClasses';
import { chatTexts, draftTexts } from '../texts';
import styles from './PurchaseAgentChat.module.css';

export interface ChatHeaderProps {
  readonly: boolean;
  busy: boolean;
  ending: boolean;
  onEnd(): void;
  fetchAction: { loading: boolean; disabled: boolean; onFetch(): void } | null;
}

export function ChatHeader({ readonly, busy, ending, onEnd, fetchAction }: ChatHeaderProps) {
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
      <div className={styles.headerActions}>
        {fetchAction && (
          <Tooltip title={draftTexts.fetchTip}>
            <Button
              size="small"
              className={styles.headerActionBtn}
              icon={<DownloadOutlined />}
              aria-label={draftTexts.fetchLabel}
              loading={fetchAction.loading}
              disabled={fetchAction.disabled}
              onClick={fetchAction.onFetch}
              autoInsertSpace={false}
            >
              <span className={styles.headerActionLabel}>{draftTexts.fetch}</span>
            </Button>
          </Tooltip>
        )}
        {!readonly && (
          <Popconfirm
            title={chatTexts.endTitle}
            description={chatTexts.endDescription}
            okText={chatTexts.endConfirm}
            cancelText={chatTexts.cancel}
            onConfirm={onEnd}
            placement="topRight"
            rootClassName={styles.endConfirm}
          >
            <Button
              size="small"
              danger
              className={styles.headerActionBtn}
              icon={<PoweroffOutlined />}
              aria-label={chatTexts.end}
              loading={ending}
              autoInsertSpace={false}
            >
              <span className={styles.headerActionLabel}>{chatTexts.end}</span>
            </Button>
          </Popconfirm>
        )}
      </div>
    </div>
  );
}
