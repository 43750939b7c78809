import { beforeEach, describe, expect, it, vi } from 'vitest';
import { markFirstOnce, outboxKey, readOutbox } from './outbox';
import { buildWorkbenchEvent } from './workbenchEvent';
import { createWorkbenchEventReporter, firstReplyMarker } from './workbenchEventReporter';

const now = Date.UTC(2026, 2, 4, 5, 6, 7, 89);
const context = { now, newId: () => 'new-id', storedUid: () => 'u-7' };

describe('event record', () => {
  it('orders its members and keeps optional ones only when given', () => {
    const event = buildWorkbenchEvent(
      { action_type: 'open_draft', success: 'yes', session_id: '', target: 't' },
      context,
    );
    expect(Object.keys(event)).toEqual([
      'event_id',
      'ts',
      'actor_type',
      'actor_id',
      'action_type',
      'success',
      'source',
      'target',
    ]);
    expect(event).toMatchObject({
      event_id: 'new-id',
      ts: '2026-03-04T05:06:07.089Z',
      actor_id: 'u-7',
      success: 1,
      source: 'front_sdk',
    });
  });

  it.each([
    [-5, undefined],
    ['abc', undefined],
    [12.6, 13],
    [0, 0],
  ])('duration %s is sent as %s', (duration, sent) => {
    expect(buildWorkbenchEvent({ duration_ms: duration }, context).duration_ms).toBe(sent);
  });

  it.each([
    ['an unknown member and a null draft', { color: 'red', draft_id: null }, undefined],
    ['a list', ['tool_name'], undefined],
    [
      'allowed members',
      { tool_name: 'x', retry_count: 0, extra: 1 },
      { tool_name: 'x', retry_count: 0 },
    ],
  ])('payload with %s', (_name, payload, sent) => {
    expect(buildWorkbenchEvent({ payload }, context).payload).toEqual(sent);
  });
});

describe('outbox upload', () => {
  type Call = { address: string; headers: Record<string, string>; events: { event_id: string }[] };
  let calls: Call[];
  let answer: () => Promise<Response>;

  type Init = { headers: Record<string, string>; body: string };
  const fetchImpl = vi.fn(async (address: string, init: Init) => {
    calls.push({ address, headers: init.headers, events: JSON.parse(init.body).events });
    return answer();
  });

  function reporter() {
    return createWorkbenchEventReporter({
      fetchImpl,
      storage: sessionStorage,
      getHeaders: () => ({ 'X-User-Token': 'tok' }),
      now: () => now,
      defer: () => {},
    });
  }

  const queued = () => readOutbox(sessionStorage).map((event) => event.event_id);
  const queue = (n: number) => {
    const r = reporter();
    for (let i = 1; i <= n; i += 1) r.report({ event_id: `e${i}`, action_type: 'a' });
    return r;
  };

  beforeEach(() => {
    sessionStorage.clear();
    calls = [];
    answer = async () => new Response('{}', { status: 200 });
  });

  it('posts the batch with the caller headers and empties the outbox on 200', async () => {
    const r = queue(2);
    await r.flush();
    expect(calls[0].address).toBe('/ai-api/v1/metric/workbench-events');
    expect(calls[0].headers).toEqual({
      'X-User-Token': 'tok',
      'Content-Type': 'application/json',
      Accept: 'application/json',
    });
    expect(calls[0].events.map((e) => e.event_id)).toEqual(['e1', 'e2']);
    expect(queued()).toEqual([]);
  });

  it.each([
    [
      '207 naming two refused events',
      207,
      { errors: [{ event_id: 'e2' }, { event_id: 'e4' }] },
      ['e2', 'e4'],
    ],
    ['401', 401, null, []],
    ['413', 413, null, []],
    ['422', 422, null, []],
    ['500', 500, null, ['e1', 'e2', 'e3', 'e4', 'e5']],
  ])('after %s the outbox holds the right events', async (_name, status, body, left) => {
    const text = body === null ? 'not json' : JSON.stringify(body);
    answer = async () => new Response(text, { status });
    await queue(5).flush();
    expect(queued()).toEqual(left);
  });

  it('keeps the batch on a network failure and sends it with the next report', async () => {
    answer = () => Promise.reject(new Error('offline'));
    const r = queue(2);
    await r.flush();
    expect(queued()).toEqual(['e1', 'e2']);
    answer = async () => new Response('{}', { status: 200 });
    r.report({ event_id: 'e3' });
    await r.flush();
    expect(calls.at(-1)!.events.map((e) => e.event_id)).toEqual(['e1', 'e2', 'e3']);
  });

  it('sends the first 200 of 250; the 201st queued event drops the oldest', async () => {
    sessionStorage.setItem(
      outboxKey,
      JSON.stringify(Array.from({ length: 250 }, (_, i) => ({ event_id: `q${i}` }))),
    );
    await reporter().flush();
    expect(calls[0].events).toHaveLength(200);
    expect(queued()).toHaveLength(50);
    sessionStorage.clear();
    queue(201);
    expect(queued()).toHaveLength(200);
    expect(queued()[0]).toBe('e2');
  });

  it.each([
    ['the same reporter', (first: ReturnType<typeof reporter>) => first],
    ['a reporter of a remounted panel', () => reporter()],
  ])('uploads once at a time page-wide, %s keeping its events for later', async (_name, next) => {
    let release!: (response: Response) => void;
    answer = () => new Promise((resolve) => (release = resolve));
    const r = queue(1);
    const first = r.flush();
    const other = next(r);
    other.report({ event_id: 'late' });
    await other.flush();
    expect(calls.map((call) => call.events.map((e) => e.event_id))).toEqual([['e1']]);
    release(new Response('{}', { status: 200 }));
    await first;
    expect(queued()).toEqual(['late']);
    answer = async () => new Response('{}', { status: 200 });
    await other.flush();
    expect(calls.at(-1)!.events.map((e) => e.event_id)).toEqual(['late']);
  });

  it('flushes on the deferred turn after a report and reads a broken outbox as empty', async () => {
    sessionStorage.setItem(outboxKey, '{broken');
    const tasks: (() => void)[] = [];
    const r = createWorkbenchEventReporter({
      fetchImpl,
      storage: sessionStorage,
      defer: (task) => tasks.push(task),
    });
    r.report({ event_id: 'x' });
    expect(calls).toHaveLength(0);
    tasks[0]();
    await vi.waitFor(() => expect(calls).toHaveLength(1));
  });
});

describe('first reply marker', () => {
  it('answers true once per key', () => {
    sessionStorage.clear();
    const key = firstReplyMarker('s-1');
    expect(key).toBe('dorl.workbench_events.first_reply.v1.s-1');
    expect([markFirstOnce(sessionStorage, key), markFirstOnce(sessionStorage, key)]).toEqual([
      true,
      false,
    ]);
    expect(sessionStorage.getItem(key)).toBe('1');
    expect(markFirstOnce(undefined, key)).toBe(false);
  });
});
