// What the chat's parts (turns, session operations, submissions) share: the state with its
// setter, the injected world, and the handles that are not part of the view's state.
import type { ConfirmPayload } from '../../cards/confirmation';
import type { FollowStore } from '../../follow/followStore';
import type { MarkParams } from '../../followups/followRequests';
import type { WorkbenchEventFields } from '../../metrics/workbenchEvent';
import type { BackendCall } from '../setup/loadSetupDefaults';
import type { FetchImpl } from '../protocol/requests';
import type { ChatContext, ChatState, PurchaseMessage } from './chatState';
import type { StoredHistory } from './pollMerge';
import type { OrderChanges, OrderKey } from './orderRecords';
import type { ChatOwner } from './records';
import type { SessionScope } from './sessionScope';

export interface Timers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export type NoticeKind = 'success' | 'error' | 'warning' | 'info';

export interface CandidateControls {
  markExpired(): void;
  markReady(): void;
  markFailed(): void;
}

export interface FollowLinks {
  store: FollowStore | null;
  mark: ((params: MarkParams) => Promise<boolean>) | null;
  refreshTodos: ((options: { silent: true; force: true }) => unknown) | null;
}

export interface PurchaseChatDeps {
  fetchImpl: FetchImpl;
  streamImpl: FetchImpl;
  backendRequest: BackendCall;
  storage?: Storage;
  now(): number;
  timers: Timers;
  notify(kind: NoticeKind, text: string): void;
  // Out of the operator's view: the page hidden (the chat window minimised), or the chat not shown.
  isHidden?(): boolean;
  report?(fields: WorkbenchEventFields): void;
  writeClipboard?: ((text: string) => Promise<void>) | null;
  // The local dismissal of a session's pre-generated draft, and a silent refresh of the drafts.
  dismissDraft?(sessionId: string): void;
  refreshDrafts?(): void;
  // The page's order records' changes, which all its chats hear; the chat's own when not given.
  orderChanges?: OrderChanges;
  // The sessions whose setup was sent by itself, once per page life; the chat's own when not given.
  autoSynced?: Set<string>;
}

export interface TurnHandle {
  controller: AbortController;
  timer: unknown;
  // Its end ("done" or an error) was heard: the read of the session's state that follows is out.
  ended: boolean;
}

export interface ChatInternals {
  context: ChatContext;
  // Goes up when a turn or a verification begins: an answer asked for before then has no say.
  generation: number;
  // Goes up when a turn begins: a poll asked before then may hold its question unknown to it.
  turnsBegun: number;
  turn: TurnHandle | null;
  cardArrived: boolean;
  history: StoredHistory;
  queue: { text: string; source?: string; leave(): void }[];
  cardControls: Map<string, CandidateControls>;
  autoSynced: Set<string>;
  lastResyncAt: number | null;
  resyncInFlight: boolean;
  pollInFlight: boolean;
  pollTimer: unknown;
  // The sessions whose order this chat is sending: a second click can land before the card
  // re-renders, and a copy asked for meanwhile may have opened another session.
  submitsInFlight: Set<string>;
  replenishInFlight: { key: string; done: Promise<void> } | null;
  setupSeq: number;
  follow: FollowLinks;
  keySeq: number;
  // The start on its way, which a replenish asked for meanwhile joins.
  starting: { scope: SessionScope; done: Promise<SessionScope | null> } | null;
  // The defaults of the session started last, on their way to it: a copy into it goes after them.
  newSessionSetup: { sid: string; done: Promise<void> } | null;
}

export interface ChatCore {
  deps: PurchaseChatDeps;
  // A request that outlives the chat (an order, which the backend makes either way): its answer
  // is kept for the customer's next chat once this one is dropped.
  lastingFetch: FetchImpl;
  // The chat was dropped: what its work still brings is for the customer's next chat.
  dropped(): boolean;
  inner: ChatInternals;
  get(): ChatState;
  set(change: Partial<ChatState> | ((state: ChatState) => Partial<ChatState>)): void;
  // The open session's scope: work bound to it applies only while it stays open.
  sessionScope(): SessionScope;
  owner(): ChatOwner;
  // The key of the session's order record.
  orderKey(sessionId: string): OrderKey;
  // Counts the work as out until it ends: the chat is kept while any of it is.
  track<T>(work: Promise<T>): Promise<T>;
  // A turn asked what no stored session holds yet: what it brings counts as unseen out of view.
  turnBegun(): void;
  headers(): Record<string, string> | null;
  stamp(): string;
  updateMessages(change: (messages: PurchaseMessage[]) => PurchaseMessage[]): void;
  setCard(card: ConfirmPayload | null): void;
  refreshPurchaseState(sessionId: string, keepStreamCard: boolean): Promise<void>;
  // Reads the state now, or leaves it to the end of a turn still streaming.
  refreshAfterTurn(sessionId: string): void;
  verifyPurchaseState(sessionId: string): Promise<boolean>;
  queueQuickMessage(text: string, source?: string): void;
  drainQueue(): void;
  // Forgets the queued texts: their session is no longer open.
  clearQueue(): void;
  sendPurchaseMessage(text: string, source?: string): Promise<void>;
  // Forgets the session in the customer's records and in the chat.
  closeSessionLocally(): void;
  dismissSessionDraft(sessionId: string): void;
  startPurchaseSession(): Promise<SessionScope | null>;
  // Reads the customer's stored session back, as when the chat is first shown; answers once the
  // chat's orders were looked at again after it.
  readBackStoredSession(): Promise<void>;
  markCandidates(action: keyof CandidateControls): void;
  // Reports for the chat's customer and the open session, or for the session a submission was for.
  report(fields: WorkbenchEventFields, about?: { customerWxId: string; sessionId: string }): void;
}
