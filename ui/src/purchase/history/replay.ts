// Rebuilds chat entries from the stored messages of a session: texts, images, system seeds and,
// per turn, a finished process timeline of the agent's notes and tool steps.
import {
  isFields,
  asFields,
  firstOf,
  wordedText,
  idOf,
  listOf,
  type Fields,
} from '../../fields/readers';
import {
  createProcess,
  processSetNote,
  processStepResult,
  type ProcessState,
} from '../../cards/timeline/processState';
import { uniqueKeys } from '../../shared/uniqueKeys';
import { hasChoices } from '../protocol/eventTexts';
import { replayTexts, turnTexts } from '../texts';

// `seqs`: the stored messages an entry shows (a timeline shows every step of its group).
export type ReplayEntry =
  | { key: string; seqs: number[]; role: 'user' | 'ai' | 'system'; kind: 'text'; text: string }
  | { key: string; seqs: number[]; role: 'tool'; kind: 'process'; process: ProcessState };

export function seqOf(message: unknown): number {
  const seq = isFields(message) ? message.seq : undefined;
  return typeof seq === 'number' && Number.isFinite(seq) && seq > 0 ? seq : 0;
}

export function sortHistory(messages: readonly unknown[]): Fields[] {
  return messages
    .filter(isFields)
    .map((message, index) => ({ message, index }))
    .sort((a, b) => seqOf(a.message) - seqOf(b.message) || a.index - b.index)
    .map(({ message }) => message);
}

export const renderable = (messages: readonly Fields[]) =>
  messages.filter((message) => message.message_type !== 'media_seed');

export function historyWatermark(messages: readonly unknown[], start: number): number {
  return messages.reduce<number>(
    (high, message) => Math.max(high, seqOf(message)),
    Math.max(0, start),
  );
}

export function processIndexOf(entries: readonly { key: string }[], start: number): number {
  return entries.reduce((high, entry) => {
    const match = /^replay-process-(\d+)$/.exec(entry.key);
    return match ? Math.max(high, Number(match[1])) : high;
  }, Math.floor(start));
}

// The stored history answer: an array, or an object holding it as "messages" or "items".
export function historyList(answer: unknown): unknown[] {
  if (Array.isArray(answer)) return answer;
  if (isFields(answer)) {
    if (Array.isArray(answer.messages)) return answer.messages;
    if (Array.isArray(answer.items)) return answer.items;
  }
  return [];
}

export const contentText = (content: unknown) =>
  typeof content === 'string'
    ? content
    : isFields(content) && typeof content.text === 'string'
      ? content.text
      : '';

// The page's word to the agent on the operator's behalf: the chat does not show it.
export const isSystemRelay = (message: Fields) =>
  asFields(message.content).source === 'system_relay';

// Whose a stored text is as the chat shows it: the operator's when its role says so, else the
// agent's, whatever word the role holds.
export const textRoleOf = (message: Fields) => (message.role === 'user' ? 'user' : 'ai');

// The content's name, else the message's; a blank one lets the other speak.
const toolNameOf = (message: Fields) =>
  firstOf(asFields(message.content), ['tool_name'], idOf) || firstOf(message, ['tool_name'], idOf);

