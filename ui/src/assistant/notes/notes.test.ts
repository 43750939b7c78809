import { describe, expect, it } from 'vitest';
import { noteActionPath } from '../api/assistantApi';
import { applyNoteChange } from './noteChange';
import {
  groupNotes,
  noteStateLabel,
  noteTimeText,
  readNoteRecord,
  type NotesState,
} from './noteRecord';

describe('readNoteRecord', () => {
  it.each([
    ['ACTIVE', 'confirmed'],
    ['Expired', 'invalidated'],
    ['deleted', 'removed'],
    ['dropped', 'rejected'],
    ['pending', 'candidate'],
    ['paused', 'unclassified'],
    ['constructor', 'unclassified'],
    [undefined, 'unclassified'],
  ])('state %s reads as %s', (state, expected) => {
    expect(readNoteRecord({ id: 'n', state })?.state).toBe(expected);
  });

  it.each([
    ['123456789', '本人'],
    ['1234', '1234'],
    ['小王', '小王'],
  ])('confirmer %s shows as %s', (confirmer, shown) => {
    expect(readNoteRecord({ id: 'n', operator_name: confirmer })?.confirmedBy).toBe(shown);
  });

  it.each([
    ['2024-05-01T16:30:00Z', '2024-05-02 00:30'],
    ['2024-05-01 16:30', '2024-05-01 16:30'],
    ['2024-05-01T16:30:00+08:00', '2024-05-01 16:30'],
    ['2024-05-01T16:30:00-0100', '2024-05-02 01:30'],
    ['2024-13-45T99:30:00Z', '2024-13-45T99:30:00Z'],
    ['+275760-09-13T00:00:00Z', '+275760-09-13T00:00:00Z'],
  ])('time %s shows as %s', (time, shown) => {
    expect(noteTimeText(time)).toBe(shown);
  });

  it('names a note by its text when it has no id, and drops one with neither', () => {
    const note = readNoteRecord({ content: '客户偏好周末送货上门，不要电话联系', source: 'AI' });
    expect(note).toMatchObject({ id: 'note_客户偏好周末送货上门，不要电话联', source: 'AI 咨询归纳' });
    expect(readNoteRecord({ source: 'manual' })).toBeNull();
    expect(readNoteRecord({ id: 'x' })?.source).toBe('内部咨询');
  });

  it('names a note by whole characters, so a note whose 16th is an emoji can be acted on', () => {
    const note = readNoteRecord({ text: '每周五下午三点后方便收货的客户🍵，不要电话催' });
    expect(note?.id).toBe('note_每周五下午三点后方便收货的客户🍵');
    expect(noteActionPath(note?.id ?? '', 'confirm')).toBe(
      `/notes/${encodeURIComponent('note_每周五下午三点后方便收货的客户🍵')}/confirm`,
    );
  });

  it.each([
    ['a number', { id: 5, text: '爱喝茶' }, '5'],
    ['a number under its other name', { note_id: 1002, content: '爱喝茶' }, '1002'],
    ['a blank text before a number', { id: ' ', note_id: 7, text: '爱喝茶' }, '7'],
    ['a flag', { id: true, text: '爱喝茶' }, 'note_爱喝茶'],
    ['a record', { id: { value: 5 }, text: '爱喝茶' }, 'note_爱喝茶'],
  ])('takes an id that is %s as the backend wrote it', (_, record, id) => {
    expect(readNoteRecord(record)?.id).toBe(id);
  });

  it.each([
    ['removed', '已失效（移除）'],
    ['corrected', '已纠正'],
    ['paused', '状态信息不完整，需复核'],
  ])('labels the state %s as %s', (state, label) => {
    expect(noteStateLabel(state)).toBe(label);
  });

  it('sorts the three lists by each record’s own state', () => {
    const grouped = groupNotes({
      confirmed: [{ id: 'a', state: 'confirmed' }, { id: 'b', state: 'candidate' }],
      candidates: [{ id: 'c', state: 'pending' }],
      archived: [{ id: 'd', state: 'removed' }, { id: 'e' }, 'junk'],
    });
    const ids = (list: { id: string }[]) => list.map((note) => note.id);
    expect([ids(grouped.effective), ids(grouped.candidates), ids(grouped.unclassified)]).toEqual([
      ['a', 'd'],
      ['b', 'c'],
      ['e'],
    ]);
  });

  it('takes a note the lists repeat once, as first listed, so it neither counts nor shows twice', () => {
    const kept = { id: 'a', text: '老客户', state: 'confirmed' };
    const grouped = groupNotes({
      confirmed: [kept, kept],
      candidates: [{ ...kept, state: 'candidate' }, { id: 'b', text: '喜欢红色', state: 'pending' }],
    });
    const ids = (list: { id: string }[]) => list.map((note) => note.id);
    expect([ids(grouped.effective), ids(grouped.candidates)]).toEqual([['a'], ['b']]);
  });

  it('keeps each note without an id whose words only begin alike, and a repeat of one once', () => {
    const prefix = '客户喜欢红色的包装盒子，不要蓝色';
    const red = { text: `${prefix}的`, state: 'confirmed' };
    const green = { text: `${prefix}或绿色的`, state: 'confirmed' };
    const grouped = groupNotes({ confirmed: [red, green, red] });
    expect(grouped.effective.map((note) => note.text)).toEqual([red.text, green.text]);
  });
});

