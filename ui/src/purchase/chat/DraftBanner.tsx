import { Button, Popconfirm, Spin } from 'antd';
import { FileTextOutlined, InfoCircleOutlined } from '@ant-design/icons';
import type { PregenDraft } from '../../cards/pregen/pregenDraft';
import type { PregenBanner, PregenReview } from '../../cards/pregen/pregenRules';
import {
  pregenBannerMeta,
  pregenBannerTitle,
  pregenExpiringSoon,
  pregenRemainingText,
} from '../../cards/pregen/pregenTimeTexts';
import { joinClasses } from '../../shared/joinClasses';
import { chatTexts, draftTexts } from '../texts';
import styles from './PurchaseAgentChat.module.css';

export interface DraftBannerProps {
  banner: PregenBanner;
  review: PregenReview | null;
  // The ready draft of the session under review, which the ignore action names.
  sessionDraft: PregenDraft | null;
  now: number;
  entering: boolean;
  ignoringId: string | null;
  onBack(): void;
  onEnter(draft: PregenDraft): void;
  onIgnore(draft: PregenDraft): void;
  onRegenerate(): void;
  onCancelCooldown(): void;
  onRetry(): void;
}

function IgnoreAction({
  draft,
  busy,
  onIgnore,
}: {
  draft: PregenDraft;
  busy: boolean;
  onIgnore(): void;
}) {
  return (
    <Popconfirm
      title={draftTexts.ignoreTitle}
      description={draftTexts.ignoreDescription}
      okText={draftTexts.ignore}
      cancelText={chatTexts.cancel}
      onConfirm={onIgnore}
    >
      <Button
        size="small"
        danger
        type="text"
        loading={busy}
        aria-label={draftTexts.ignoreLabel}
        title={draftTexts.ignoreLabel}
        data-registry-id={draft.registryId}
        autoInsertSpace={false}
      >
        {draftTexts.ignore}
      </Button>
    </Popconfirm>
  );
}

export function DraftBanner(props: DraftBannerProps) {
  const { banner, now } = props;
  const backButton = (
    <Button
      size="small"
      type="text"
      aria-label={draftTexts.backLabel}
      onClick={props.onBack}
      autoInsertSpace={false}
    >
      {draftTexts.back}
    </Button>
  );
  const ignoreOf = (draft: PregenDraft | null) =>
    draft && (
      <IgnoreAction
        draft={draft}
        busy={props.ignoringId === draft.registryId}
        onIgnore={() => props.onIgnore(draft)}
      />
    );
  switch (banner.kind) {
    case 'hidden':
      return null;
    case 'review': {
      const expiresAt = props.review?.expiresAt ?? null;
      const warn = pregenExpiringSoon(expiresAt, now);
      return (
        <div className={joinClasses(styles.draftBar, warn && styles.draftBarWarn)}>
          <FileTextOutlined className={styles.draftBarIcon} />
          <div className={styles.draftBarMain}>
            <span className={styles.draftBarTitle}>
              {pregenBannerTitle({
                count: 1,
                signalSummary: props.sessionDraft?.signalSummary ?? '',
              })}
            </span>
            <span className={joinClasses(styles.draftBarMeta, warn && styles.draftBarMetaWarning)}>
              {pregenRemainingText(expiresAt, now)}
            </span>
          </div>
          <div className={styles.draftBarActions}>
            {backButton}
            {ignoreOf(props.sessionDraft)}
          </div>
        </div>
      );
    }
    case 'reviewExpired':
      return (
        <div className={styles.draftBar}>
          <InfoCircleOutlined className={styles.draftBarIcon} />
          <div className={styles.draftBarMain}>
            <span className={styles.draftBarTitle}>{draftTexts.expiredTitle}</span>
            <span className={styles.draftBarMeta}>{draftTexts.expiredMeta}</span>
          </div>
          <div className={styles.draftBarActions}>{backButton}</div>
        </div>
      );
    case 'ready': {
      const { draft, count } = banner;
      const remaining = pregenRemainingText(draft.expiresAt, now);
      const warn = count <= 1 && pregenExpiringSoon(draft.expiresAt, now);
      return (
        <div className={joinClasses(styles.draftBar, warn && styles.draftBarWarn)}>
          <FileTextOutlined className={styles.draftBarIcon} />
          <div className={styles.draftBarMain}>
            <span className={styles.draftBarTitle}>
              {pregenBannerTitle({ count, signalSummary: draft.signalSummary })}
            </span>
            <span className={joinClasses(styles.draftBarMeta, warn && styles.draftBarMetaWarning)}>
              {pregenBannerMeta({
                count,
                signalSummary: draft.signalSummary,
                fallback: remaining || draftTexts.waiting,
              })}
            </span>
          </div>
          <div className={styles.draftBarActions}>
            <Button
              size="small"
              type="primary"
              loading={props.entering}
              disabled={props.entering}
              onClick={() => props.onEnter(draft)}
              autoInsertSpace={false}
            >
              {draftTexts.enter}
            </Button>
            {ignoreOf(draft)}
          </div>
        </div>
      );
    }
    case 'generating':
      return (
        <div className={styles.draftBar}>
          <Spin size="small" />
          <span className={styles.draftBarTitle}>{draftTexts.generating}</span>
        </div>
      );
    case 'notice': {
      const { notice } = banner;
      const info = notice.type === 'cooldown' || notice.type === 'superseded';
      return (
        <div className={joinClasses(styles.draftBar, !info && styles.draftBarError)}>
          <InfoCircleOutlined
            className={joinClasses(styles.draftBarIcon, !info && styles.draftBarIconError)}
          />
          <div className={styles.draftBarMain}>
            <span className={joinClasses(styles.draftBarTitle, !info && styles.draftBarTitleError)}>
              {notice.text}
            </span>
          </div>
          <div className={styles.draftBarActions}>
            {notice.type === 'cooldown' ? (
              <Popconfirm
                title={notice.text}
                okText={draftTexts.regenerate}
                cancelText={chatTexts.cancel}
                onConfirm={props.onRegenerate}
                onCancel={props.onCancelCooldown}
              >
                <Button
                  size="small"
                  type="link"
                  aria-label={draftTexts.regenerateLabel}
                  autoInsertSpace={false}
                >
                  {draftTexts.regenerate}
                </Button>
              </Popconfirm>
            ) : (
              !info && (
                <Button size="small" type="link" onClick={props.onRetry} autoInsertSpace={false}>
                  {draftTexts.retry}
                </Button>
              )
            )}
          </div>
        </div>
      );
    }
  }
}
