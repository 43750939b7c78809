import { Button, Spin, message } from 'antd';
import { useEffect, useMemo, useReducer, useRef, type KeyboardEvent } from 'react';
import { joinClasses } from '../../shared/joinClasses';
import { expiryOf, repurchaseCandidateList, type RepurchaseCandidate } from './candidateList';
import { selectRepurchaseCandidate, type SelectRequest } from './candidateRequest';
import {
  candidateFooter,
  candidateReducer,
  initialCandidateState,
  type CandidateAction,
  type CandidateCardState,
  type CandidateStatus,
  type SelectPhase,
} from './candidateState';
import styles from './RepurchaseCandidateCard.module.css';
import { candidateTexts as texts } from './texts';

export interface CandidateControls {
  markExpired: () => void;
  markReady: () => void;
  markFailed: (text?: string) => void;
}

export interface RepurchaseCandidateCardProps {
  payload: unknown;
  sessionId?: string;
  apiBase?: string;
  getHeaders?: () => Record<string, string> | null | undefined;
  status?: CandidateStatus;
  selectPhase?: SelectPhase | null;
  selectedCandidateId?: string | null;
  errorMsg?: string | null;
  isDraftReady?: boolean;
  onSelect?: (choice: { candidateId: string }) => void;
  onRetry?: (choice: { candidateId: string }) => void;
  onReview?: (sessionId: string) => void;
  onDraftRefresh?: (options: { silent: true }) => void;
  onRegister?: (cardKey: string, controls: CandidateControls | null) => void;
  // The card's own state kept by its host, which outlives the card: `state` is none until the
  // card's first change, which like every later one goes to `change`.
  kept?: { state?: CandidateCardState; change: (action: CandidateAction) => void };
  cardKey?: string;
  // Counts a choice's request, until its answer is applied, as the host's work still out.
  track?: (work: Promise<void>) => unknown;
  now?: () => number;
  fetchImpl?: SelectRequest['fetchImpl'];
  onWarn?: (text: string) => void;
}

// Timers cannot wait longer than this; a later expiry is left to the host's controls.
const longestTimerMs = 2_147_483_647;

const tagClass: Record<CandidateStatus, string> = {
  pending: styles.tagPending,
  selected: styles.tagSelected,
  expired: styles.tagExpired,
};

