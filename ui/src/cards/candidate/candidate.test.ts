import { describe, expect, it } from 'vitest';
import { candidateTimeText, repurchaseCandidateList } from './candidateList';
import { purchaseApiBase, selectRepurchaseCandidate } from './candidateRequest';
import { candidateFooter, candidateReducer, initialCandidateState } from './candidateState';

const now = new Date(2026, 4, 10, 0, 1).getTime();

describe('candidate list', () => {
  it('summarises items and drops candidates without an id', () => {
    const list = repurchaseCandidateList(
      {
        session_id: ' s1 ',
        question: ' ',
        candidates: [
          {
            candidate_id: 'c1',
            status_label: '已完成',
            created_at: new Date(2026, 4, 9, 23, 59).getTime(),
            items: [
              { name: '口红', spec: '02', count: 2 },
              { name: '', count: 5 },
              { name: '面霜', qty: 1 },
              { name: '眼霜', count: 3 },
            ],
          },
          { candidate_id: ' ', items: [] },
          { candidate_id: 'c2', label: ' 上次那单 ', items: [{ count: 'x' }, 'bad'] },
        ],
      },
      now,
    )!;
    expect(list).toMatchObject({ sessionId: 's1', question: '识别到复购意图，请确认是哪一单' });
    expect(
      list.candidates.map((c) => [c.summary, c.totalUnits, c.timeAndUnitsText, c.meta]),
    ).toEqual([
      ['口红(02)×2、面霜×1 等 11 件', 11, '昨天 · 共 11 件', '昨天 · 共 11 件 · 已完成'],
      ['上次那单', 0, '共 0 件', '共 0 件'],
    ]);
    expect(list.candidates[1].items).toEqual([{ name: '', spec: '', count: 1 }]);
    expect(repurchaseCandidateList({ candidates: [{ items: [] }] }, now)).toBeNull();
  });

  // Two rows of one id would both read as chosen once either is picked.
  it('offers a candidate the list repeats once, the first as given', () => {
    const list = repurchaseCandidateList(
      {
        candidates: [
          { candidate_id: 'c1', label: '上次那单' },
          { candidate_id: 'c1', label: '又一次' },
          { candidate_id: 'c2', label: '更早那单' },
        ],
      },
      now,
    )!;
    expect(list.candidates.map((c) => [c.candidateId, c.summary])).toEqual([
      ['c1', '上次那单'],
      ['c2', '更早那单'],
    ]);
  });

  it('offers a candidate once also when the list comes in the page’s own form', () => {
    const given = { candidates: [{ candidate_id: 'c1', label: '上次' }] };
    const read = repurchaseCandidateList(given, now)!;
    const list = repurchaseCandidateList(
      { ...read, candidates: [read.candidates[0], read.candidates[0]] },
      now,
    )!;
    expect(list.candidates.map((c) => c.candidateId)).toEqual(['c1']);
  });

  it.each<[string, unknown, string]>([
    ['today', new Date(2026, 4, 10, 0, 0).getTime(), '今天 00:00'],
    ['yesterday late', new Date(2026, 4, 9, 23, 59).toISOString(), '昨天'],
    ['three days back', new Date(2026, 4, 7, 0, 1).getTime(), '3 天前'],
    ['eight days back', new Date(2026, 4, 2, 0, 0).getTime(), '5-2'],
    ['last year', new Date(2025, 11, 30).getTime(), '2025-12-30'],
    ['an unparsable text', 'soon', ''],
    ['nothing', '', ''],
  ])('time text for %s', (_name, value, text) => {
    expect(candidateTimeText(value, now)).toBe(text);
  });
});

