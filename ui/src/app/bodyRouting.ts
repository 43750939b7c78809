// What the body shows for the current tool in the current phase of the customer session; the
// first matching row wins.
import { asFields, firstOf, idOf } from '../fields/readers';
import type { ProfileKey, ProfileStatus } from '../api/profileLoader';
import type { CustomerData, CustomerError } from '../session/customerTypes';
import type { StateViewKind } from './texts';
import type { ToolKey } from './tools';

export type SessionPhase = 'idle' | 'recognizing' | 'identified' | 'group' | 'failed';

// "tool": the tool's own view (the customer assistant, the orders pane, the purchase chat).
// "gate": the customer assistant in its identity-gate form.
export type BodyViewKind = StateViewKind | 'tool' | 'gate' | 'loading';

// What a state view's retry does: identify again, or load the bound customer's data again.
export type BodyRetry = 'recognition' | 'customerData';

export interface BodyView {
  kind: BodyViewKind;
  retry?: BodyRetry;
}

export interface BodyInput {
  phase: SessionPhase;
  customerBound: boolean;
  customerError: CustomerError;
  // The customer assistant's identity gate asks which of several customers is meant.
  ambiguousIdentity: boolean;
  assistantBriefLoaded: boolean;
  erpCustomerId: string;
  customerLoading: boolean;
  customerStatus: ProfileStatus;
  customerData: CustomerData | null;
}

export function customerBody(input: BodyInput): BodyView {
  const { phase, customerBound } = input;
  if (phase === 'group' || (phase === 'recognizing' && !customerBound) || input.ambiguousIdentity) {
    return { kind: 'gate' };
  }
  if (phase === 'failed') return { kind: 'notRecognised', retry: 'recognition' };
  if (phase === 'idle' && !customerBound) return { kind: 'noCustomer' };
  if (input.customerError === 'network' && !input.assistantBriefLoaded) {
    return { kind: 'offline', retry: 'customerData' };
  }
  return { kind: 'tool' };
}

const failed = (status: ProfileStatus, key: ProfileKey) => status.failed.includes(key);

// The bodies of the tools "order" and "ai".
export function customerToolBody(input: BodyInput): BodyView {
  const { phase, customerBound, customerError } = input;
  if (phase === 'group') return { kind: 'group' };
  if (phase === 'failed') return { kind: 'notRecognised', retry: 'recognition' };
  if (phase === 'idle' && !customerBound) return { kind: 'noCustomer' };
  if (phase === 'recognizing' && !customerBound) return { kind: 'loading' };
  if (customerError === 'network') return { kind: 'offline', retry: 'customerData' };
  if (customerError !== '') return { kind: 'notRecognised', retry: 'customerData' };
  if (input.erpCustomerId !== '') return { kind: 'tool' };
  if (input.customerLoading) return { kind: 'loading' };
  if (failed(input.customerStatus, 'detail')) {
    return { kind: 'detailFailed', retry: 'customerData' };
  }
  if (input.customerData !== null) return { kind: 'notSynced' };
  return { kind: 'noCustomer' };
}

export function bodyView(tool: ToolKey, input: BodyInput): BodyView {
  return tool === 'customer' ? customerBody(input) : customerToolBody(input);
}

export function isBodyCentred(tool: ToolKey, phase: SessionPhase, customerBound: boolean): boolean {
  return (
    (phase === 'group' && tool !== 'customer') ||
    phase === 'failed' ||
    (phase === 'idle' && !customerBound)
  );
}

// The ERP customer id: the detail's customerId, as text; empty when the customer is not synced.
export function erpCustomerIdOf(data: CustomerData | null): string {
  return firstOf(asFields(data?.detail), ['customerId'], idOf);
}

// The identity question the customer assistant gates on: the collector or a run reported several
// matches, or several candidates and none bound.
export function isAmbiguousIdentity(session: {
  reason: string;
  candidateCount: number;
  customerBound: boolean;
}): boolean {
  const reason = session.reason.trim().toLowerCase();
  return (
    reason === 'ambiguous' ||
    reason === 'multi_match' ||
    (session.candidateCount > 1 && !session.customerBound)
  );
}
