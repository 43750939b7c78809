import {
  isFields,
  wordedText,
  idOf,
  timeOfText,
  listOf,
  firstOfEach,
  type Fields,
} from '../../fields/readers';
import { isPathId } from '../../host/fetch/pathSegment';

export type PregenStatus =
  'generated' | 'pending_generation' | 'awaiting_selection' | 'selection_generating' | string;

export const pendingStatuses: readonly string[] = [
  'pending_generation',
  'awaiting_selection',
  'selection_generating',
];

// A purchase session whose order form the backend filled in advance.
export interface PregenDraft {
  registryId: string;
  sessionId: string;
  customerWxId: string;
  erpCustomerId: string;
  signalRule: string;
  signalSummary: string;
  status: PregenStatus;
  trigger: string;
  sessionTitle: string;
  candidateCard: Fields | null;
  createdAt: number | null;
  expiresAt: number | null;
}

export interface PregenList {
  drafts: PregenDraft[];
  count: number;
  enabled: boolean;
}

// A date value or a time text; numbers are no dates here.
export function dateOf(value: unknown): number | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value.getTime();
  return timeOfText(value);
}

export function readPregenDraft(value: unknown): PregenDraft | null {
  if (!isFields(value)) return null;
  const registryId = idOf(value.registry_id);
  const sessionId = idOf(value.session_id);
  // Both ids go into request paths, where "." and ".." would name another address.
  if (!isPathId(registryId) || (sessionId !== '' && !isPathId(sessionId))) return null;
  return {
    registryId,
    sessionId,
    customerWxId: idOf(value.customer_wx_id),
    erpCustomerId: idOf(value.customer_erp_id),
    signalRule: wordedText(value.signal_rule),
    signalSummary: wordedText(value.signal_summary),
    status: wordedText(value.status),
    trigger: wordedText(value.trigger),
    sessionTitle: wordedText(value.session_title),
    candidateCard: isFields(value.candidate_card) ? value.candidate_card : null,
    createdAt: dateOf(value.created_at),
    expiresAt: dateOf(value.expires_at),
  };
}

export function isPendingDraft(draft: PregenDraft): boolean {
  return draft.sessionId === '' || pendingStatuses.includes(draft.status);
}

export function readPregenList(answer: unknown, includePending: boolean): PregenList {
  const body = isFields(answer) ? answer : {};
  const drafts = firstOfEach(
    listOf(body.drafts)
      .map(readPregenDraft)
      .filter((draft): draft is PregenDraft => draft !== null),
    (draft) => draft.registryId,
  ).filter((draft) => includePending || !isPendingDraft(draft));
  return { drafts, count: drafts.length, enabled: body.enabled === true };
}

export interface ManualPregenResult {
  confirmRequired: boolean;
  lastGeneratedAt: number | null;
  registryId: string | null;
  sessionId: string | null;
  status: string;
  message: string;
}

export function readManualResult(answer: unknown): ManualPregenResult {
  const body = isFields(answer) ? answer : {};
  const optionalText = (value: unknown) => (idOf(value) === '' ? null : idOf(value));
  return {
    confirmRequired: body.confirm_required === true,
    lastGeneratedAt: dateOf(body.last_generated_at),
    registryId: optionalText(body.registry_id),
    sessionId: optionalText(body.session_id),
    status: wordedText(body.status),
    message: wordedText(body.message),
  };
}
