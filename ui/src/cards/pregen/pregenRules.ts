import { isFields } from '../../fields/readers';
import { dateOf, pendingStatuses, type PregenDraft } from './pregenDraft';

export function customerPregenDrafts(
  drafts: PregenDraft[],
  customer: { wxId?: string; erpCustomerId?: string },
): PregenDraft[] {
  const wxId = (customer.wxId ?? '').trim();
  const erpId = (customer.erpCustomerId ?? '').trim();
  if (wxId === '' && erpId === '') return [];
  return drafts.filter(
    (draft) =>
      (wxId !== '' && draft.customerWxId === wxId) ||
      (erpId !== '' && draft.erpCustomerId === erpId),
  );
}

export interface SplitDrafts {
  ready: PregenDraft[];
  pending: PregenDraft[];
  expired: PregenDraft[];
}

export function splitPregenDrafts(drafts: PregenDraft[], now: number): SplitDrafts {
  const split: SplitDrafts = { ready: [], pending: [], expired: [] };
  for (const draft of drafts) {
    if (draft.expiresAt !== null && draft.expiresAt <= now) split.expired.push(draft);
    else if (draft.sessionId !== '' && !pendingStatuses.includes(draft.status)) {
      split.ready.push(draft);
    } else split.pending.push(draft);
  }
  split.ready.sort((a, b) => (b.createdAt ?? 0) - (a.createdAt ?? 0));
  return split;
}

export interface PregenReview {
  sessionId: string;
  expiresAt: number | null;
}

export interface PregenNotice {
  type: 'submitted' | 'error' | 'cooldown' | string;
  text: string;
  // False when trying again cannot help (the local generation says so); absent counts as true.
  retryable?: boolean;
}

export type PregenBanner =
  | { kind: 'hidden' }
  | { kind: 'ready'; draft: PregenDraft; count: number }
  | { kind: 'review' }
  | { kind: 'reviewExpired' }
  | { kind: 'generating' }
  | { kind: 'notice'; notice: PregenNotice };

export interface BannerInput {
  enabled: boolean;
  review?: PregenReview | null;
  reviewActive?: boolean;
  ready: PregenDraft[];
  pending: PregenDraft[];
  manualLoading?: boolean;
  manualNotice?: PregenNotice | null;
  draftGen?: { working?: boolean; notice?: PregenNotice | null } | null;
  now: number;
}

// What the chat's draft banner shows, decided in a fixed order.
export function pregenBannerState(input: BannerInput): PregenBanner {
  if (!input.enabled) return { kind: 'hidden' };
  const firstReady: PregenBanner | null =
    input.ready.length > 0
      ? { kind: 'ready', draft: input.ready[0], count: input.ready.length }
      : null;
  if (input.reviewActive && input.review) {
    const expiry = input.review.expiresAt;
    const expired = expiry !== null && expiry <= input.now;
    if (expired) return firstReady ?? { kind: 'reviewExpired' };
    return { kind: 'review' };
  }
  if (firstReady) return firstReady;
  if (input.draftGen?.working) return { kind: 'generating' };
  if (input.draftGen?.notice) return { kind: 'notice', notice: input.draftGen.notice };
  if (
    input.manualLoading ||
    input.pending.some((draft) => draft.status !== 'awaiting_selection') ||
    input.manualNotice?.type === 'submitted'
  ) {
    return { kind: 'generating' };
  }
  const notice = input.manualNotice;
  if (notice && (notice.type === 'error' || notice.type === 'cooldown')) {
    return { kind: 'notice', notice };
  }
  return { kind: 'hidden' };
}

export function pregenEntryTarget(draft: PregenDraft, currentWxId: string) {
  if (draft.sessionId === '') return { enter: false, sessionId: '', switchToWxId: '' };
  const other = draft.customerWxId !== '' && draft.customerWxId !== currentWxId;
  return { enter: true, sessionId: draft.sessionId, switchToWxId: other ? draft.customerWxId : '' };
}

export function reviewDraftOf(
  review: PregenReview | null | undefined,
  drafts: PregenDraft[],
): PregenDraft | null {
  if (!review?.sessionId) return null;
  return drafts.find((draft) => draft.sessionId === review.sessionId) ?? null;
}

export function encodeReviewRecord(review: PregenReview | null | undefined): string {
  if (!review?.sessionId) return '';
  return JSON.stringify({
    sessionId: review.sessionId,
    expiresAt: review.expiresAt === null ? null : new Date(review.expiresAt).toISOString(),
  });
}

export function decodeReviewRecord(text: string | null | undefined): PregenReview | null {
  if (!text) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    if (!isFields(parsed) || typeof parsed.sessionId !== 'string' || parsed.sessionId === '') {
      return null;
    }
    return { sessionId: parsed.sessionId, expiresAt: dateOf(parsed.expiresAt) };
  } catch {
    return null;
  }
}
