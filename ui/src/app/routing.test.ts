import { describe, expect, it } from 'vitest';
import type { ProfileKey } from '../api/profileLoader';
import {
  bodyView,
  erpCustomerIdOf,
  isAmbiguousIdentity,
  isBodyCentred,
  type BodyInput,
} from './bodyRouting';
import { chooseScreen } from './screen';

describe('screen choice', () => {
  const base = {
    capabilities: ['collapse'],
    collapsed: false,
    protocolBlocked: false,
    authed: true,
  };
  it.each([
    [{}, 'working'],
    [{ collapsed: true }, 'collapsed'],
    [{ collapsed: true, capabilities: [] }, 'working'],
    [{ collapsed: true, protocolBlocked: true }, 'collapsed'],
    [{ protocolBlocked: true }, 'incompatible'],
    [{ protocolBlocked: true, authed: false }, 'incompatible'],
    [{ authed: false }, 'loggedOut'],
    [{ authed: false, collapsed: true, capabilities: [] }, 'loggedOut'],
  ] as const)('%o shows %s', (patch, screen) => {
    expect(chooseScreen({ ...base, ...patch })).toBe(screen);
  });
});

const status = (failed: ProfileKey[] = []) => ({ pending: [], failed });
const bound: BodyInput = {
  phase: 'identified',
  customerBound: true,
  customerError: '',
  ambiguousIdentity: false,
  assistantBriefLoaded: false,
  erpCustomerId: '',
  customerLoading: false,
  customerStatus: status(),
  customerData: { detail: {} },
};
const unbound: Partial<BodyInput> = { customerBound: false, customerData: null };

describe('body of the customer tool', () => {
  it.each([
    ['group', { phase: 'group' }, { kind: 'gate' }],
    ['recognising without a customer', { ...unbound, phase: 'recognizing' }, { kind: 'gate' }],
    ['recognising beside a customer', { phase: 'recognizing' }, { kind: 'tool' }],
    ['an ambiguous identity', { ambiguousIdentity: true }, { kind: 'gate' }],
    ['failed', { ...unbound, phase: 'failed' }, { kind: 'notRecognised', retry: 'recognition' }],
    ['idle without a customer', { ...unbound, phase: 'idle' }, { kind: 'noCustomer' }],
    ['a network failure', { customerError: 'network' }, { kind: 'offline', retry: 'customerData' }],
    [
      'a network failure with a brief',
      { customerError: 'network', assistantBriefLoaded: true },
      { kind: 'tool' },
    ],
    ['another failure', { customerError: 'unknown' }, { kind: 'tool' }],
    ['a bound customer', {}, { kind: 'tool' }],
  ] as const)('%s', (_, patch, view) => {
    expect(bodyView('customer', { ...bound, ...patch })).toEqual(view);
  });
});

describe('body of the tools "order" and "ai"', () => {
  it.each([
    ['group', { phase: 'group' }, { kind: 'group' }],
    ['failed', { phase: 'failed' }, { kind: 'notRecognised', retry: 'recognition' }],
    ['idle without a customer', { ...unbound, phase: 'idle' }, { kind: 'noCustomer' }],
    ['recognising without a customer', { ...unbound, phase: 'recognizing' }, { kind: 'loading' }],
    [
      'a network failure',
      { customerError: 'network', erpCustomerId: '7' },
      { kind: 'offline', retry: 'customerData' },
    ],
    [
      'another failure',
      { customerError: 'unknown', erpCustomerId: '7' },
      { kind: 'notRecognised', retry: 'customerData' },
    ],
    [
      'an ERP customer id while loading',
      { erpCustomerId: '7', customerLoading: true },
      { kind: 'tool' },
    ],
    [
      'loading without an id',
      { customerLoading: true, customerStatus: status(['detail']) },
      { kind: 'loading' },
    ],
    [
      'a failed detail',
      { customerStatus: status(['detail']) },
      { kind: 'detailFailed', retry: 'customerData' },
    ],
    ['a detail without an id', {}, { kind: 'notSynced' }],
    [
      'another key failed, a detail without an id',
      { customerStatus: status(['money']) },
      { kind: 'notSynced' },
    ],
    ['no data at all', { customerData: null }, { kind: 'noCustomer' }],
  ] as const)('%s', (_, patch, view) => {
    expect(bodyView('order', { ...bound, ...patch })).toEqual(view);
    expect(bodyView('ai', { ...bound, ...patch })).toEqual(view);
  });
});

describe('body layout and its inputs', () => {
  it.each([
    ['customer', 'group', true, false],
    ['order', 'group', true, true],
    ['customer', 'failed', true, true],
    ['ai', 'idle', false, true],
    ['ai', 'idle', true, false],
    ['order', 'identified', true, false],
  ] as const)('%s in %s (bound %s) centred: %s', (tool, phase, customerBound, centred) => {
    expect(isBodyCentred(tool, phase, customerBound)).toBe(centred);
  });

  it.each([
    [null, ''],
    [{}, ''],
    [{ detail: null }, ''],
    [{ detail: { customerId: '' } }, ''],
    [{ detail: { customerId: '  ' } }, ''],
    [{ detail: { customerId: 0 } }, '0'],
    [{ detail: { customerId: 1201 } }, '1201'],
  ])('the ERP customer id of %o is %o', (data, id) => {
    expect(erpCustomerIdOf(data)).toBe(id);
  });

  it.each([
    [{ reason: ' Ambiguous ', candidateCount: 0, customerBound: false }, true],
    [{ reason: 'multi_match', candidateCount: 0, customerBound: true }, true],
    [{ reason: '', candidateCount: 2, customerBound: false }, true],
    [{ reason: '', candidateCount: 2, customerBound: true }, false],
    [{ reason: 'no_hit', candidateCount: 1, customerBound: false }, false],
  ])('identity %o ambiguous: %s', (session, ambiguous) => {
    expect(isAmbiguousIdentity(session)).toBe(ambiguous);
  });
});
