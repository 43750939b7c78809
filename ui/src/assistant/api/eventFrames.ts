// The assistant's own event-stream splitter: "event:" names the type, several data lines of one
// frame are one JSON text, and what does not parse is dropped without a word.
import { isFields, jsonOfText } from '../../fields/readers';
import { cutEventFrames } from '../../host/fetch/eventStream';

export type AssistantEvent = Record<string, unknown>;

// Hands every complete frame's event on and answers the unfinished rest.
export function splitEventFrames(text: string, onEvent: (event: AssistantEvent) => void): string {
  return cutEventFrames(text, ({ event: name, data }) => {
    const json = data.join('\n').trim();
    if (json === '' || json === '[DONE]') return;
    const value = jsonOfText(json);
    if (!isFields(value)) return;
    const type = value.type;
    const named = (type === undefined || type === null || type === '') && name !== '';
    onEvent(named ? { ...value, type: name } : value);
  });
}
