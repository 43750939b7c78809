import { describe, expect, it } from 'vitest';
import { sourceStatusLabel } from '../assistant/coverage/coverageView';
import { stepKindLabel } from '../cards/confirmation/confirmCardModel';
import { codeLabel } from '../cards/confirmation/confirmPayload';
import { orderTypeLabels } from '../cards/confirmation/texts';
import { toolLabel } from '../cards/timeline/texts';
import { applyTurnEvent, newTurn } from '../assistant/consult/turn';
import { noteStateLabel, readNoteRecord } from '../assistant/notes/noteRecord';
import { firstGiven, firstOf, idOf, labelFor } from './readers';

// Backend words that name built-in members of an object are unknown words, never code.
describe('label tables read by an outside word', () => {
  it.each([
    ['coverage status', () => sourceStatusLabel('constructor'), 'constructor'],
    ['confirmation step kind', () => stepKindLabel('toString'), 'toString'],
    ['timeline tool', () => toolLabel('constructor'), 'constructor'],
    ['order type', () => codeLabel('valueOf', orderTypeLabels), 'valueOf'],
    [
      'assistant stream status',
      () => applyTurnEvent(newTurn('t', '问'), { type: 'status', status: 'constructor' }).statusText,
      'constructor',
    ],
    ['note state', () => noteStateLabel('toString'), '状态信息不完整，需复核'],
    [
      'note state word',
      () => readNoteRecord({ id: 'n', text: 'x', state: 'valueOf' })?.state,
      'unclassified',
    ],
    ['any table', () => labelFor({ a: 'A' }, '__proto__') ?? 'none', 'none'],
  ])('%s', (_name, read, expected) => {
    expect(read()).toBe(expected);
  });

  it('reads only own members of a record', () => {
    const inherited = Object.create({ wxId: 'from the prototype' }) as Record<string, unknown>;
    expect([firstOf(inherited, ['wxId'], idOf), firstGiven({}, ['constructor'])]).toEqual([
      '',
      undefined,
    ]);
  });
});
