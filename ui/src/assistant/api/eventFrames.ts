// The assistant's own event-stream splitter: "event:" names the type, several data lines of one
// frame are one JSON text, and what does not parse is dropped without a word.
import { isFields } from '../../fields/readers';

export type AssistantEvent = Record<string, unknown>;

// Hands every complete frame's event on and answers the unfinished rest.
export function splitEventFrames(text: string, onEvent: (event: AssistantEvent) => void): string {
  const pieces = text.replace(/\r\n/g, '\n').split('\n\n');
  const rest = pieces.pop() ?? '';
  for (const piece of pieces) {
    const frame = piece.trim();
    if (frame === '') continue;
    let name = '';
    const data: string[] = [];
    for (const line of frame.split('\n')) {
      if (line.startsWith('event:')) name = line.slice('event:'.length).trim();
      else if (line.startsWith('data:')) data.push(line.slice('data:'.length).trim());
    }
    const json = data.join('\n').trim();
    if (json === '' || json === '[DONE]') continue;
    let value: unknown;
    try {
      value = JSON.parse(json);
    } catch {
      continue;
    }
    if (!isFields(value)) continue;
    const type = value.type;
    if ((type === undefined || type === null || type === '') && name !== '') {
      value = { ...value, type: name };
    }
    onEvent(value as AssistantEvent);
  }
  return rest;
}
