import { Button, Popconfirm, Spin } from 'antd';
import {
  ClockCircleOutlined,
  EyeInvisibleOutlined,
  FileTextOutlined,
  InfoCircleOutlined,
} from '@ant-design/icons';
import { useState, type ReactNode } from 'react';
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

// The second line: a remaining time or a count, cut short on one line.
function Meta({ warn, children }: { warn: boolean; children: ReactNode }) {
  return (
    <span className={joinClasses(styles.draftBarMeta, warn && styles.draftBarMetaWarning)}>
      <ClockCircleOutlined className={styles.draftBarMetaIcon} />
      <span className={styles.draftBarMetaText}>{children}</span>
    </span>
  );
}

// A signal summary may take two lines; the generic titles keep to one.
const titleClass = (signalSummary: string, count: number) =>
  joinClasses(
    styles.draftBarTitle,
    count <= 1 && signalSummary.trim() !== '' && styles.draftBarTitleSignal,
  );

function IgnoreAction({
  draft,
  busy,
  disabled,
  onIgnore,
}: {
  draft: PregenDraft;
  busy: boolean;
  disabled: boolean;
  onIgnore(): void;
}) {
  const [confirming, setConfirming] = useState(false);
  // Once refused it stays closed: reopening by itself would surprise the operator.
  if (disabled && confirming) setConfirming(false);
  return (
    // Closed while the ignore is not allowed: its button would be refused without a word.
    <Popconfirm
      title={draftTexts.ignoreTitle}
      description={draftTexts.ignoreDescription}
      okText={draftTexts.ignore}
      cancelText={chatTexts.cancel}
      onConfirm={onIgnore}
      disabled={disabled}
      open={confirming && !disabled}
      onOpenChange={setConfirming}
    >
      <Button
        size="small"
        danger
        type="text"
        loading={busy}
        disabled={disabled}
        aria-label={draftTexts.ignoreLabel}
        title={draftTexts.ignoreLabel}
        data-registry-id={draft.registryId}
        className={styles.draftBarIgnore}
        autoInsertSpace={false}
      >
        <EyeInvisibleOutlined className={styles.draftBarIgnoreIcon} />
        <span className={styles.draftBarIgnoreLabel}>{draftTexts.ignore}</span>
      </Button>
    </Popconfirm>
  );
}

export function DraftBanner(props: DraftBannerProps) {
  const { banner, now } = props;
  const backButton = (
    <button
      type="button"
      className={styles.draftBarReturn}
      aria-label={draftTexts.backLabel}
      onClick={props.onBack}
    >
      {draftTexts.back}
    </button>
  );
  const ignoreOf = (draft: PregenDraft | null) =>
    draft && (
      // Each draft its own confirmation: one opened over another draft must not ignore this one.
      <IgnoreAction
        key={draft.registryId}
        draft={draft}
        busy={props.ignoringId === draft.registryId}
        disabled={props.entering}
        onIgnore={() => props.onIgnore(draft)}
      />
    );
  switch (banner.kind) {
    case 'hidden':
      return null;
    case 'review': {
      const expiresAt = props.review?.expiresAt ?? null;
      const warn = pregenExpiringSoon(expiresAt, now);
      const signalSummary = props.sessionDraft?.signalSummary ?? '';
      return (
        <div className={joinClasses(styles.draftBar, warn && styles.draftBarWarn)}>
          <FileTextOutlined className={styles.draftBarIcon} />
          <div className={styles.draftBarMain}>
            <span className={titleClass(signalSummary, 1)}>
              {pregenBannerTitle({ count: 1, signalSummary })}
            </span>
            <Meta warn={warn}>{pregenRemainingText(expiresAt, now)}</Meta>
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
          <InfoCircleOutlined
            className={joinClasses(styles.draftBarIcon, styles.draftBarIconInfo)}
          />
          <div className={styles.draftBarMain}>
            <span className={styles.draftBarTitle}>{draftTexts.expiredTitle}</span>
            <Meta warn={false}>{draftTexts.expiredMeta}</Meta>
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
            <span className={titleClass(draft.signalSummary, count)}>
              {pregenBannerTitle({ count, signalSummary: draft.signalSummary })}
            </span>
            <Meta warn={warn}>
              {pregenBannerMeta({
                count,
                signalSummary: draft.signalSummary,
                fallback: remaining || draftTexts.waiting,
              })}
            </Meta>
          </div>
          <div className={styles.draftBarActions}>
            <Button
              size="small"
              type="primary"
              loading={props.entering}
              disabled={props.entering || props.ignoringId !== null}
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
            className={joinClasses(
              styles.draftBarIcon,
              info ? styles.draftBarIconInfo : styles.draftBarIconError,
            )}
          />
          <div className={styles.draftBarMain}>
            <span
              className={joinClasses(
                styles.draftBarTitle,
                info ? styles.draftBarTitleMultiline : styles.draftBarTitleError,
              )}
            >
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
              !info &&
              notice.retryable !== false && (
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
