import { beforeEach, describe, expect, it } from 'vitest';
import { ToolbarAuthError, ToolbarNetworkError } from '../host/fetch/errors';
import { createPerfReporter, identityOutcome, immediateOutcome, perfErrorCode, type PerfRecord, type PerfReporter } from './perfReporter';

let clock = 0;
let records: PerfRecord[] = [];
let reporter: PerfReporter;
beforeEach(() => {
  clock = 1000;
  records = [];
  reporter = createPerfReporter({ pageVersion: '1.7.23', epoch: () => 'e1', now: () => clock, onReport: (r) => records.push(r) });
});

describe('begin', () => {
  it('supersedes a lower tracked seq and refuses a lower one as stale', () => {
    expect(reporter.begin({ seq: 3, t0: 1 })).toBe('tracking');
    expect(reporter.begin({ seq: 5, t0: 1 })).toBe('tracking');
    expect(records.map((r) => [r.seq, r.outcome])).toEqual([[3, 'superseded']]);
    expect(reporter.begin({ seq: 3, t0: 1 })).toBe('duplicate');
    expect(reporter.begin({ seq: 4, t0: 1 })).toBe('stale');
    expect(reporter.begin({ seq: 5, t0: 1 })).toBe('duplicate');
    expect(records).toHaveLength(1);
  });

  it.each([
    [{ seq: '7', t0: 1 }, 'invalid'],
    [{ seq: 7, t0: 0 }, 'ignored'],
    [{ seq: 7, t0: 'x' }, 'ignored'],
  ])('%j -> %s', (call, answer) => {
    expect(reporter.begin(call)).toBe(answer);
  });

  it('accepts an ended seq again after 256 further measurements', () => {
    reporter.begin({ seq: 1, t0: 1 });
    reporter.expire(1);
    for (let seq = 2; seq <= 256; seq += 1) {
      reporter.begin({ seq, t0: 1 });
      reporter.expire(seq);
    }
    expect(reporter.begin({ seq: 1, t0: 1 })).toBe('duplicate');
    reporter.begin({ seq: 300, t0: 1 });
    reporter.expire(300);
    expect(reporter.begin({ seq: 1, t0: 1 })).toBe('tracking');
  });
});

describe('endings', () => {
  it('measures query and render time of an ok run, in field order', () => {
    reporter.begin({ seq: 9, t0: 1 });
    clock += 120.4;
    expect(reporter.noteRenderComplete(9)).toBe(false);
    expect(reporter.pendingSeq()).toBe(9);
    expect(reporter.noteDataReady(9)).toBe(true);
    clock += 30;
    expect(reporter.noteRenderComplete(9)).toBe(true);
    expect(Object.entries(records[0])).toEqual([
      ['seq', 9], ['outcome', 'ok'], ['queryMs', 120], ['renderMs', 30], ['pageMs', 150],
      ['error', null], ['pageVersion', '1.7.23'], ['recognitionEpoch', 'e1'],
    ]);
  });

  it('cuts the error to 200 characters and always gives pageMs a number', () => {
    reporter.begin({ seq: 1, t0: 1 });
    clock = NaN;
    reporter.finalize(1, 'failed', 'x'.repeat(300));
    expect(records[0]).toMatchObject({ outcome: 'failed', queryMs: null, renderMs: null, pageMs: 0 });
    expect(records[0].error).toHaveLength(200);
  });

  it('ends only the tracked seq and forgets on reset', () => {
    reporter.begin({ seq: 2, t0: 1 });
    expect(reporter.finalize(1, 'failed')).toBe(false);
    expect(reporter.supersede(2)).toBe(false);
    expect(reporter.supersede(3)).toBe(true);
    reporter.begin({ seq: 4, t0: 1 });
    reporter.reset();
    expect([reporter.pendingSeq(), reporter.finalizePending('skip', 'MANUAL_BIND')]).toEqual([null, false]);
    expect(records.map((r) => r.outcome)).toEqual(['superseded']);
  });
});

it('names outcomes and error codes', () => {
  expect(immediateOutcome({ authed: false, isGroup: true, consumption: 'skip' })).toBe('nologin');
  expect(immediateOutcome({ authed: true, isGroup: false, consumption: 'skip' })).toBe('skip');
  expect(immediateOutcome({ authed: true, isGroup: false, consumption: 'consume' })).toBeUndefined();
  expect(identityOutcome({ keepsPinned: false, hasIdentity: false })).toBe('no_record');
  expect([perfErrorCode(new ToolbarNetworkError('network'), 'SEARCH'), perfErrorCode(new ToolbarAuthError(null)), perfErrorCode('x', 'DETAIL')]).toEqual([
    'SEARCH_NETWORK', 'QUERY_AUTH', 'DETAIL_FAILED',
  ]);
});
