import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToolbarNetworkError } from '../host/fetch/errors';
import { deferred, type Deferred } from '../test/deferred';
import { normalizeSearchKeyword } from './normalizeSearchKeyword';
import { createSearchStore, searchDelayMs } from './searchStore';

describe('normalizeSearchKeyword', () => {
  it.each([
    ['  张三  ', '张三'],
    ['\u200B\u200C \u200D\uFEFF ', ''],
    ['13\u200B800', '13800'],
    ['a'.repeat(70), 'a'.repeat(64)],
    // 63 letters and an emoji: the cut keeps the whole emoji.
    [`${'a'.repeat(63)}😀b`, `${'a'.repeat(63)}😀`],
  ])('%j gives %j', (input, expected) => {
    expect(normalizeSearchKeyword(input)).toBe(expected);
  });
});

function setUp(serviceUin: string | null = 'uin-1') {
  const calls: { keyword: string; answer: Deferred<unknown[]> }[] = [];
  const onError = vi.fn();
  const store = createSearchStore({
    serviceUin: () => serviceUin,
    searchCustomers: (_uin, keyword) => {
      const answer = deferred<unknown[]>();
      calls.push({ keyword, answer });
      return answer.promise;
    },
    onError,
  });
  return { store, calls, onError };
}

describe('search store', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('runs once, 320 ms after the last keystroke, only while the pane is open', () => {
    const { store, calls } = setUp();
    store.setKeyword('张');
    vi.advanceTimersByTime(1000);
    expect(calls).toHaveLength(0);

    store.setPaneOpen(true);
    store.setKeyword('张三');
    vi.advanceTimersByTime(searchDelayMs - 1);
    store.setKeyword('张三丰');
    vi.advanceTimersByTime(searchDelayMs - 1);
    expect(calls).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(calls.map((call) => call.keyword)).toEqual(['张三丰']);
  });

  it('runs at once on Enter and drops the pending wait', () => {
    const { store, calls } = setUp();
    store.setPaneOpen(true);
    store.setKeyword('138');
    store.runNow();
    expect(calls.map((call) => call.keyword)).toEqual(['138']);
    vi.advanceTimersByTime(searchDelayMs * 2);
    expect(calls).toHaveLength(1);
  });

  it('keeps keyword and results when the pane closes and searches again on reopening', async () => {
    const { store, calls } = setUp();
    store.setPaneOpen(true);
    store.setKeyword('王');
    store.runNow();
    calls[0].answer.resolve([{ wx_id: 'w1' }]);
    await vi.runAllTimersAsync();

    store.setPaneOpen(false);
    expect(store.getSnapshot()).toMatchObject({ keyword: '王', results: [{ wx_id: 'w1' }] });
    store.setPaneOpen(true);
    vi.advanceTimersByTime(searchDelayMs);
    expect(calls).toHaveLength(2);
  });

  it('lists only the rows that are records', async () => {
    const { store, calls } = setUp();
    store.setPaneOpen(true);
    store.setKeyword('王');
    store.runNow();
    calls[0].answer.resolve([null, ['w0'], 'w1', 7, { wx_id: 'w2' }]);
    await vi.runAllTimersAsync();
    expect(store.getSnapshot().results).toEqual([{ wx_id: 'w2' }]);
  });

  it('applies only the newest answer, whatever order the answers come in', async () => {
    const { store, calls } = setUp();
    store.setPaneOpen(true);
    store.setKeyword('李');
    store.runNow();
    store.setKeyword('李四');
    store.runNow();

    calls[1].answer.resolve([{ wx_id: 'new' }]);
    await vi.runAllTimersAsync();
    calls[0].answer.resolve([{ wx_id: 'old' }]);
    await vi.runAllTimersAsync();
    expect(store.getSnapshot()).toMatchObject({ results: [{ wx_id: 'new' }], searching: false });
  });

  it('stays searching while an older answer lands before the newest one', async () => {
    const { store, calls } = setUp();
    store.setPaneOpen(true);
    store.setKeyword('a');
    store.runNow();
    store.setKeyword('ab');
    store.runNow();
    calls[0].answer.reject(new ToolbarNetworkError('x'));
    await vi.runAllTimersAsync();
    expect(store.getSnapshot().searching).toBe(true);
  });

  it('hands a failure to the error handler and shows an empty, searched result', async () => {
    const { store, calls, onError } = setUp();
    store.setPaneOpen(true);
    store.setKeyword('x');
    store.runNow();
    const error = new ToolbarNetworkError('down');
    calls[0].answer.reject(error);
    await vi.runAllTimersAsync();
    expect(onError).toHaveBeenCalledWith(error);
    expect(store.getSnapshot()).toMatchObject({ results: [], searching: false, searched: true });
  });

  it.each([
    ['a keyword of zero-width characters and spaces', 'uin-1', '\u200B \uFEFF'],
    ['no service account record', null, '张三'],
  ])('sends nothing for %s', (_case, uin, keyword) => {
    const { store, calls } = setUp(uin);
    store.setPaneOpen(true);
    store.setKeyword(keyword);
    store.runNow();
    vi.advanceTimersByTime(searchDelayMs);
    expect(calls).toHaveLength(0);
    expect(store.getSnapshot()).toMatchObject({ searching: false, searched: false });
  });

  it('empties results for an emptied keyword and ignores the answer still in flight', async () => {
    const { store, calls } = setUp();
    store.setPaneOpen(true);
    store.setKeyword('x');
    store.runNow();
    store.setKeyword('\u200B');
    store.runNow();
    calls[0].answer.resolve([{ wx_id: 'late' }]);
    await vi.runAllTimersAsync();
    expect(store.getSnapshot()).toMatchObject({ results: [], searched: false, searching: false });
  });

  it('clear empties keyword and results and drops the answer in flight', async () => {
    const { store, calls } = setUp();
    store.setPaneOpen(true);
    store.setKeyword('x');
    store.runNow();
    store.clear();
    calls[0].answer.resolve([{ wx_id: 'late' }]);
    await vi.runAllTimersAsync();
    expect(store.getSnapshot()).toEqual({
      keyword: '',
      results: [],
      searching: false,
      searched: false,
    });
  });
});
