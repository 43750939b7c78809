// The telemetry record of a customer bound by hand.
import { pageVersion } from '../host/transport/protocol';
import type { BindingSource } from './sessionState';

export type ManualBindEvent = 'manual_bind_applied' | 'manual_correction';

export interface RecognitionNote {
  seq: number | null;
  state: string;
  errorCode: string;
}

export interface ManualBindOptions {
  now: number;
  hostVersion: string;
  sellerWxId: string;
  // The record as it stood before the pin.
  sessionSeq: number | null;
  prevBindingSource: BindingSource | '';
  sinceBindMs: number | null;
  matchType: string;
  candidateCount: number;
  // The recognition that the automatic binding was made from.
  bindingRecognition: RecognitionNote;
  keyword?: unknown;
  count?: number;
}

export function manualBindRecord(event: ManualBindEvent, options: ManualBindOptions) {
  const recognition = options.bindingRecognition;
  return {
    event,
    ts: options.now,
    page_ver: pageVersion,
    host_ver: options.hostVersion,
    seller_wxid: options.sellerWxId,
    session_seq: options.sessionSeq ?? null,
    prev_binding_source: options.prevBindingSource,
    since_bind_ms: options.sinceBindMs ?? null,
    match_type: options.matchType,
    candidate_count: options.candidateCount ?? 0,
    recog_seq: recognition.seq ?? null,
    recog_state: recognition.state,
    error_code: recognition.errorCode,
    manual_action: 'search',
    query_len: typeof options.keyword === 'string' ? options.keyword.trim().length : 0,
    ...(options.count === undefined ? {} : { count: options.count }),
  };
}
