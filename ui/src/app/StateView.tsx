import {
  ApiOutlined,
  CloseCircleOutlined,
  QuestionCircleOutlined,
  TeamOutlined,
} from '@ant-design/icons';
import { Fragment, type ComponentType } from 'react';
import styles from './index.module.css';
import { appTexts, stateViewTexts, type StateViewKind } from './texts';

export interface StateViewProps {
  kind: StateViewKind;
  // The view's button: search, sync or retry, by kind.
  onAction?(): void;
  // The "重试识别" link of the not-recognised view.
  onRetry?(): void;
  syncing?: boolean;
}

const icons: Partial<Record<StateViewKind, ComponentType<{ className?: string }>>> = {
  group: TeamOutlined,
  notRecognised: QuestionCircleOutlined,
  detailFailed: CloseCircleOutlined,
  offline: ApiOutlined,
};

export function StateView({ kind, onAction, onRetry, syncing = false }: StateViewProps) {
  const texts = stateViewTexts[kind];
  const Icon = texts.icon ? icons[kind] : undefined;
  const busy = kind === 'notSynced' && syncing;
  return (
    <div className={styles.empty} data-state-view={kind}>
      {Icon && <Icon className={styles.emptyIcon} />}
      <div className={styles.emptyTitle}>{texts.title}</div>
      <div className={styles.emptyDesc}>
        {texts.lines.map((line, index) => (
          <Fragment key={line}>
            {index > 0 && <br />}
            {line}
          </Fragment>
        ))}
      </div>
      {texts.action !== undefined && (
        <button type="button" className={styles.emptyAction} disabled={busy} onClick={onAction}>
          {busy ? appTexts.syncing : texts.action}
        </button>
      )}
      {kind === 'notRecognised' && onRetry !== undefined && (
        <button type="button" className={styles.link} onClick={onRetry}>
          {appTexts.retryRecognition}
        </button>
      )}
    </div>
  );
}
