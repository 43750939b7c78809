import { Button, Tag } from 'antd';
import styles from '../../app/index.module.css';
import type { TierView } from '../tier/tierView';
import { identityTexts } from '../texts';
import { TierBlock } from './TierBlock';

export interface AssistantIdentityCardProps {
  name: string;
  wxId: string;
  memoryLabel: string;
  workAccountName: string;
  linked: boolean;
  erpCustomerId: string;
  tier: TierView;
  syncing: boolean;
  onOpenAssets(): void;
  onOpenMemory(): void;
  onOpenProgress(): void;
  onSync?(): void;
}

// Who the assistant is about, for which work account, and whether the ERP knows them.
export function AssistantIdentityCard(props: AssistantIdentityCardProps) {
  const t = identityTexts;
  const { onSync } = props;
  return (
    <div className={styles.assistantIdentityCard}>
      <div className={styles.assistantIdentityTop}>
        <div className={styles.assistantIdentityTitleWrap}>
          <strong className={styles.assistantIdentityTitle}>
            {props.name || t.customerFallback}
          </strong>
          {props.wxId !== '' && <Tag>{props.wxId}</Tag>}
        </div>
      </div>
      <div className={styles.assistantIdentityActions}>
        <Button size="small" autoInsertSpace={false} onClick={props.onOpenAssets}>
          {t.assetsButton}
        </Button>
        <Button size="small" autoInsertSpace={false} onClick={props.onOpenMemory}>
          {props.memoryLabel}
        </Button>
        <Button size="small" autoInsertSpace={false} onClick={props.onOpenProgress}>
          {t.progressButton}
        </Button>
      </div>
      <div className={styles.assistantIdentityMetaRow}>
        {props.workAccountName !== '' && <span>{t.workAccount + props.workAccountName}</span>}
        {props.linked ? (
          <span>{t.erpRecord + (props.erpCustomerId || t.erpLinked)}</span>
        ) : (
          <span>
            {t.erpUnlinked}
            {onSync && (
              <Button
                size="small"
                type="link"
                autoInsertSpace={false}
                disabled={props.syncing}
                onClick={onSync}
              >
                {props.syncing ? t.syncing : t.sync}
              </Button>
            )}
          </span>
        )}
      </div>
      <TierBlock tier={props.tier} />
    </div>
  );
}
