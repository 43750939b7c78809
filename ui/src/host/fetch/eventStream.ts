// Splits a server-sent event buffer into the JSON values of its "data:" lines.
export interface ParseFailure {
  err: string;
  type: string;
  raw: string;
}

export function splitEventStream(
  buffer: string,
  onValue: (value: unknown) => void,
  options: { onParseError?: (failure: ParseFailure) => void } = {},
): string {
  const pieces = buffer.split('\n\n');
  const rest = pieces.pop() ?? '';
  for (const piece of pieces) {
    if (piece.trim() === '') continue;
    for (const line of piece.split('\n')) {
      if (!line.startsWith('data:')) continue;
      const value = line.slice('data:'.length).trim();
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
  }
  return rest;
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