describe('applyNoteChange', () => {
  const start = (): NotesState =>
    groupNotes({
      confirmed: [{ id: 'kept', text: '老客户', state: 'confirmed' }],
      candidates: [{ id: 'cand', text: '喜欢红色', state: 'candidate', occurred_at: '2024-05-01' }],
      archived: [{ id: 'gone', text: '旧地址', state: 'removed' }],
    });
  const by = { confirmedBy: '小李', confirmedAt: '2024-05-02 10:00', now: () => 1700 };

  it('confirms a candidate keeping its wording as raw candidate', () => {
    const next = applyNoteChange(start(), 'confirm', 'cand', by);
    expect(next.candidates).toEqual([]);
    expect(next.effective[0]).toMatchObject({
      id: 'cand',
      text: '喜欢红色',
      rawCandidate: '喜欢红色',
      state: 'confirmed',
      confirmedBy: '小李',
      occurredAt: '2024-05-01',
      note: '与候选原文一致',
    });
  });

  it('modifies a candidate with a new text, the old one traceable', () => {
    const next = applyNoteChange(start(), 'modify', 'cand', { ...by, text: ' 喜欢深红色 ' });
    expect(next.effective[0]).toMatchObject({ text: '喜欢深红色', rawCandidate: '喜欢红色' });
  });

  it('moves a rejected candidate to the history with its reason', () => {
    const next = applyNoteChange(start(), 'reject', 'cand', by);
    expect(next.effective[0]).toMatchObject({
      id: 'cand',
      state: 'rejected',
      note: '本次未采纳，已移入历史，可查原因',
    });
  });

  it('corrects, removes and invalidates effective notes only', () => {
    const corrected = applyNoteChange(start(), 'correct', 'kept', { ...by, text: '十年老客户' });
    expect(corrected.effective[0]).toMatchObject({ text: '十年老客户', rawCandidate: '老客户' });
    expect(applyNoteChange(start(), 'remove', 'kept', by).effective[0].state).toBe('removed');
    expect(applyNoteChange(start(), 'invalidate', 'kept', {}).effective[0]).toMatchObject({
      state: 'invalidated',
      confirmedBy: '当前客服',
      confirmedAt: '刚刚',
    });
    expect(applyNoteChange(start(), 'correct', 'cand', by)).toEqual(start());
  });

  it('restores a removed note as a candidate under a new id when the server returns none', () => {
    const next = applyNoteChange(start(), 'restore', 'gone', by);
    expect(next.effective.map((note) => note.id)).toEqual(['kept']);
    expect(next.candidates[0]).toMatchObject({ id: 'gone__restored_1700', state: 'candidate' });
  });

  it('takes the server’s record of a restore', () => {
    const note = { id: 'gone', text: '旧地址', state: 'candidate' };
    const next = applyNoteChange(start(), 'restore', 'gone', { ...by, note });
    expect(next.candidates[0]).toMatchObject({ id: 'gone', text: '旧地址' });
  });

  it('keeps the note’s own words when the server’s record of a restore has none', () => {
    const next = applyNoteChange(start(), 'restore', 'gone', { ...by, note: { ok: true, id: 9 } });
    expect(next.effective.map((note) => note.id)).toEqual(['kept']);
    expect(next.candidates[0]).toMatchObject({ id: '9', text: '旧地址', state: 'candidate' });
  });

  it('puts a manual note first and leaves unknown actions alone', () => {
    const next = applyNoteChange(start(), 'create_manual', '', { ...by, text: ' 要发票 ' });
    expect(next.effective[0]).toMatchObject({
      id: 'manual_1700',
      text: '要发票',
      source: '人工补充',
      state: 'confirmed',
    });
    expect(applyNoteChange(start(), 'archive', 'kept', by)).toEqual(start());
  });
});
