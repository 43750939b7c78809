// What the operator made of a session is kept with it: a chat of the session made anew takes it up
// in its place, only in the forms the page writes, and it ends with the session.
import { afterEach, describe, expect, it } from 'vitest';
import { initialChatState, textMessage, type ChatState, type PurchaseMessage } from './chatState';
import { createOwnRecords } from './ownRecords';
import { removeSessionRecords } from './records';

const key = { serviceWxId: 'svc', sessionId: 's1' };
const storedKey = 'dorl.purchase.own.svc_s1';

afterEach(() => sessionStorage.clear());

const replayed = (seq: number, text: string): PurchaseMessage => ({
  ...textMessage(`replay-text-${seq}`, seq % 2 ? 'user' : 'ai', text),
  stored: { sessionId: 's1', seqs: [seq] },
});
const refused = (key: string, role: 'user' | 'ai', text: string): PurchaseMessage => ({
  ...textMessage(key, role, text),
  unstored: true,
});

const history = [
  replayed(1, '要两瓶'),
  replayed(2, '好的'),
  replayed(3, '再加一支'),
  replayed(4, '好'),
];
const edits = { remark: { source: '换色号', value: '换成 02 号色' } };
const source = { sid: 's1', orderNo: 'D0', targetOrderType: 700 };

// The chat the operator left: a turn refused after the second stored message, the card edited and
// a replenishment copied.
const left: ChatState = {
  ...initialChatState(),
  sessionId: 's1',
  sessionStatus: 'active',
  messages: [
    history[0],
    history[1],
    refused('user-9', 'user', '再来两瓶'),
    refused('asst-9', 'ai', '请求失败（500）'),
    history[2],
    history[3],
  ],
  cardEdits: { sid: 's1', edits },
  replenishSource: source,
};

// A chat made anew restores the session's stored messages.
const madeAnew = (): ChatState => ({ ...initialChatState(), sessionId: 's1', messages: history });

// A turn refused after one whose stored messages had not come, a turn after it: made anew, the
// chat reads all three turns stored but the refused one.
const live = (message: PurchaseMessage): PurchaseMessage => ({ ...message, stored: undefined });
const leftBeforeStored: ChatState = {
  ...left,
  messages: [
    history[0],
    history[1],
    live(history[2]),
    live(history[3]),
    refused('user-9', 'user', '再来两瓶'),
    refused('asst-9', 'ai', '请求失败（500）'),
    live(replayed(5, '还要一支')),
    live(replayed(6, '好的')),
  ],
};
const storedAfter = [...history, replayed(5, '还要一支'), replayed(6, '好的')];

describe('what the operator made of a session', () => {
  it('comes back in its place in a chat made anew', () => {
    createOwnRecords(sessionStorage).keep(left, key);
    const taken = createOwnRecords(sessionStorage).takeUp(madeAnew(), key);
    expect(taken.messages).toEqual(left.messages);
    expect(taken).toMatchObject({ cardEdits: left.cardEdits, replenishSource: source });
  });

  it('comes back after the turns before it whose stored messages had not come', () => {
    createOwnRecords(sessionStorage).keep(leftBeforeStored, key);
    const taken = createOwnRecords(sessionStorage).takeUp(
      { ...madeAnew(), messages: storedAfter },
      key,
    );
    expect(taken.messages).toEqual([
      ...history,
      refused('user-9', 'user', '再来两瓶'),
      refused('asst-9', 'ai', '请求失败（500）'),
      ...storedAfter.slice(history.length),
    ]);
  });

  it.each([
    ['not JSON', '{"edits":'],
    ['no object', '[1]'],
    [
      'members of other forms',
      JSON.stringify({
        edits: { remark: { source: 1, value: '换' }, settlementYuan: { source: 38, value: '20' } },
        replenish: { orderNo: 5, targetOrderType: 700 },
        refused: [{ key: 'k', role: 'system', text: '?' }, { key: 'k2', role: 'user' }, 'x'],
      }),
    ],
    ['an amount below nothing', '{"edits":{"settlementYuan":{"source":38,"value":-5}}}'],
    ['an amount past all', '{"edits":{"settlementYuan":{"source":38,"value":1e999}}}'],
  ])('in %s brings nothing back', (_name, text) => {
    sessionStorage.setItem(storedKey, text);
    const taken = createOwnRecords(sessionStorage).takeUp(madeAnew(), key);
    expect(taken.messages).toEqual(history);
    expect(taken.replenishSource).toBeNull();
    expect(taken.cardEdits).toBeNull();
  });

  type Records = ReturnType<typeof createOwnRecords>;
  it.each([
    [
      'the session turns read-only',
      (records: Records) => records.keep({ ...left, sessionStatus: 'submitted' }, key),
    ],
    [
      "the session's records are removed",
      () =>
        removeSessionRecords(sessionStorage, { serviceWxId: 'svc', customerWxId: 'cust' }, 's1'),
    ],
    ['the operator made nothing of it any more', (records: Records) => records.keep(madeAnew(), key)],
  ])('ends when %s', (_name, end) => {
    const records = createOwnRecords(sessionStorage);
    records.keep(left, key);
    expect(sessionStorage.getItem(storedKey)).not.toBeNull();
    end(records);
    expect(sessionStorage.getItem(storedKey)).toBeNull();
  });
});
