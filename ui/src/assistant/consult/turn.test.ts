import { describe, expect, it } from 'vitest';
import { applyTurnEvent, newTurn, stopTurn, type Turn } from './turn';

const turn = (): Turn => ({ ...newTurn('t1', ' 最近怎样 '), conversationId: 'c0' });

describe('applyTurnEvent', () => {
  it.each([
    [{ type: 'status', status: 'generating' }, { statusText: '正在生成回答', conversationId: 'c0' }],
    [
      { type: 'status', status: 'thinking', conversation_id: 'c1' },
      { statusText: 'thinking', conversationId: 'c1' },
    ],
    [{ type: ' status ', text: ' 查订单 ', status: 'preparing' }, { statusText: '查订单' }],
    [{ type: 'status' }, { statusText: '正在查证当前客户资料…' }],
    [{ type: 'status', status: 'constructor' }, { statusText: 'constructor' }],
    [{ type: 'done', conversation_id: 'c2' }, { done: true, statusText: '', conversationId: 'c2' }],
    [{ type: 'error', detail: { message: '超时' }, message: 'm' }, { done: true, error: '超时' }],
    [{ type: 'error', code: 'quota' }, { error: 'quota' }],
    [{ type: 'error' }, { error: '咨询生成失败', statusText: '' }],
  ])('%j', (event, expected) => {
    expect(applyTurnEvent(turn(), event)).toMatchObject(expected);
  });

  it('files evidence under its list, an unconfirmed fact among the open points', () => {
    const events = [
      { type: 'fact', text: '上月下单 2 次' },
      { type: 'fact', text: '退款', unavailable: 'refund_time_null' },
      { type: 'inference', kind: '推测', text: '偏好周末' },
      { type: 'unverified', text: '地址' },
      { type: 'suggestion', text: '回访' },
    ];
    const result = events.reduce(applyTurnEvent, turn());
    expect(result.facts.map((item) => item.text)).toEqual(['上月下单 2 次']);
    const open = result.unverified.map((item) => [item.kind, item.text, item.unavailableReason]);
    expect(open).toEqual([
      ['待核实', '退款', '缺少退款时间'],
      ['待核实', '地址', ''],
    ]);
    expect(result.inferences[0].kind).toBe('推测');
    expect(result.suggestions[0].kind).toBe('建议');
  });

  it.each([
    [{ type: 'note_candidate', candidate: { id: 'n1', text: '爱喝茶' } }, 'n1'],
    [{ type: 'note_candidate', note: { text: '爱喝茶' } }, 'note_爱喝茶'],
    [{ type: 'note_candidate', id: 'n2', text: '爱喝茶' }, 'n2'],
  ])('reads a note candidate from %j', (event, id) => {
    expect(applyTurnEvent(turn(), event).noteCandidate?.id).toBe(id);
  });

  it.each([
    { type: 'note_candidate' },
    { type: 'note_candidate', candidate: {} },
    { type: 'note_candidate', candidate: { state: 'candidate', source: 'ai' } },
    { type: 'note_candidate', candidate: null, note: { id: ' ', text: ' ' } },
    { type: 'note_candidate', candidate: '' },
    { type: 'note_candidate', candidate: { id: 'n2', text: ' ', state: 'candidate' } },
  ])('keeps the candidate of an answer, finished or not, over the unusable %j', (event) => {
    const proposed = applyTurnEvent(turn(), { type: 'note_candidate', id: 'n1', text: '爱喝茶' });
    const finished = applyTurnEvent(proposed, { type: 'done' });
    expect(applyTurnEvent(proposed, event)).toBe(proposed);
    expect(applyTurnEvent(finished, event)).toBe(finished);
  });

  it('leaves the turn alone for what is no event, and starts one when there is no turn', () => {
    const before = turn();
    expect(applyTurnEvent(before, { type: 'mystery' })).toBe(before);
    expect(applyTurnEvent(before, 'done')).toBe(before);
    expect(applyTurnEvent(null, { type: 'done' })).toMatchObject({ question: '', done: true });
  });

  it('stops a turn keeping what it received', () => {
    const received = applyTurnEvent(turn(), { type: 'fact', text: 'a' });
    expect(stopTurn(received)).toMatchObject({
      done: true,
      stopped: true,
      statusText: '已停止',
      facts: [{ text: 'a' }],
    });
    expect(newTurn('', 'q', () => 5).id).toBe('turn_5');
  });
});
