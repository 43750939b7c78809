// The state of one mounted purchase chat, as the view reads it.
import type { Fields } from '../../fields/readers';
import type { ConfirmPayload } from '../../cards/confirmation';
import type { CardEdits } from '../../cards/confirmation/cardEdits';
import type { CandidateCardState } from '../../cards/candidate/candidateState';
import type { PregenReview } from '../../cards/pregen/pregenRules';
import type { ProcessState } from '../../cards/timeline/processState';
import { defaultPurchaseModel, type ModelCatalogue } from '../protocol/modelChoice';
import type { ServiceAccount } from '../protocol/headers';
import type { PurchaseSetup } from '../setup/setupModel';

export type MessageRole = 'ai' | 'user' | 'tool' | 'system';

export type MessageContent =
  | { kind: 'text'; text: string }
  // A live timeline offers retry and copy; a replayed one does not.
  | { kind: 'process'; process: ProcessState; live: boolean }
  | { kind: 'candidate'; cardKey: string; payload: unknown; sessionId: string }
  | { kind: 'uploader'; note: string; uploadAddress: string }
  | { kind: 'toolResult'; toolName: string; success: boolean; summary: string }
  | { kind: 'orderSuccess'; inputs: Fields };

export interface PurchaseMessage {
  key: string;
  role: MessageRole;
  content: MessageContent;
  streaming?: boolean;
  // The stored messages of the session that this message shows.
  stored?: { sessionId: string; seqs: readonly number[] };
  // No stored session brings it back: of a turn the backend refused, or an order's notice on a
  // session a restore no longer opens.
  unstored?: boolean;
}

export interface ChatContext {
  service: ServiceAccount;
  customer: Fields | null;
  customerWxId: string;
  erpCustomerId: string;
}

export interface PendingImage {
  uid: string;
  file: File;
  name: string;
}

// The payment screenshot uploader's pictures and upload: the chat's, as the uploader comes and goes
// with the view. A held picture keeps its own id: names repeat, and a closed tag goes by its key.
export interface ScreenshotUpload {
  files: { id: number; file: File }[];
  sending: boolean;
  // How many were taken, once they were.
  done: number | null;
}

export const freshScreenshotUpload: ScreenshotUpload = { files: [], sending: false, done: null };

export interface ReplenishRequest {
  orderNo?: unknown;
  orderId?: unknown;
  targetOrderType?: unknown;
}

// The order a replenishment of the session copied: its order, once submitted, marks that order.
export interface ReplenishSource {
  sid: string;
  orderNo: string;
  targetOrderType: number;
}

// The order a replenishment copied into the session.
export type CopiedOrder = Omit<ReplenishSource, 'sid'>;

export interface VerificationMark {
  sid: string;
  status: 'pending' | 'failed';
}

export interface ChatState {
  sessionId: string | null;
  sessionStatus: string | null;
  statusRead: string;
  draftStatusRead: string;
  messages: PurchaseMessage[];
  streaming: boolean;
  awaiting: boolean;
  card: ConfirmPayload | null;
  // The operator's edits of the session's card, until sent.
  cardEdits: { sid: string; edits: CardEdits } | null;
  verification: VerificationMark | null;
  // A confirmation step answer on its way: the value chosen, and the session it answers.
  advancing: { sid: string; value: unknown } | null;
  // What each candidate card of the chat came to, by its key: the card shown anew shows it.
  candidates: Readonly<Record<string, CandidateCardState>>;
  // The replenishments asked for and not yet done, in the order asked.
  replenishing: readonly ReplenishRequest[];
  replenishSource: ReplenishSource | null;
  screenshots: ScreenshotUpload;
  setup: PurchaseSetup | null;
  // The temp-saved order the setup came with, as a chat made anew would show it: the operator's
  // pick is kept in the page only.
  presetTempOrderId: number | null;
  setupLoading: boolean;
  setupSaving: boolean;
  setupSaveFailed: boolean;
  busy: boolean;
  loadError: string | null;
  restoring: boolean;
  // The session whose order this chat sent last, until its answer: a copy asked for meanwhile may
  // have opened another session, whose card is not the one being sent.
  submitting: string | null;
  // An order of the open session is out, sent from this chat or another, in this page or before
  // a reload: its answer is not shown yet.
  orderOut: boolean;
  ending: boolean;
  review: PregenReview | null;
  catalogue: ModelCatalogue;
  model: string;
  composerText: string;
  pendingImages: PendingImage[];
  // The notice of a follow-up that located an order of this customer, while it shows.
  locateNotice: string | null;
}

export function initialChatState(): ChatState {
  return {
    sessionId: null,
    sessionStatus: null,
    statusRead: '',
    draftStatusRead: '',
    messages: [],
    streaming: false,
    awaiting: false,
    card: null,
    cardEdits: null,
    verification: null,
    advancing: null,
    candidates: {},
    replenishing: [],
    replenishSource: null,
    screenshots: freshScreenshotUpload,
    setup: null,
    presetTempOrderId: null,
    setupLoading: false,
    setupSaving: false,
    setupSaveFailed: false,
    busy: false,
    loadError: null,
    restoring: false,
    submitting: null,
    orderOut: false,
    ending: false,
    review: null,
    catalogue: defaultPurchaseModel,
    model: '',
    composerText: '',
    pendingImages: [],
    locateNotice: null,
  };
}

export const textMessage = (
  key: string,
  role: MessageRole,
  text: string,
  streaming?: boolean,
): PurchaseMessage => ({
  key,
  role,
  content: { kind: 'text', text },
  ...(streaming ? { streaming } : {}),
});

// The opening line of a chat entered from a pre-generated draft: the draft's words, which the
// session's stored messages do not hold.
export const pregenEntryKey = (sessionId: string) => `pregen-entry-${sessionId}`;

// The stored session brings back its texts and its timelines, nothing else of the screen.
const restorable = (message: PurchaseMessage) =>
  message.unstored !== true &&
  (message.content.kind === 'process' ||
    (message.content.kind === 'text' && !message.key.startsWith(pregenEntryKey(''))));

// The chat's screen holds what a restore of its stored session would not bring back: an entry only
// the live chat has, a start or an opening refused, or input the operator has not sent (picked
// screenshots live in the uploader, and a temp-saved order picked is never sent).
export function holdsUnstored(state: ChatState): boolean {
  return (
    state.loadError !== null ||
    state.composerText.trim() !== '' ||
    (state.setup !== null && state.setup.tempOrderId !== state.presetTempOrderId) ||
    state.pendingImages.length > 0 ||
    (state.cardEdits !== null && state.cardEdits.sid === state.sessionId) ||
    !state.messages.every(restorable)
  );
}

// The order the chat's replenishment copied into the session, if it did.
export function copiedInto(state: ChatState, sid: string): CopiedOrder | null {
  const source = state.replenishSource;
  return source?.sid === sid
    ? { orderNo: source.orderNo, targetOrderType: source.targetOrderType }
    : null;
}

export const messageText = (message: PurchaseMessage | undefined) =>
  message?.content.kind === 'text' ? message.content.text : '';

// A chat whose session is read-only by what the backend last said.
export function readsAsReadonly(state: ChatState): boolean {
  return (
    state.statusRead === 'closed' ||
    state.statusRead === 'expired' ||
    state.draftStatusRead === 'submitted' ||
    state.draftStatusRead === 'cancelled'
  );
}

// An order of the open session is on its way, sent from this chat or another, or before a reload:
// the chat asks nothing of the agent meanwhile, which could make the order again.
export const orderPending = (state: ChatState) =>
  state.orderOut || (state.submitting !== null && state.submitting === state.sessionId);
