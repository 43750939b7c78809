import { describe, expect, it } from 'vitest';
import {
  aiText,
  sid,
  userText,
} from '../testkit';
import { isAwaitingReply, shouldResync } from './awaiting';

const now = 1_700_000_000_000;

describe('isAwaitingReply', () => {
  const marker = (sentAt: number, watermark = 4) => ({
    sessionId: sid,
    sentAt,
    watermark,
    text: 'hi',
  });
  const input = { sessionId: sid, streaming: false, submitting: false, now };
  it.each([
    ['a fresh marker with no answer after it', marker(now - 1000), [userText(4, 'hi')], true],
    ['a marker at the window’s edge', marker(now - 300000), [userText(4, 'hi')], true],
    ['a marker just past the window', marker(now - 300001), [userText(4, 'hi')], false],
    [
      'a marker answered after its watermark',
      marker(now),
      [userText(4, 'hi'), aiText(5, 'ok')],
      false,
    ],
    ['an answer equal to the watermark', marker(now), [userText(4, 'hi'), aiText(4, 'ok')], true],
    ['a marker of another session', { ...marker(now), sessionId: 'S2' }, [aiText(1, 'ok')], false],
    ['a watermark of zero with an answer', marker(now, 0), [aiText(1, 'ok')], true],
    [
      'an answer before a stored question without words',
      marker(now),
      [userText(4, 'hi'), aiText(5, 'ok'), userText(6, ' ')],
      false,
    ],
    [
      'a marker followed only by an answer without words',
      marker(now),
      [userText(4, 'hi'), aiText(5, ' \n')],
      true,
    ],
    [
      'a user text 200 s old followed only by an answer without words',
      null,
      [userText(3, 'hi', { created_at: now - 200000 }), aiText(4, '')],
      true,
    ],
    [
      'an unanswered user text 200 s old',
      null,
      [userText(3, 'hi', { created_at: (now - 200000) / 1000 })],
      true,
    ],
    [
      'an answered user text before one without words',
      null,
      [userText(3, 'hi'), aiText(4, 'ok'), userText(5, '', { created_at: now - 1000 })],
      false,
    ],
    [
      'an unanswered user text 400 s old',
      null,
      [userText(3, 'hi', { created_at: now - 400000 })],
      false,
    ],
  ])('%s', (_name, given, messages, expected) => {
    expect(isAwaitingReply({ ...input, marker: given, messages })).toBe(expected);
  });

  // The chat shows every stored text not the operator's as the agent's, whatever its role says.
  it.each([undefined, null, 1, 'model', 'constructor'])(
    'takes a text of the role %s after the question for its reply',
    (role) => {
      const reply = { seq: 5, message_type: 'text', content: 'ok', role };
      const asked = userText(4, 'hi', { created_at: now - 200000 });
      for (const given of [marker(now), null])
        expect(isAwaitingReply({ ...input, marker: given, messages: [asked, reply] })).toBe(false);
    },
  );

  // The page's word to the agent on the operator's behalf is a question whatever role it is
  // stored under, and no reply: the chat does not show it.
  it.each(['user', 'system', 'assistant', undefined])(
    'takes a relay of the role %s for a question',
    (role) => {
      const relay = {
        seq: 6,
        role,
        message_type: 'text',
        content: { text: 'hi', source: 'system_relay' },
      };
      const awaits = (messages: unknown[]) =>
        isAwaitingReply({ ...input, marker: marker(now), messages });
      expect(awaits([relay])).toBe(true);
      expect(awaits([aiText(5, 'earlier'), relay])).toBe(true);
      expect(awaits([relay, aiText(7, 'ok')])).toBe(false);
    },
  );

  it('never awaits while streaming, submitting or after the order was submitted', () => {
    const base = { ...input, marker: marker(now), messages: [] };
    expect(isAwaitingReply({ ...base, streaming: true })).toBe(false);
    expect(isAwaitingReply({ ...base, submitting: true })).toBe(false);
    expect(isAwaitingReply({ ...base, draftStatus: 'submitted' })).toBe(false);
    expect(isAwaitingReply({ ...base, sessionStatus: 'closed' })).toBe(false);
  });
});

describe('shouldResync', () => {
  const idle = {
    now: 100000,
    lastAt: 100000 - 3500,
    inFlight: false,
    streaming: false,
    verifying: false,
    readonly: false,
    cardVisible: false,
    setupBusy: false,
  };
  it.each([
    ['visibility', 500, true],
    ['visibility', 499, false],
    ['messages', 3500, true],
    ['messages', 3499, false],
    ['beat', 15000, true],
    ['beat', 14999, false],
  ] as const)('after %s waits %i ms: %s', (reason, gap, expected) => {
    expect(shouldResync({ ...idle, reason, lastAt: idle.now - gap })).toBe(expected);
  });

  it.each(['inFlight', 'streaming', 'verifying', 'readonly', 'cardVisible', 'setupBusy'])(
    'holds back while %s',
    (flag) => {
      expect(shouldResync({ ...idle, reason: 'visibility', lastAt: 0, [flag]: true })).toBe(false);
    },
  );
});
