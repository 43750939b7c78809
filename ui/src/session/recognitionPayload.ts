// The fields of a "toolbar.recognition" payload, read once.
import { asFields, stringOf } from '../fields/readers';

export interface RecognitionPayload {
  seq: unknown;
  state: string;
  title: string;
  isGroup: boolean;
  errorCode: string;
  wxid: string;
  lookup: string;
  t0: unknown;
  reason: string;
  recognitionEpoch: string;
}

export function readRecognition(payload: unknown): RecognitionPayload {
  const event = asFields(payload);
  return {
    seq: event.seq,
    state: stringOf(event.state),
    title: stringOf(event.title),
    isGroup: event.isGroup === true,
    errorCode: stringOf(event.errorCode),
    wxid: stringOf(event.wxid),
    lookup: stringOf(event.lookup),
    t0: event.t0,
    reason: stringOf(event.reason),
    recognitionEpoch: stringOf(event.recognitionEpoch),
  };
}

// The last recognition taken in; a copy is kept with every automatic binding.
export interface LastRecognition {
  seq: number | null;
  state: string;
  errorCode: string;
  wxid: string;
}

export const emptyRecognition: LastRecognition = { seq: null, state: '', errorCode: '', wxid: '' };

export function noteRecognition(payload: RecognitionPayload): LastRecognition {
  const { seq } = payload;
  return {
    seq: typeof seq === 'number' && Number.isFinite(seq) ? seq : null,
    state: payload.state,
    errorCode: payload.errorCode,
    wxid: payload.wxid,
  };
}
