import { describe, expect, it } from 'vitest';
import { isStaleSessionEvent, sessionReducer, type SessionEvent } from './sessionReducer';
import { freshRecord, initialSessionState, type SessionState } from './sessionState';

const customer = { wx_id: 'wx_a', remark_name: '阿明' };
const at = (seq: number | null, handled: number | null = null): SessionState => ({
  ...initialSessionState,
  seq,
  handledTerminalSeq: handled,
});

describe('stale test', () => {
  it.each([
    ['recognition.started', at(5), 5, true],
    ['recognition.started', at(5), 6, false],
    ['recognition.started', at(null), 1, false],
    ['recognition.succeeded', at(5), 5, false],
    ['recognition.succeeded', at(5, 5), 5, true],
    ['recognition.failed', at(5), 4, true],
    ['recognition.failed', at(7, 5), 6, true],
    ['session.identified', at(5), 5, false],
    ['session.identified', at(5), 4, true],
    ['recognition.started', at(5), Number.NaN, false],
    ['recognition.started', at(5), '3', false],
    ['recognition.started', at(5), null, false],
  ])('%s against %j with seq %s: %s', (type, state, seq, stale) => {
    expect(isStaleSessionEvent(state, type, seq)).toBe(stale);
  });

  it('takes a terminal result of the newest run once', () => {
    const started = { type: 'recognition.started', seq: 5, title: 'A' } as const;
    let state = sessionReducer(initialSessionState, started, 0);
    expect(sessionReducer(state, { ...started, title: 'B' }, 0)).toBe(state);
    state = sessionReducer(state, { type: 'recognition.succeeded', seq: 5, title: 'A' }, 0);
    expect([state.seq, state.handledTerminalSeq, state.phase]).toEqual([5, 5, 'recognizing']);
    expect(sessionReducer(state, { type: 'recognition.succeeded', seq: 5, title: 'B' }, 0)).toBe(
      state,
    );
  });
});

