import { describe, expect, it } from 'vitest';
import type { FollowTodo } from '../../followups/followTodo';
import { readNoteRecord } from '../notes/noteRecord';
import { askBarShown, memoryButtonLabel } from './assistantViews';
import { assistantContextKey } from './contextKey';
import { isErpLinked } from './erpLinked';
import { identityGate, type GateInput } from './identityGate';
import { customerFollowups } from './progressItems';

const someone = { wx_id: 'wx1' };
const gate = (input: Partial<GateInput>) =>
  identityGate({
    phase: 'identified',
    customer: someone,
    recognizing: false,
    reason: '',
    candidateCount: 0,
    ...input,
  });

describe('identityGate', () => {
  it.each<[Partial<GateInput>, string, string]>([
    [{ phase: 'group', reason: 'ambiguous' }, 'group', '当前是群聊，客户助手不启用'],
    [{ reason: ' Multi_Match ' }, 'ambiguous', '找到多条相似资料，先不要用'],
    [{ customer: null, candidateCount: 2, phase: 'failed' }, 'ambiguous', '找到多条相似资料，先不要用'],
    [{ phase: 'recognizing' }, 'switching', '正在核对新客户身份'],
    [{ customer: null, recognizing: true }, 'switching', '正在核对新客户身份'],
    [{ customer: { wx_id: '  ' } }, 'unidentified', '正在等待确认唯一客户身份'],
    [{ phase: 'idle' }, 'unidentified', '正在等待确认唯一客户身份'],
    [{ recognizing: true, candidateCount: 2 }, 'none', ''],
  ])('%j is %s', (input, kind, title) => {
    const result = gate(input);
    expect([result.gateKind, result.title, result.blocked]).toEqual([kind, title, kind !== 'none']);
    if (result.blocked) expect(result.finePrint).toBe('确认前不能提问，上一客户的内容也不留在这里。');
  });
});

describe('isErpLinked', () => {
  const base = { brief: null, customerData: null, customerLoading: false, detailFailed: false };
  it.each([
    [
      { brief: { identity: { erp_linked: false } }, customerData: { detail: { customerId: 7 } } },
      false,
    ],
    [{ customerData: { detail: { customerId: 7 } } }, true],
    [{ customerData: { detail: {} } }, false],
    [{ customerData: {} }, false],
    [{ customerData: { detail: {} }, customerLoading: true }, true],
    [{ customerData: { detail: {} }, detailFailed: true }, true],
    [{}, true],
  ])('%j', (input, linked) => {
    expect(isErpLinked({ ...base, ...input })).toBe(linked);
  });
});

it('joins the trimmed context values into the key', () => {
  expect(assistantContextKey({ customerWxId: ' c ', csWxUin: '42', csWxId: '' })).toBe('c::42::');
});

describe('home view rules', () => {
  const note = (id: string, state: string) => readNoteRecord({ id, state })!;
  it.each([
    [[], [], '客户沉淀'],
    [[note('a', 'confirmed'), note('b', 'removed')], [], '客户沉淀 (1)'],
    [[], [note('c', 'candidate')], '客户沉淀 (0+1)'],
  ])('memory button of %#', (effective, candidates, label) => {
    expect(memoryButtonLabel({ effective, candidates, unclassified: [] })).toBe(label);
  });

  const bar = {
    authed: true,
    customerTabShown: true,
    customerOpen: true,
    paneOpen: false,
    gateBlocked: false,
    customerNetworkFailed: false,
    briefLoaded: false,
  };
  it.each([
    [{}, true],
    [{ paneOpen: true }, false],
    [{ gateBlocked: true }, false],
    [{ customerNetworkFailed: true }, false],
    [{ customerNetworkFailed: true, briefLoaded: true }, true],
  ])('ask bar with %j', (change, shown) => {
    expect(askBarShown({ ...bar, ...change })).toBe(shown);
  });

  it('lists only the open customer’s follow-ups', () => {
    const items = ['a', 'b', ' a '].map((customerWxId) => ({ customerWxId })) as FollowTodo[];
    expect(customerFollowups(items, 'a')).toHaveLength(2);
    expect(customerFollowups(items, ' ')).toEqual([]);
  });
});
