// Measures each recognition from its start until the customer's data is on screen, or until it
// ends otherwise, and reports one record per recognition.
export type PerfOutcome =
  | 'ok'
  | 'group'
  | 'no_record'
  | 'failed'
  | 'timeout'
  | 'nologin'
  | 'skip'
  | 'superseded';

export interface PerfRecord {
  seq: number;
  outcome: string;
  queryMs: number | null;
  renderMs: number | null;
  pageMs: number;
  error: string | null;
  pageVersion: string;
  recognitionEpoch: string;
}

export const perfExpiryMs = 10000;
const rememberedLimit = 256;
const errorLimit = 200;

export interface PerfReporterOptions {
  pageVersion: string;
  epoch(): string;
  now(): number;
  onReport(record: PerfRecord): void;
}

interface Tracked {
  seq: number;
  start: number;
  dataReady: number | null;
  epoch: string;
}

const duration = (value: number) =>
  typeof value === 'number' && Number.isFinite(value) && value >= 0 ? Math.round(value) : null;
const isNumber = (value: unknown): value is number =>
  typeof value === 'number' && !Number.isNaN(value);

export function createPerfReporter(options: PerfReporterOptions) {
  let tracked: Tracked | null = null;
  const ended: number[] = [];

  const end = (outcome: string, error: unknown, timings?: { queryMs: number | null; renderMs: number | null }) => {
    const current = tracked!;
    tracked = null;
    ended.push(current.seq);
    if (ended.length > rememberedLimit) ended.shift();
    options.onReport({
      seq: isNumber(current.seq) ? current.seq : 0,
      outcome: String(outcome),
      queryMs: timings?.queryMs ?? null,
      renderMs: timings?.renderMs ?? null,
      pageMs: duration(options.now() - current.start) ?? 0,
      error: error === null || error === undefined ? null : String(error).slice(0, errorLimit),
      pageVersion: options.pageVersion,
      recognitionEpoch: current.epoch,
    });
  };
  const isTracking = (seq: unknown) => tracked !== null && tracked.seq === seq;

  return {
    begin({ seq, t0 }: { seq: unknown; t0: unknown }) {
      if (!isNumber(seq)) return 'invalid' as const;
      if (!isNumber(t0) || t0 <= 0) return 'ignored' as const;
      if (ended.includes(seq) || isTracking(seq)) return 'duplicate' as const;
      if (tracked !== null && tracked.seq > seq) return 'stale' as const;
      if (tracked !== null) end('superseded', null);
      tracked = { seq, start: options.now(), dataReady: null, epoch: options.epoch() };
      return 'tracking' as const;
    },
    supersede(seq: unknown): boolean {
      if (tracked === null || !isNumber(seq) || tracked.seq >= seq) return false;
      end('superseded', null);
      return true;
    },
    finalize(seq: unknown, outcome: string, error?: unknown): boolean {
      if (!isTracking(seq)) return false;
      end(outcome, error ?? null);
      return true;
    },
    finalizePending(outcome: string, error?: unknown): boolean {
      if (tracked === null) return false;
      end(outcome, error ?? null);
      return true;
    },
    noteDataReady(seq: unknown): boolean {
      if (!isTracking(seq)) return false;
      tracked!.dataReady = options.now();
      return true;
    },
    noteRenderComplete(seq: unknown): boolean {
      if (!isTracking(seq) || tracked!.dataReady === null) return false;
      const now = options.now();
      const { start, dataReady } = tracked as Tracked & { dataReady: number };
      end('ok', null, { queryMs: duration(dataReady - start), renderMs: duration(now - dataReady) });
      return true;
    },
    expire(seq: unknown): boolean {
      if (!isTracking(seq)) return false;
      end('timeout', 'TIMEOUT');
      return true;
    },
    reset() {
      tracked = null;
    },
    isTracking,
    pendingSeq(): number | null {
      return tracked?.seq ?? null;
    },
  };
}

export type PerfReporter = ReturnType<typeof createPerfReporter>;

export function immediateOutcome(context: {
  authed: boolean;
  isGroup: boolean;
  consumption: string;
}): PerfOutcome | undefined {
  if (!context.authed) return 'nologin';
  if (context.isGroup) return 'group';
  if (context.consumption === 'skip') return 'skip';
  return undefined;
}

export function identityOutcome(context: {
  keepsPinned: boolean;
  hasIdentity: boolean;
}): PerfOutcome | undefined {
  if (context.keepsPinned) return 'skip';
  if (!context.hasIdentity) return 'no_record';
  return undefined;
}

export function perfErrorCode(error: unknown, stage = 'QUERY'): string {
  const name = (error as { name?: unknown } | null)?.name;
  if (name === 'ToolbarNetworkError') return `${stage}_NETWORK`;
  if (name === 'ToolbarAuthError') return `${stage}_AUTH`;
  return `${stage}_FAILED`;
}
