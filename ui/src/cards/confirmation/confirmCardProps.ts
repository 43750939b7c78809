import type { DuplicateOrderGuard } from './duplicateGuard';
import type { QuickSwitchOption } from './quickOptions';
import type { CardEdits } from './cardEdits';
import type { StepOption } from './confirmCardModel';

export interface PurchaseSubmission {
  confirmedTotalMoneyFen: number;
  confirmedRemarks?: string;
  sessionId?: string;
}

export interface RechargeSubmission {
  confirmedTotalMoneyFen: number;
  confirmedMoneyFen: number;
  targetTool: 'submit_prepay_recharge';
  sessionId?: string;
}

export type ConfirmSubmission = PurchaseSubmission | RechargeSubmission;

export interface SubstepAnswer {
  substepId: unknown;
  selectedOption: StepOption;
  substepKind: string;
}

export type QuickActionMeta =
  | { type: 'duplicate_order_guard'; action: string; guard: DuplicateOrderGuard }
  | { type: 'quote_remark'; text: string }
  | { type: 'activity_switch'; option: QuickSwitchOption }
  | { type: 'gift_switch'; option: QuickSwitchOption };

export interface OrderConfirmCardProps {
  payload: unknown;
  customerDisplayName?: string;
  sessionId: string;
  submitting: boolean;
  submitLocked?: boolean;
  submitLockNote?: string;
  onSubmitLockRetry?: () => void;
  draftExpired?: boolean;
  latestUserMessage?: string;
  // A chat that answers nothing here must drive `submitting`, which releases the card's guard.
  onSubmit: (submission: ConfirmSubmission) => void | Promise<unknown>;
  onModify: (request: { sessionId: string }) => void;
  onSubstepAdvance: (answer: SubstepAnswer) => Promise<unknown>;
  // The value of a step answer the chat still has on its way, also when the card is shown anew.
  substepAnswering?: { value: unknown } | null;
  onQuickAction?: (prompt: string, meta: QuickActionMeta) => void;
  // Opens a web address outside the sidebar (transfer screenshots); without it links are inert.
  onOpenLink?: (url: string) => void;
  // The operator's edits kept by the host, which outlives the card; the card keeps them itself
  // without it.
  edits?: { state: CardEdits; change: (edits: CardEdits) => void };
}

// What the card's views share: the input and the guarded submission.
export interface ConfirmViewContext {
  input: OrderConfirmCardProps;
  // A submission left the card and the chat has not answered it yet.
  inFlight: boolean;
  submit: (submission: ConfirmSubmission) => void;
}