export function replayPurchaseHistory(
  messages: readonly unknown[] | null | undefined,
  { turnStartIndex = 0 }: { turnStartIndex?: number } = {},
): ReplayEntry[] {
  const entries: ReplayEntry[] = [];
  let counter =
    Number.isFinite(turnStartIndex) && turnStartIndex > 0 ? Math.floor(turnStartIndex) : 0;
  type Group = { key: string; seqs: number[]; process: ProcessState };
  let group: Group | null = null;

  const openGroup = (seq: number) => {
    if (!group) {
      counter += 1;
      group = { key: `replay-process-${counter}`, seqs: [], process: createProcess(0) };
    }
    group.seqs.push(seq);
    return group;
  };
  const commit = (open: Group) => {
    const entry: ReplayEntry = {
      key: open.key,
      seqs: [...open.seqs],
      role: 'tool',
      kind: 'process',
      process: { ...open.process, active: false, done: true },
    };
    const at = entries.findIndex((item) => item.key === open.key);
    if (at < 0) entries.push(entry);
    else entries[at] = entry;
  };

  const replayed = new Set<number>();
  for (const message of messages ?? []) {
    if (!isFields(message)) continue;
    const seq = seqOf(message);
    // A stored message the history lists again is shown once.
    if (replayed.has(seq)) continue;
    if (seq > 0) replayed.add(seq);
    const content = message.content;
    const text = contentText(content);
    switch (message.message_type) {
      case 'system_seed':
        // A seed without words shows nothing, so it is no message of the chat either.
        if (text.trim())
          entries.push({
            key: `replay-system-seed-${seq}`,
            seqs: [seq],
            role: 'system',
            kind: 'text',
            text,
          });
        break;
      case 'text': {
        if (isSystemRelay(message)) break;
        const role = textRoleOf(message);
        if (role === 'user') group = null;
        // A text without words shows nothing, so it is no message of the chat.
        if (text.trim() === '') break;
        entries.push({ key: `replay-text-${seq}-${role}`, seqs: [seq], role, kind: 'text', text });
        break;
      }
      case 'progress':
        if (text.trim()) {
          const open = openGroup(seq);
          open.process = processSetNote(open.process, text);
          commit(open);
        }
        break;
      case 'tool_call':
      case 'tool_result': {
        const toolName = toolNameOf(message);
        if (!toolName) break;
        const fields = asFields(content);
        const call = message.message_type === 'tool_call';
        const success = call || fields.success !== false;
        const summary =
          firstOf(fields, ['summary'], idOf)
            || (success ? turnTexts.stepDone : turnTexts.stepFailed);
        const open = openGroup(seq);
        open.process = processStepResult(open.process, {
          toolName,
          success,
          summary,
          detail: call ? undefined : (fields.detail ?? undefined),
        });
        commit(open);
        break;
      }
      case 'image': {
        group = null;
        const fields = asFields(content);
        const name = wordedText(fields.filename) || replayTexts.imageFallbackName;
        const result = idOf(fields.recognition_result);
        const line = replayTexts.image(name);
        entries.push({
          key: `replay-image-${seq}`,
          seqs: [seq],
          role: 'user',
          kind: 'text',
          text: result ? `${line}\n${replayTexts.recognition(result)}` : line,
        });
        break;
      }
      default:
        break;
    }
  }
  // Messages without a seq would share a key: each after the first takes one of its own.
  const keys = uniqueKeys(entries.map((entry) => entry.key));
  return entries.map((entry, index) => ({ ...entry, key: keys[index] }));
}

export interface PendingChoice {
  kind: 'kefu_options' | 'activity_choice';
  question: string;
  options: unknown[];
}

export function pendingChoiceOf(sorted: readonly unknown[]): PendingChoice | null {
  let pending: PendingChoice | null = null;
  for (const message of sorted) {
    if (!isFields(message)) continue;
    const content = asFields(message.content);
    const name = toolNameOf(message);
    if (message.message_type === 'tool_call' && name === 'ask_kefu_options') {
      const args = asFields(content.args);
      if (hasChoices(args.options)) {
        const question = typeof args.question === 'string' ? args.question : '';
        pending = { kind: 'kefu_options', question, options: listOf(args.options) };
      }
    } else if (message.message_type === 'tool_result' && name === 'preview_purchase_form') {
      const ask = asFields(asFields(asFields(content.result).data).activity_ask);
      if (hasChoices(ask.options)) {
        const question = typeof ask.question === 'string' ? ask.question : '';
        pending = { kind: 'activity_choice', question, options: listOf(ask.options) };
      } else if (pending?.kind === 'activity_choice') {
        pending = null;
      }
    } else if (message.message_type === 'text' && message.role === 'user') {
      pending = null;
    }
  }
  return pending;
}