export function RepurchaseCandidateCard(props: RepurchaseCandidateCardProps) {
  const now = props.now ?? Date.now;
  const list = useMemo(() => repurchaseCandidateList(props.payload, now()), [props.payload]);
  const expiresAt = expiryOf(list?.expiresAt);
  const [unkept, dispatch] = useReducer(candidateReducer, null, () =>
    initialCandidateState(expiresAt, now()),
  );
  const own = props.kept?.state ?? unkept;
  const driven = props.status !== undefined;
  const drivenRef = useRef(driven);
  drivenRef.current = driven;
  const status = driven ? props.status! : own.status;
  const phase = driven ? (props.selectPhase ?? null) : own.phase;
  const chosenId = driven ? (props.selectedCandidateId ?? null) : own.chosenId;
  const error = driven ? (props.errorMsg ?? null) : own.error;
  const sessionId = (props.sessionId ?? list?.sessionId ?? '').trim();
  const ownDispatch = (action: CandidateAction) => {
    if (drivenRef.current) return;
    if (props.kept) props.kept.change(action);
    else dispatch(action);
  };

  useEffect(() => {
    if (driven || own.status !== 'pending' || expiresAt === null) return undefined;
    const left = expiresAt - now();
    if (left <= 0) {
      ownDispatch({ type: 'expire' });
      return undefined;
    }
    if (left > longestTimerMs) return undefined;
    const timer = setTimeout(() => ownDispatch({ type: 'expire' }), left);
    return () => clearTimeout(timer);
  }, [driven, own.status, expiresAt]);

  useEffect(() => {
    if (!driven && props.isDraftReady && own.status === 'selected' && own.phase === 'generating') {
      ownDispatch({ type: 'ready' });
    }
  }, [driven, props.isDraftReady, own.status, own.phase]);

  const { onRegister, cardKey } = props;
  useEffect(() => {
    if (!onRegister || !cardKey) return undefined;
    onRegister(cardKey, {
      markExpired: () => ownDispatch({ type: 'expire' }),
      markReady: () => ownDispatch({ type: 'ready' }),
      markFailed: (text) => ownDispatch({ type: 'failed', text }),
    });
    return () => onRegister(cardKey, null);
  }, [onRegister, cardKey]);

  const track = props.track ?? ((work: Promise<void>) => work);

  async function send(candidateId: string) {
    const outcome = await selectRepurchaseCandidate({
      sessionId,
      candidateId,
      apiBase: props.apiBase,
      getHeaders: props.getHeaders,
      fetchImpl: props.fetchImpl,
    });
    if (outcome.kind === 'sent') props.onDraftRefresh?.({ silent: true });
    else if (outcome.kind === 'stale') {
      ownDispatch({ type: 'expire' });
      (props.onWarn ?? ((text: string) => void message.warning(text)))(texts.staleWarning);
    } else ownDispatch({ type: 'failed', text: outcome.text });
  }

  function choose(candidate: RepurchaseCandidate) {
    if (status !== 'pending') return;
    ownDispatch({ type: 'choose', candidateId: candidate.candidateId });
    props.onSelect?.({ candidateId: candidate.candidateId });
    void track(send(candidate.candidateId));
  }

  function retry() {
    if (!chosenId) return;
    ownDispatch({ type: 'retry' });
    props.onRetry?.({ candidateId: chosenId });
    void track(send(chosenId));
  }

  if (!list || list.candidates.length === 0) return null;
  const expired = status === 'expired';
  const footer = candidateFooter(status, phase, error);

  const rowClass = (candidate: RepurchaseCandidate) =>
    joinClasses(
      styles.candidateItem,
      candidate.candidateId === chosenId && !expired && styles.candidateItemSelected,
      status === 'selected' && candidate.candidateId !== chosenId && styles.candidateItemDim,
      expired && styles.candidateItemDead,
    );
  const onKey = (event: KeyboardEvent, candidate: RepurchaseCandidate) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      choose(candidate);
    }
  };

  return (
    <div className={joinClasses(styles.candidateCard, expired && styles.candidateCardExpired)}>
      <div className={styles.header}>
        <span className={joinClasses(styles.headerIcon, expired && styles.headerIconExpired)}>
          {texts.icon}
        </span>
        <span className={joinClasses(styles.headerTitle, expired && styles.headerTitleExpired)}>
          {list.question}
        </span>
        <span className={joinClasses(styles.tag, tagClass[status])}>{texts.tags[status]}</span>
      </div>
      <ul className={styles.candidateList} role="radiogroup" aria-label={list.question}>
        {list.candidates.map((candidate) => (
          <li
            key={candidate.candidateId}
            className={rowClass(candidate)}
            role="radio"
            aria-checked={candidate.candidateId === chosenId}
            aria-disabled={status !== 'pending'}
            tabIndex={status === 'pending' ? 0 : -1}
            onClick={() => choose(candidate)}
            onKeyDown={(event) => onKey(event, candidate)}
          >
            <span
              className={joinClasses(
                styles.radioIndicator,
                candidate.candidateId === chosenId && styles.radioIndicatorSelected,
              )}
              aria-hidden
            />
            <div className={styles.candidateContent}>
              <div className={styles.candidateName}>{candidate.summary}</div>
              <div className={styles.candidateMeta}>
                {candidate.statusLabel ? (
                  <>
                    {candidate.timeAndUnitsText}
                    {' · '}
                    <span className={styles.statusLabel}>{candidate.statusLabel}</span>
                  </>
                ) : (
                  candidate.meta
                )}
              </div>
            </div>
          </li>
        ))}
      </ul>
      {footer?.tone === 'expired' && <div className={styles.expiredNote}>{footer.note}</div>}
      {footer && footer.tone !== 'expired' && (
        <div className={styles.footer}>
          {footer.spinner && <Spin size="small" />}
          <span
            className={joinClasses(
              styles.footerNote,
              footer.tone === 'error' && styles.footerNoteError,
            )}
          >
            {footer.note}
          </span>
          {footer.action === 'review' && (
            <Button
              autoInsertSpace={false}
              type="primary"
              size="small"
              className={styles.actionButton}
              onClick={() => props.onReview?.(sessionId)}
            >
              {texts.review}
            </Button>
          )}
          {footer.action === 'retry' && (
            <Button
              autoInsertSpace={false}
              size="small"
              className={styles.actionButton}
              onClick={retry}
            >
              {texts.retry}
            </Button>
          )}
        </div>
      )}
    </div>
  );
}
