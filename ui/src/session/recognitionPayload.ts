// The fields of a "toolbar.recognition" payload, read once.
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

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

export function readRecognition(payload: unknown): RecognitionPayload {
  const event = (typeof payload === 'object' && payload !== null ? payload : {}) as Record<
    string,
    unknown
  >;
  return {
    seq: event.seq,
    state: text(event.state),
    title: text(event.title),
    isGroup: event.isGroup === true,
    errorCode: text(event.errorCode),
    wxid: text(event.wxid),
    lookup: text(event.lookup),
    t0: event.t0,
    reason: text(event.reason),
    recognitionEpoch: text(event.recognitionEpoch),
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
