// Server-sent event streams: their frames, and the JSON values of the purchase streams' data lines.
export interface ParseFailure {
  err: string;
  type: string;
  raw: string;
}

export interface EventFrame {
  event: string;
  data: string[];
}

// Cuts a buffer of server-sent events into its complete frames (the "event:" name and the
// "data:" lines, trimmed) and answers the unfinished rest. Frames end at a blank line, written
// with line feeds or, unless the stream's reader says otherwise, with CRLF.
export function cutEventFrames(
  buffer: string,
  onFrame: (frame: EventFrame) => void,
  { crlfEnds = true }: { crlfEnds?: boolean } = {},
): string {
  const pieces = (crlfEnds ? buffer.replace(/\r\n/g, '\n') : buffer).split('\n\n');
  const rest = pieces.pop() ?? '';
  for (const piece of pieces) {
    const frame = piece.trim();
    if (frame === '') continue;
    let event = '';
    const data: string[] = [];
    for (const line of frame.split('\n')) {
      if (line.startsWith('event:')) event = line.slice('event:'.length).trim();
      else if (line.startsWith('data:')) data.push(line.slice('data:'.length).trim());
    }
    onFrame({ event, data });
  }
  return rest;
}

// The purchase streams: every data line is one JSON value, and only line feeds end a frame.
export function splitEventStream(
  buffer: string,
  onValue: (value: unknown) => void,
  options: { onParseError?: (failure: ParseFailure) => void } = {},
): string {
  const onFrame = ({ data }: EventFrame) => {
    for (const value of data) {
      if (value === '' || value === '[DONE]' || value.startsWith(':')) continue;
      let parsed: unknown;
      try {
        parsed = JSON.parse(value);
      } catch (error) {
        const failure = {
          err: (error as Error).message,
          type: (error as Error).name,
          raw: value.slice(0, 200),
        };
        console.warn('[B6-SSE-PARSE-FAIL]', failure);
        options.onParseError?.(failure);
        continue;
      }
      onValue(parsed);
    }
  };
  return cutEventFrames(buffer, onFrame, { crlfEnds: false });
}

// Reads a whole event-stream body, decoding it chunk by chunk.
export async function readEventStream(
  body: ReadableStream<Uint8Array>,
  onValue: (value: unknown) => void,
  options: { onParseError?: (failure: ParseFailure) => void } = {},
): Promise<void> {
  const decoder = new TextDecoder('utf-8');
  const reader = body.getReader();
  let buffer = '';
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    buffer = splitEventStream(buffer + decoder.decode(value, { stream: true }), onValue, options);
  }
  buffer += decoder.decode();
  if (buffer.trim() !== '') {
    splitEventStream(buffer.endsWith('\n\n') ? buffer : `${buffer}\n\n`, onValue, options);
  }
}