describe('reducer', () => {
  const bound: SessionState = {
    ...initialSessionState,
    phase: 'identified',
    displayName: '阿明',
    customer,
    seq: 3,
    handledTerminalSeq: 3,
    sessionTitle: '阿明',
    bindingSource: 'auto',
    matchType: 'wxid',
    candidateCount: 2,
    boundAt: 100,
    chatWxId: 'wx_a',
  };
  const pinned: SessionState = { ...bound, pinned: true, bindingSource: 'manual' };
  const recognizing = (seq: number, title: string, extra: Partial<SessionState> = {}) => ({
    ...freshRecord(seq, title),
    phase: 'recognizing' as const,
    ...extra,
  });

  it.each<[string, SessionState, SessionEvent, SessionState]>([
    [
      'started, nothing bound',
      at(1),
      { type: 'recognition.started', seq: 2, title: ' 阿明 ' },
      recognizing(2, '阿明'),
    ],
    [
      'started without a title keeps the old title',
      { ...at(1), sessionTitle: '旧' },
      { type: 'recognition.started', seq: 2 },
      recognizing(2, '旧'),
    ],
    [
      'started, nothing bound, the same chat still names whom it named',
      { ...at(1), sessionTitle: '阿明', chatWxId: 'wx_a' },
      { type: 'recognition.started', seq: 2, title: '阿明' },
      recognizing(2, '阿明', { chatWxId: 'wx_a' }),
    ],
    [
      'started while bound only advances',
      bound,
      { type: 'recognition.started', seq: 4, title: '别人' },
      { ...bound, seq: 4 },
    ],
    [
      'started, pinned, same chat after folding',
      pinned,
      { type: 'recognition.started', seq: 4, title: '\u200b阿明 ' },
      { ...pinned, seq: 4 },
    ],
    [
      'started, pinned, another chat releases the pin',
      pinned,
      { type: 'recognition.started', seq: 4, title: '别人' },
      recognizing(4, '别人'),
    ],
    [
      'succeeded, pinned, same chat',
      { ...pinned, sessionTitle: 'Ming' },
      { type: 'recognition.succeeded', seq: 4, title: 'MING', wxid: 'other' },
      { ...pinned, sessionTitle: 'Ming', seq: 4, handledTerminalSeq: 4, chatWxId: 'other' },
    ],
    [
      'succeeded, group',
      bound,
      { type: 'recognition.succeeded', seq: 4, title: '群', isGroup: true },
      { ...freshRecord(4, '群'), phase: 'group', handledTerminalSeq: 4 },
    ],
    [
      'succeeded, same wxid under another title keeps the customer',
      bound,
      { type: 'recognition.succeeded', seq: 4, title: '改名了', wxid: 'wx_a' },
      { ...bound, seq: 4, handledTerminalSeq: 4, chatWxId: 'wx_a' },
    ],
    [
      'succeeded, another wxid under the same title resolves again',
      bound,
      { type: 'recognition.succeeded', seq: 4, title: '阿明', wxid: 'wx_b' },
      recognizing(4, '阿明', { displayName: '阿明', handledTerminalSeq: 4, chatWxId: 'wx_b' }),
    ],
    [
      'succeeded, ambiguous lookup under the same title resolves again',
      { ...bound, customer: { remark_name: 'x' } },
      { type: 'recognition.succeeded', seq: 4, title: '阿明', lookup: 'ambiguous' },
      recognizing(4, '阿明', { displayName: '阿明', handledTerminalSeq: 4 }),
    ],
    [
      'succeeded, bound from a wxid-only run, a titled run resolves again',
      { ...bound, sessionTitle: '' },
      { type: 'recognition.succeeded', seq: 4, title: '阿明', wxid: 'wx_a' },
      recognizing(4, '阿明', { displayName: '阿明', handledTerminalSeq: 4, chatWxId: 'wx_a' }),
    ],
    [
      'succeeded, wxid only',
      at(1),
      { type: 'recognition.succeeded', seq: 2, wxid: 'wx_a' },
      recognizing(2, '', { handledTerminalSeq: 2, chatWxId: 'wx_a' }),
    ],
    [
      'succeeded, neither title nor wxid',
      at(1),
      { type: 'recognition.succeeded', seq: 2, title: ' ' },
      { ...freshRecord(2, ''), phase: 'failed', reason: 'EMPTY_TITLE', handledTerminalSeq: 2 },
    ],
    [
      'failed, pinned, same chat',
      pinned,
      { type: 'recognition.failed', seq: 4, title: '阿明', errorCode: 'E' },
      { ...pinned, seq: 4, handledTerminalSeq: 4 },
    ],
    [
      'failed, pinned, another chat',
      pinned,
      { type: 'recognition.failed', seq: 4, title: '别人', errorCode: 'E' },
      { ...freshRecord(4, '别人'), phase: 'failed', reason: 'E', handledTerminalSeq: 4 },
    ],
    [
      'failed, reason before errorCode',
      bound,
      { type: 'recognition.failed', seq: 4, title: '别人', errorCode: 'E', reason: 'poll' },
      { ...freshRecord(4, '阿明'), phase: 'failed', reason: 'poll', handledTerminalSeq: 4 },
    ],
    [
      'begin clears the handled seq',
      bound,
      { type: 'session.begin' },
      recognizing(3, '阿明', { chatWxId: 'wx_a' }),
    ],
    [
      'session.failed keeps the handled seq',
      bound,
      { type: 'session.failed', reason: 'NO_RECORD' },
      {
        ...freshRecord(3, '阿明'),
        phase: 'failed',
        reason: 'NO_RECORD',
        handledTerminalSeq: 3,
        chatWxId: 'wx_a',
      },
    ],
    [
      'identified while pinned changes nothing',
      pinned,
      { type: 'session.identified', seq: 3, customer: { wx_id: 'b' }, name: 'B' },
      pinned,
    ],
    [
      'identified',
      recognizing(3, '阿明', { handledTerminalSeq: 3 }),
      { type: 'session.identified', seq: 3, customer, name: '', candidateCount: '2' },
      {
        ...recognizing(3, '阿明', { handledTerminalSeq: 3 }),
        phase: 'identified',
        customer,
        bindingSource: 'auto',
        boundAt: 1000,
      },
    ],
    [
      'pin keeps match type and count',
      bound,
      { type: 'customer.pin', customer: { wx_id: 'b' }, name: 'B' },
      {
        ...bound,
        displayName: 'B',
        customer: { wx_id: 'b' },
        pinned: true,
        bindingSource: 'manual',
        boundAt: 1000,
      },
    ],
  ])('%s', (_name, state, event, next) => {
    expect(sessionReducer(state, event, 1000)).toEqual(next);
  });
});
