// Whether a reply is still being produced elsewhere, and when the card may be re-read.
import { isFields, timeOfText, type Fields } from '../../fields/readers';
import { contentText, isSystemRelay, seqOf, sortHistory, textRoleOf } from '../history/replay';
import { awaitingReplyWindowMs, type AwaitingMarker } from './records';

export interface AwaitingInput {
  sessionId: string | null | undefined;
  sessionStatus?: string | null;
  draftStatus?: string | null;
  streaming: boolean;
  submitting: boolean;
  marker: AwaitingMarker | null;
  messages: readonly unknown[];
  now: number;
  timeoutMs?: number;
}

// A text without words shows nothing: it is no question awaiting a reply, nor a reply.
const isWordedText = (message: Fields) =>
  message.message_type === 'text' && contentText(message.content).trim() !== '';

// A relay asks the agent as the operator does, whatever role it is stored under.
const isUserTurn = (message: Fields) =>
  (message.role === 'user' || isSystemRelay(message)) &&
  (message.message_type === 'image' || isWordedText(message));

// A reply is what the chat shows as the agent's words.
const isAssistantText = (message: unknown) =>
  isFields(message) &&
  !isSystemRelay(message) &&
  textRoleOf(message) === 'ai' &&
  isWordedText(message);

// Whether stored messages hold the reply to the awaited turn: a reply after the last question
// among them, and after the watermark the turn was sent at (which lags when turns came with no
// poll between, so the question's own seq fences too).
export function holdsReply(messages: readonly unknown[], watermark: number): boolean {
  const sorted = sortHistory(messages);
  const lastUser = sorted.filter(isUserTurn).at(-1);
  const fence = Math.max(watermark, lastUser ? seqOf(lastUser) : 0);
  return sorted.some((message) => isAssistantText(message) && seqOf(message) > fence);
}

// Whether stored messages hold the reply to the marked message itself: its question is the last
// one among them, as the backend may not have stored a question sent again at once yet, and the
// reply it holds is then the earlier question's.
export function holdsMarkedReply(messages: readonly unknown[], marker: AwaitingMarker): boolean {
  const lastUser = sortHistory(messages).filter(isUserTurn).at(-1);
  if (!lastUser || contentText(lastUser.content).trim() !== marker.text.trim()) return false;
  return holdsReply(messages, marker.watermark);
}

export function messageTime(message: Fields): number {
  for (const name of ['created_at', 'create_time', 'timestamp', 'sent_at']) {
    const value = message[name];
    if (typeof value === 'number' && Number.isFinite(value))
      return value < 1e12 ? value * 1000 : value;
    const parsed = timeOfText(value);
    if (parsed !== null) return parsed;
  }
  return 0;
}

const within = (now: number, at: number, windowMs: number) => now - at >= 0 && now - at <= windowMs;

export function isAwaitingReply(input: AwaitingInput): boolean {
  const windowMs = input.timeoutMs ?? awaitingReplyWindowMs;
  if (input.streaming || input.submitting) return false;
  const sessionId = (input.sessionId ?? '').trim();
  if (sessionId === '') return false;
  if (input.sessionStatus === 'closed' || input.sessionStatus === 'expired') return false;
  if (input.draftStatus === 'submitted') return false;
  const sorted = sortHistory(input.messages);
  const lastUser = sorted.filter(isUserTurn).at(-1);
  const lastUserSeq = lastUser ? seqOf(lastUser) : 0;
  const answeredAfter = (seq: number) =>
    sorted.some((message) => isAssistantText(message) && seqOf(message) > seq);
  const { marker } = input;
  if (marker && marker.sessionId === sessionId && within(input.now, marker.sentAt, windowMs)) {
    const nothingBefore = Math.max(marker.watermark, lastUserSeq) === 0;
    if (nothingBefore || !holdsReply(sorted, marker.watermark)) return true;
  }
  if (lastUser && lastUserSeq > 0 && !answeredAfter(lastUserSeq)) {
    const at = messageTime(lastUser);
    if (at > 0 && within(input.now, at, windowMs)) return true;
  }
  return false;
}

export type ResyncReason = 'beat' | 'messages' | 'visibility';

export interface ResyncInput {
  reason: ResyncReason;
  now: number;
  lastAt: number | null;
  inFlight: boolean;
  streaming: boolean;
  verifying: boolean;
  readonly: boolean;
  cardVisible: boolean;
  setupBusy: boolean;
}

const resyncGapMs: Record<ResyncReason, number> = { visibility: 500, messages: 3500, beat: 15000 };

export function shouldResync(input: ResyncInput): boolean {
  if (input.inFlight || input.streaming || input.verifying || input.readonly) return false;
  if (input.cardVisible || input.setupBusy) return false;
  if (typeof input.now !== 'number' || Number.isNaN(input.now)) return false;
  return input.now - (input.lastAt ?? 0) >= (resyncGapMs[input.reason] ?? resyncGapMs.beat);
}
