// A stored order record is read back only in the forms the page writes: anything else (an older
// page's form, a damaged text) gives no record or leaves out what the chat could not draw.
import { afterEach, describe, expect, it } from 'vitest';
import { createOrderChanges, createOrderRecords } from './orderRecords';

const key = { serviceWxId: 'svc', sessionId: 's1' };
const storedKey = 'dorl.purchase.order.svc_s1';

afterEach(() => sessionStorage.clear());

const readStored = (value: unknown) => {
  sessionStorage.setItem(storedKey, typeof value === 'string' ? value : JSON.stringify(value));
  return createOrderRecords(sessionStorage, createOrderChanges()).read(key);
};

const answered = (results: unknown) => ({
  state: 'answered',
  sentAt: 5,
  notice: null,
  results,
  closes: 'made',
});

describe('a stored order record', () => {
  it.each([
    ['not JSON', '{"state":'],
    ['no object', '["out"]'],
    ['an unknown state', { state: 'sending', sentAt: 5 }],
  ])('in %s is no record', (_name, value) => {
    expect(readStored(value)).toBeNull();
  });

  it('keeps the results the chat can draw and leaves out the rest', () => {
    const good = [
      { key: 'a', role: 'tool', content: { kind: 'orderSuccess', inputs: { orderNo: 'D1' } } },
      { key: 'b', role: 'ai', content: { kind: 'text', text: '请线下付款' } },
      {
        key: 'c',
        role: 'tool',
        content: {
          kind: 'toolResult',
          toolName: 'submit_prepay_recharge',
          success: true,
          summary: '已充值',
        },
      },
    ];
    const bad = [
      { key: 'd', role: 'tool', content: { kind: 'orderSuccess' } },
      { key: 'e', role: 'ai', content: { kind: 'text' } },
      { key: 'f', role: 'tool', content: { kind: 'toolResult', toolName: 'x' } },
      { key: 'g', role: 'ai', content: { kind: 'process' } },
      { key: 'h', role: 'robot', content: { kind: 'text', text: '?' } },
    ];
    expect(readStored(answered([...bad, ...good]))).toMatchObject({
      state: 'answered',
      closes: 'made',
      results: good,
    });
  });

  it.each([
    ['none', undefined, null],
    ['no object', 'mark', null],
    [
      'the order copied',
      { copied: { orderNo: 'D0', targetOrderType: 700 }, shipText: '杭州' },
      { copied: { orderNo: 'D0', targetOrderType: 700 }, shipText: '杭州' },
    ],
    ['no order copied', { copied: null, shipText: '' }, { copied: null, shipText: '' }],
    [
      'a copied order and a ship text of another form',
      { copied: { orderNo: 7, targetOrderType: 700 }, shipText: 3 },
      { copied: null, shipText: '' },
    ],
  ])('of an order out owes its follow-up %s', (_name, followUp, owed) => {
    expect(readStored({ state: 'out', sentAt: 5, followUp })).toEqual({
      state: 'out',
      sentAt: 5,
      followUp: owed,
      failure: '',
    });
  });
});
