// The customer assistant's backend: brief, conversations, note actions, manual notes, read marks
// and the streamed question.
import {
  member,
  isFields,
  wordedText,
  jsonOfText,
  listOf,
  firstOfEach,
} from '../../fields/readers';
import { hostFetch } from '../../host/fetch/hostFetch';
import { hostStreamFetch } from '../../host/fetch/hostStreamFetch';
import { idSegment } from '../../host/fetch/pathSegment';
import {
  assistantBase,
  assistantHeaders,
  assistantQuery,
  readAssistantError,
  type FetchImpl,
} from './assistantRequest';
import { splitEventFrames, type AssistantEvent } from './eventFrames';

export interface CustomerContext {
  customerWxId: string;
  csWxUin: string;
  csWxId?: string;
}

interface Call {
  signal?: AbortSignal;
  fetchImpl?: FetchImpl;
}

const jsonHeaders = () => assistantHeaders({ 'Content-Type': 'application/json' });

async function call(path: string, init: RequestInit & Call): Promise<unknown> {
  const { fetchImpl = hostFetch, signal, method = 'GET', headers, body } = init;
  const response = await fetchImpl(`${assistantBase}${path}`, {
    method,
    headers: headers as Record<string, string>,
    body,
    signal,
    credentials: 'include',
  });
  if (!response.ok) throw await readAssistantError(response);
  return jsonOfText(await response.text().catch(() => '')) ?? null;
}

const contextQuery = (context: CustomerContext) =>
  assistantQuery([
    ['customer_wx_id', context.customerWxId],
    ['cs_wx_uin', context.csWxUin],
    ['cs_wx_id', context.csWxId],
  ]);

// Missing members of a body go as empty texts; the work account's chat id only when given.
function contextBody(context: CustomerContext, rest: Record<string, unknown> = {}) {
  const body: Record<string, unknown> = {
    customer_wx_id: wordedText(context.customerWxId),
    cs_wx_uin: wordedText(context.csWxUin),
    ...rest,
  };
  if (wordedText(context.csWxId) !== '') body.cs_wx_id = wordedText(context.csWxId);
  return body;
}

export function fetchAssistantBrief(options: CustomerContext & Call): Promise<unknown> {
  return call(`/brief${contextQuery(options)}`, { ...options, headers: assistantHeaders() });
}

export async function listAssistantConversations(options: CustomerContext & Call) {
  const answer = await call(`/conversations${contextQuery(options)}`, {
    ...options,
    headers: assistantHeaders(),
  });
  // An entry that is no record names no conversation: it is neither listed nor counted. One
  // listed again is taken once; those without an id stand each for itself (a trimmed id never
  // starts with a blank).
  const records = listOf(Array.isArray(answer) ? answer : member(answer, 'items')).filter(isFields);
  return firstOfEach(
    records,
    (record) => conversationIdOf(record) || ` ${records.indexOf(record)}`,
  );
}

// A conversation's id: its "conversation_id", else its "id"; empty without either.
export const conversationIdOf = (conversation: unknown) =>
  wordedText(member(conversation, 'conversation_id')) || wordedText(member(conversation, 'id'));

// Ids that a path would read as a step up or a step in place never leave the page.
export function noteActionPath(noteId: string, action: string): string {
  const [id, verb] = [noteId.trim(), action.trim()];
  const [idPart, verbPart] = [idSegment(id), idSegment(verb)];
  if (idPart === null) throw new Error(`invalid note path segment: ${id}`);
  if (verbPart === null) throw new Error(`invalid note path segment: ${verb}`);
  return `/notes/${idPart}/${verbPart}`;
}

export interface NoteActionOptions extends Call {
  noteId: string;
  action: string;
  text?: string;
  customerWxId: string;
  csWxUin: string;
}

export async function applyNoteAction(options: NoteActionOptions): Promise<unknown> {
  const path = noteActionPath(options.noteId, options.action);
  const body = contextBody({ customerWxId: options.customerWxId, csWxUin: options.csWxUin });
  if (options.text !== undefined) body.text = String(options.text);
  return call(path, {
    ...options,
    method: 'POST',
    headers: jsonHeaders(),
    body: JSON.stringify(body),
  });
}

export async function createManualNote(
  options: CustomerContext & Call & { text: string },
): Promise<unknown> {
  return call('/notes', {
    ...options,
    method: 'POST',
    headers: jsonHeaders(),
    body: JSON.stringify(contextBody(options, { text: wordedText(options.text) })),
  });
}

export async function markAssistantRead(
  options: CustomerContext & Call & { target?: string; id: string },
): Promise<void> {
  const body = contextBody(options, { target: options.target ?? 'alert', id: options.id ?? '' });
  await call('/read', {
    ...options,
    method: 'POST',
    headers: jsonHeaders(),
    body: JSON.stringify(body),
  });
}

export interface AskOptions extends CustomerContext {
  conversationId?: string;
  question: string;
  signal?: AbortSignal;
  onEvent(event: AssistantEvent): void;
  streamImpl?: FetchImpl;
}

// Resolves when the answer has ended; an aborted answer ends quietly and delivers nothing more.
export async function askAssistant(options: AskOptions): Promise<void> {
  const { signal, onEvent, streamImpl = hostStreamFetch } = options;
  const body = contextBody(options, { message: wordedText(options.question) });
  const conversationId = wordedText(options.conversationId);
  if (conversationId !== '') body.conversation_id = conversationId;

  const response = await streamImpl(`${assistantBase}/ask`, {
    method: 'POST',
    headers: assistantHeaders({ 'Content-Type': 'application/json', Accept: 'text/event-stream' }),
    body: JSON.stringify(body),
    signal,
    credentials: 'include',
  });
  if (!response.ok || !response.body) throw await readAssistantError(response);

  const reader = response.body.getReader();
  const cancel = () => {
    reader.cancel().catch(() => {});
  };
  if (signal?.aborted) {
    cancel();
    return;
  }
  signal?.addEventListener('abort', cancel, { once: true });
  const deliver = (event: AssistantEvent) => {
    if (!signal?.aborted) onEvent(event);
  };
  const decoder = new TextDecoder('utf-8');
  let buffer = '';
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (signal?.aborted) return;
      if (done) break;
      buffer = splitEventFrames(buffer + decoder.decode(value, { stream: true }), deliver);
    }
    buffer += decoder.decode();
    if (buffer.trim() !== '') splitEventFrames(`${buffer}\n`, deliver);
  } catch (error) {
    if (signal?.aborted) return;
    throw error;
  } finally {
    signal?.removeEventListener('abort', cancel);
    try {
      reader.releaseLock();
    } catch {
      // Released already.
    }
  }
}
