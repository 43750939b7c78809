// The assistant stays closed until exactly one customer is established.
import { isFields, idOf } from '../../fields/readers';
import type { SessionPhase } from '../../session';
import { paneTexts } from '../texts';

export type GateKind = 'group' | 'ambiguous' | 'switching' | 'unidentified' | 'none';

export interface IdentityGate {
  blocked: boolean;
  gateKind: GateKind;
  mark: string;
  title: string;
  description: string;
  finePrint: string;
  placeholder: string;
}

export interface GateInput {
  phase: SessionPhase | string;
  customer: unknown;
  recognizing: boolean;
  reason: string;
  candidateCount: number;
}

const open: IdentityGate = {
  blocked: false,
  gateKind: 'none',
  mark: '',
  title: '',
  description: '',
  finePrint: '',
  placeholder: '',
};

function gateKind(input: GateInput): GateKind {
  const wxId = isFields(input.customer) ? idOf(input.customer.wx_id) : '';
  const hasCustomer = isFields(input.customer);
  const reason = (input.reason ?? '').trim().toLowerCase();
  if (input.phase === 'group') return 'group';
  if (reason === 'ambiguous' || reason === 'multi_match') return 'ambiguous';
  if (input.candidateCount > 1 && !hasCustomer) return 'ambiguous';
  if (input.phase === 'recognizing' || (input.recognizing && !hasCustomer)) return 'switching';
  if (wxId === '' || input.phase === 'failed' || input.phase === 'idle') return 'unidentified';
  return 'none';
}

export function identityGate(input: GateInput): IdentityGate {
  const kind = gateKind(input);
  if (kind === 'none') return open;
  return {
    blocked: true,
    gateKind: kind,
    ...paneTexts.gates[kind],
    finePrint: paneTexts.gateFinePrint,
  };
}
