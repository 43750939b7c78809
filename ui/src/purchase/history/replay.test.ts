import { describe, expect, it } from 'vitest';
import { pendingChoiceOf, replayPurchaseHistory } from './replay';

const text = (seq: number, role: string, content: unknown) => ({
  seq,
  role,
  message_type: 'text',
  content,
});
const tool = (
  seq: number,
  kind: 'tool_call' | 'tool_result',
  name: string,
  content: object = {},
) => ({
  seq,
  role: 'assistant',
  message_type: kind,
  content: { tool_name: name, ...content },
});

describe('history replay', () => {
  it('shows a stored message the history repeats once, and each message without a seq', () => {
    const entries = replayPurchaseHistory([
      text(0, 'assistant', '甲'),
      text(0, 'assistant', '乙'),
      text(1, 'assistant', '你好'),
      text(1, 'assistant', '你好'),
      text(2, 'user', '买两瓶'),
    ]);
    expect(entries.map((entry) => (entry.kind === 'text' ? entry.text : ''))).toEqual([
      '甲',
      '乙',
      '你好',
      '买两瓶',
    ]);
    expect(new Set(entries.map((entry) => entry.key)).size).toBe(4);
  });

  it('groups a turn’s notes and steps into one finished timeline before the answer', () => {
    const entries = replayPurchaseHistory([
      text(1, 'user', '买两瓶'),
      { seq: 2, role: 'assistant', message_type: 'progress', content: '查询商品' },
      tool(3, 'tool_call', 'open_purchase_form'),
      text(4, 'assistant', { text: '好的' }),
      tool(5, 'tool_result', 'update_purchase_form', { success: false, detail: 'no stock' }),
    ]);
    expect(entries.map((entry) => entry.key)).toEqual([
      'replay-text-1-user',
      'replay-process-1',
      'replay-text-4-ai',
    ]);
    expect(entries.map((entry) => entry.seqs)).toEqual([[1], [2, 3, 5], [4]]);
    const process = entries[1].kind === 'process' ? entries[1].process : null;
    expect(process).toMatchObject({ note: '查询商品', active: false, done: true, failed: true });
    expect(process!.steps.filter((step) => step.status !== 'pending')).toEqual([
      { toolName: 'open_purchase_form', status: 'done', summary: '完成' },
      { toolName: 'update_purchase_form', status: 'error', summary: '调用失败' },
    ]);
  });

  it('opens no timeline for a progress note of blanks alone', () => {
    const entries = replayPurchaseHistory([
      text(1, 'user', '买两瓶'),
      { seq: 2, role: 'assistant', message_type: 'progress', content: ' \n ' },
      text(3, 'assistant', '好的'),
    ]);
    expect(entries.map((entry) => entry.key)).toEqual(['replay-text-1-user', 'replay-text-3-ai']);
  });

  it('hides relays and media seeds, and shows images with their recognition', () => {
    const entries = replayPurchaseHistory([
      text(1, 'user', { text: '【系统事件】…', source: 'system_relay' }),
      { seq: 2, message_type: 'media_seed', content: 'x' },
      {
        seq: 3,
        role: 'user',
        message_type: 'image',
        content: { filename: 'a.png', recognition_result: '一瓶洗发水' },
      },
      { seq: 4, role: 'user', message_type: 'image', content: {} },
      { seq: 5, role: 'system', message_type: 'system_seed', content: '偏好：大瓶' },
      { seq: 6, role: 'user', message_type: 'image', content: { filename: ' \n' } },
    ]);
    expect(entries).toEqual([
      {
        key: 'replay-image-3',
        seqs: [3],
        role: 'user',
        kind: 'text',
        text: '[图片：a.png]\n识别结果：一瓶洗发水',
      },
      { key: 'replay-image-4', seqs: [4], role: 'user', kind: 'text', text: '[图片：图片]' },
      {
        key: 'replay-system-seed-5',
        seqs: [5],
        role: 'system',
        kind: 'text',
        text: '偏好：大瓶',
      },
      { key: 'replay-image-6', seqs: [6], role: 'user', kind: 'text', text: '[图片：图片]' },
    ]);
  });

  it('numbers groups on from the turn start and opens a new one after each user turn', () => {
    const entries = replayPurchaseHistory(
      [
        tool(1, 'tool_call', 'open_purchase_form'),
        text(2, 'user', '改地址'),
        tool(3, 'tool_call', 'update_purchase_form'),
      ],
      { turnStartIndex: 3 },
    );
    expect(entries.map((entry) => entry.key)).toEqual([
      'replay-process-4',
      'replay-text-2-user',
      'replay-process-5',
    ]);
  });
  it('names a step by the message when its content names it with blanks', () => {
    const [entry] = replayPurchaseHistory([
      {
        seq: 1,
        message_type: 'tool_result',
        tool_name: 'query_stock',
        content: { tool_name: ' ', success: false },
      },
    ]);
    const process = entry?.kind === 'process' ? entry.process : null;
    expect(process?.steps.filter((step) => step.status !== 'pending')).toEqual([
      { toolName: 'query_stock', status: 'error', summary: '调用失败' },
    ]);
  });

  it('says a step failed when its stored summary is blank', () => {
    const [entry] = replayPurchaseHistory([
      tool(1, 'tool_result', 'query_stock', { success: false, summary: '  ' }),
    ]);
    const process = entry.kind === 'process' ? entry.process : null;
    expect(process?.steps.filter((step) => step.status !== 'pending')).toEqual([
      { toolName: 'query_stock', status: 'error', summary: '调用失败' },
    ]);
    expect(process).toMatchObject({ failed: true, errorTitle: '调用失败' });
  });
});

describe('an unanswered option question', () => {
  const ask = tool(1, 'tool_call', 'ask_kefu_options', {
    args: { question: '哪种？', options: ['A', 'B'] },
  });
  const activity = (seq: number, options: unknown[]) =>
    tool(seq, 'tool_result', 'preview_purchase_form', {
      result: { data: { activity_ask: { question: '参加活动？', options } } },
    });

  it.each([
    ['an ask answered by the operator', [ask, text(2, 'user', 'A')], null],
    ['an ask followed only by the agent', [ask, text(2, 'assistant', '请选')], 'kefu_options'],
    ['an activity ask', [activity(1, ['参加'])], 'activity_choice'],
    ['an activity ask cleared by a later preview', [activity(1, ['参加']), activity(2, [])], null],
    ['an option ask kept by a later preview', [ask, activity(2, [])], 'kefu_options'],
    [
      'an ask without options',
      [tool(1, 'tool_call', 'ask_kefu_options', { args: { options: [] } })],
      null,
    ],
    [
      'an ask whose options have no words',
      [tool(1, 'tool_call', 'ask_kefu_options', { args: { options: [' ', { label: '' }, null] } })],
      null,
    ],
    [
      'an activity ask kept over a later ask whose options have no words',
      [
        activity(1, ['参加']),
        tool(2, 'tool_call', 'ask_kefu_options', { args: { options: ['\n'] } }),
      ],
      'activity_choice',
    ],
    [
      'an activity ask cleared by a preview without worded options',
      [activity(1, ['参加']), activity(2, [' '])],
      null,
    ],
  ])('%s', (_name, history, kind) => {
    expect(pendingChoiceOf(history)?.kind ?? null).toBe(kind);
  });
});
