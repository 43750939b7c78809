import { Button } from 'antd';
import styles from '../../app/index.module.css';
import type { AlertItem } from '../tier/alerts';
import { alertViewTexts } from '../texts';

export interface DiscoverBarProps {
  alert: AlertItem;
  customerName: string;
  onOpen(key: string): void;
}

// The shown alert on the other tools, one line above their body.
export function DiscoverBar({ alert, customerName, onOpen }: DiscoverBarProps) {
  const t = alertViewTexts;
  return (
    <div className={styles.assistantDiscoverBar} data-alert-key={alert.key}>
      <span>
        <span className={styles.assistantAlertTag}>
          {alert.read ? t.discoverRead : t.discoverUnread}
        </span>
        {customerName !== '' && `${customerName}：`}
        {alert.title}
      </span>
      <Button size="small" type="link" autoInsertSpace={false} onClick={() => onOpen(alert.key)}>
        {t.discoverOpen}
      </Button>
    </div>
  );
}
