// The fields of a "toolbar.recognition" payload, read once.
import { asFields, wordedText } from '../fields/readers';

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
    state: wordedText(event.state),
    title: wordedText(event.title),
    isGroup: event.isGroup === true,
    errorCode: wordedText(event.errorCode),
    wxid: wordedText(event.wxid),
    lookup: wordedText(event.lookup),
    t0: event.t0,
    reason: wordedText(event.reason),
    recognitionEpoch: wordedText(event.recognitionEpoch),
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