describe('card state', () => {
  it('expires at once when the expiry has passed, and takes one choice only', () => {
    expect(initialCandidateState(now, now).status).toBe('expired');
    let state = initialCandidateState(null, now);
    state = candidateReducer(state, { type: 'choose', candidateId: 'c1' });
    const chosen = state;
    expect(candidateReducer(state, { type: 'choose', candidateId: 'c2' })).toBe(chosen);
    state = candidateReducer(state, { type: 'failed', text: '' });
    expect(state).toMatchObject({ phase: 'failed', error: '生成失败，请重试' });
    state = candidateReducer(state, { type: 'retry' });
    expect(state).toMatchObject({ phase: 'generating', error: null, chosenId: 'c1' });
    state = candidateReducer(candidateReducer(state, { type: 'ready' }), { type: 'expire' });
    expect(state.status).toBe('expired');
    expect(candidateReducer(state, { type: 'ready' })).toBe(state);
  });

  it.each<[string, Parameters<typeof candidateFooter>, unknown]>([
    ['pending', ['pending', null, null], { note: '点选后按上次组合生成草稿', action: null }],
    [
      'generating',
      ['selected', 'generating', null],
      { note: '正在按所选生成草稿…', spinner: true },
    ],
    ['ready', ['selected', 'ready', null], { note: '草稿已就绪', action: 'review' }],
    [
      'failed',
      ['selected', 'failed', '库存不足'],
      { note: '库存不足', tone: 'error', action: 'retry' },
    ],
    ['expired', ['expired', 'ready', null], { tone: 'expired', action: null }],
  ])('footer when %s', (_name, args, expected) => {
    expect(candidateFooter(...args)).toMatchObject(expected as object);
  });

  it('shows no footer for a choice without a phase', () => {
    expect(candidateFooter('selected', null, null)).toBeNull();
  });
});

describe('choice request', () => {
  const sent: { address: string; body: unknown; headers: Record<string, string> }[] = [];
  const answer =
    (status: number, body = '') =>
    async (address: string, init: { body: string; headers: Record<string, string> }) => {
      sent.push({ address, body: JSON.parse(init.body), headers: init.headers });
      return new Response(body, { status });
    };

  it.each<[string, ReturnType<typeof answer>, unknown]>([
    ['a 2xx answer', answer(202), { kind: 'sent' }],
    ['a 409', answer(409), { kind: 'stale' }],
    ['a detail', answer(500, '{"detail":"会话已结束"}'), { kind: 'failed', text: '会话已结束' }],
    [
      'a non-text message',
      answer(500, '{"message":{"a":1}}'),
      { kind: 'failed', text: '生成失败，请重试' },
    ],
    [
      'a blank detail before a worded message',
      answer(500, '{"detail":"  ","message":" 会话已结束 "}'),
      { kind: 'failed', text: '会话已结束' },
    ],
    [
      'only blank reasons',
      answer(502, '{"detail":"\\n","error":" "}'),
      { kind: 'failed', text: '生成失败（502）' },
    ],
    ['no text', answer(502, 'oops'), { kind: 'failed', text: '生成失败（502）' }],
    [
      'a thrown request',
      async () => Promise.reject(new Error('x')),
      { kind: 'failed', text: '网络异常，请重试' },
    ],
  ])('%s', async (_name, fetchImpl, outcome) => {
    const result = await selectRepurchaseCandidate({
      sessionId: ' s/1 ',
      candidateId: ' c1 ',
      apiBase: '/base/',
      getHeaders: () => ({ 'X-User-Token': 't' }),
      fetchImpl,
    });
    expect(result).toEqual(outcome);
  });

  it('posts the trimmed candidate to the session address, never without a session', async () => {
    sent.length = 0;
    await selectRepurchaseCandidate({
      sessionId: 's 1',
      candidateId: ' c1 ',
      fetchImpl: answer(200),
    });
    expect(sent[0]).toEqual({
      address: '/ai-api/v1/purchase/v1/sessions/s%201/repurchase_candidate_select',
      body: { candidate_id: 'c1' },
      headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
    });
    // A dot session id would reach another endpoint once the path is resolved.
    for (const sessionId of [' ', '.', ' .. ']) {
      expect(
        await selectRepurchaseCandidate({ sessionId, candidateId: 'c', fetchImpl: answer(200) }),
      ).toEqual({ kind: 'failed', text: '生成失败，请重试' });
    }
    expect(sent).toHaveLength(1);
    expect(purchaseApiBase('/other', {})).toBe('/other');
    expect(purchaseApiBase(undefined, { __AIA_BASE__: 'http://a/' })).toBe(
      'http://a/v1/purchase/v1',
    );
  });
});
