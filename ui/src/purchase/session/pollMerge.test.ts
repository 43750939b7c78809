import { expect, it } from 'vitest';
import { messageText } from './chatState';
import { freshHistory, mergeStored } from './pollMerge';
import { aiText, userText } from '../testkit';

it('adds a stored message of the session once however often the answers repeat it', () => {
  const history = freshHistory();
  const rows = [userText(1, '问一'), aiText(2, '答一'), aiText(2, '答一')];
  const first = mergeStored([], rows, history, 'S1');
  const again = mergeStored(first, [aiText(2, '答一'), userText(3, '问二')], history, 'S1');
  expect(again.map(messageText)).toEqual(['问一', '答一', '问二']);
  expect(again.map((message) => message.stored?.seqs)).toEqual([[1], [2], [3]]);
  expect(mergeStored(again, [aiText(2, '答一')], history, 'S1')).toBe(again);

  // The same seq in the next session is another message.
  const next = mergeStored(again, [userText(1, '新问')], freshHistory(), 'S2');
  expect(next.map(messageText)).toEqual(['问一', '答一', '问二', '新问']);
});
