import { describe, expect, it } from 'vitest';
import { timeOfText } from './readers';
import { noteTimeText } from '../assistant/notes/noteRecord';
import { candidateTimeText, expiryOf } from '../cards/candidate/candidateList';
import { initialCandidateState } from '../cards/candidate/candidateState';
import { readPregenDraft } from '../cards/pregen/pregenDraft';
import { splitPregenDrafts } from '../cards/pregen/pregenRules';
import { isAwaitingReply } from '../purchase/session/awaiting';

const local = (...fields: [number, number, number, number?, number?, number?, number?]) => {
  const [year, month, day, hour = 0, minute = 0, second = 0, ms = 0] = fields;
  return new Date(year, month - 1, day, hour, minute, second, ms).getTime();
};

describe('time texts', () => {
  it.each<[string, number]>([
    ['2026-12-12', local(2026, 12, 12)],
    ['2026-12-12T10:00:00Z', Date.UTC(2026, 11, 12, 10)],
    ['2026-12-12T10:00:00.123456Z', Date.UTC(2026, 11, 12, 10, 0, 0, 123)],
    ['2026-12-12T10:00:00+08:00', Date.UTC(2026, 11, 12, 2)],
    ['2026-12-12T10:00-0130', Date.UTC(2026, 11, 12, 11, 30)],
    [' 2026-12-12T10:00:00Z ', Date.UTC(2026, 11, 12, 10)],
    ['2026-12-12T10:00:05', local(2026, 12, 12, 10, 0, 5)],
    ['2026-12-13 08:00', local(2026, 12, 13, 8)],
    ['2026/12/12', local(2026, 12, 12)],
    ['2026/1/5 09:30:00', local(2026, 1, 5, 9, 30)],
    ['2024-02-29', local(2024, 2, 29)],
    // Lower-case letters, an hours-only offset (a database's text form), a date not zero-padded,
    // which date parsers read on the local clock.
    ['2026-12-12t10:00:00z', Date.UTC(2026, 11, 12, 10)],
    ['2026-12-12 10:00:00.123456+08', Date.UTC(2026, 11, 12, 2, 0, 0, 123)],
    ['2026-12-12T10:00:00-05', Date.UTC(2026, 11, 12, 15)],
    ['2026-1-5', local(2026, 1, 5)],
    // The forms backends write order times in: a one-digit hour, dots between the date's parts,
    // a blank before the zone.
    ['2024-06-01 9:05:00', local(2024, 6, 1, 9, 5)],
    ['2024-06-01 09:05:00 +0800', Date.UTC(2024, 5, 1, 1, 5)],
    ['2024-06-01 09:05:00 +08:00', Date.UTC(2024, 5, 1, 1, 5)],
    ['2024-06-01 09:05 Z', Date.UTC(2024, 5, 1, 9, 5)],
    ['2024.06.01 09:05', local(2024, 6, 1, 9, 5)],
    ['2024.6.1 9:05:07.25', local(2024, 6, 1, 9, 5, 7, 250)],
    ['2024/6/1T9:05+0800', Date.UTC(2024, 5, 1, 1, 5)],
    ['2024.06.01', local(2024, 6, 1)],
  ])('%s is read', (text, time) => {
    expect(timeOfText(text)).toBe(time);
  });

  // An engine's own date parser guesses at these ("0" is 2000, "abc 1" 2001, February 30th is
  // March 2nd); a backend never means them.
  it.each([
    '0',
    '1',
    'abc 1',
    '1700000000000',
    '',
    '2026-02-30',
    '2025-02-29T10:00:00Z',
    '2026-13-01',
    '2026-12-12T24:00',
    '2026-12-12T10:60Z',
    '2026-12-12T10:00:00+25:00',
    '2026-12-12T10:00:00+8',
    '2026-12-12T10:00:00+08:0',
    '2026-12-12T',
    '2026-12/12',
    'Dec 12 2026',
    '+275760-09-13T00:00:00Z',
    'N/A 12',
    '2024-02-30',
    '2024.02.30 09:05',
    '2024.06-01 09:05',
    '2024-06-01 9:5',
    '2024-06-01 109:05',
    '2024-06-01  09:05',
    '2024-06-01 09:05 +8',
    '2024-06-01 09:05:00 0800',
    '2024-06-01 09:05:00 CST',
    '2024-06-01 09:05.5',
    '2024.06.01.09:05',
  ])('%j is no time', (text) => {
    expect(timeOfText(text)).toBeNull();
  });

  it('reads only texts', () => {
    expect([1_800_000_000_000, null, new Date(), ['2026-12-12']].map(timeOfText)).toEqual([
      null,
      null,
      null,
      null,
    ]);
  });
});

describe('a time text that is no time reads as absent where it is used', () => {
  const now = Date.UTC(2026, 11, 12, 10);

  it('a pre-generated draft neither expires nor sorts by it', () => {
    const draft = (id: string, fields: object) =>
      readPregenDraft({ registry_id: id, session_id: 's', status: 'generated', ...fields })!;
    const split = splitPregenDrafts(
      [
        draft('dated', { created_at: '2026-12-12T09:00:00Z' }),
        draft('zero', { expires_at: '0', created_at: 'abc 1' }),
        draft('gone', { expires_at: '2026-12-12T09:59:59Z' }),
      ],
      now,
    );
    expect(split.ready.map((d) => [d.registryId, d.createdAt, d.expiresAt])).toEqual([
      ['dated', Date.UTC(2026, 11, 12, 9), null],
      ['zero', null, null],
    ]);
    expect(split.expired.map((d) => d.registryId)).toEqual(['gone']);
  });

  it('a repurchase candidate card stays open and shows no time', () => {
    expect(initialCandidateState(expiryOf('0'), now).status).toBe('pending');
    expect(initialCandidateState(expiryOf('2026-12-12T09:00:00Z'), now).status).toBe('expired');
    expect(['1', 'abc 1', '2026-02-30'].map((text) => candidateTimeText(text, now))).toEqual([
      '',
      '',
      '',
    ]);
  });

  it('a note time is shown as written', () => {
    expect(noteTimeText('2026-02-30T10:00:00Z')).toBe('2026-02-30T10:00:00Z');
  });

  it('a purchase message falls through to its next time member', () => {
    const userTurn = (times: object) => ({
      seq: 3,
      role: 'user',
      message_type: 'text',
      content: 'hi',
      ...times,
    });
    const awaiting = (times: object) =>
      isAwaitingReply({
        sessionId: 'S1',
        streaming: false,
        submitting: false,
        marker: null,
        messages: [userTurn(times)],
        now,
      });
    expect(awaiting({ created_at: 'abc 1', sent_at: now - 1000 })).toBe(true);
    expect(awaiting({ created_at: '1' })).toBe(false);
  });
});
