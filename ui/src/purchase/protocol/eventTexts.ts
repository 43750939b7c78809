// Texts the chat makes out of agent answers: option questions, agent errors, stream failures.
import {
  ownMember,
  isFields,
  firstGiven,
  firstOf,
  idOf,
  jsonOfText,
  listOf,
  type Fields,
} from '../../fields/readers';
import { turnTexts } from '../texts';

// An option without words is no choice: it is left out of the list.
const choiceLabels = (options: unknown) =>
  listOf(options)
    .map(optionLabel)
    .filter((label) => label !== '');

// A question whose options all lack words asks nothing: it is skipped.
export const hasChoices = (options: unknown) => choiceLabels(options).length > 0;

export function choiceText(question: unknown, options: unknown): string {
  const head =
    typeof question === 'string' && question.trim() ? question : turnTexts.choiceFallback;
  const lines = choiceLabels(options)
    .map((label, index) => `${index + 1}. ${label}`)
    .join('\n');
  return [head, lines, turnTexts.choiceAnswer].filter((block) => block !== '').join('\n\n');
}

// An option object shows its label, else its value.
function optionLabel(option: unknown): string {
  return isFields(option) ? firstOf(option, ['label', 'text', 'value'], idOf) : idOf(option);
}

export interface AssistantErrorText {
  isDraftTerminal: boolean;
  displayMsg: string;
}

export function assistantErrorText(value: unknown): AssistantErrorText {
  if (typeof value !== 'string')
    return { isDraftTerminal: false, displayMsg: turnTexts.assistantFault };
  if (value.includes('draft_status_submitted')) {
    return { isDraftTerminal: true, displayMsg: turnTexts.draftSubmitted };
  }
  if (value.includes('draft_status_cancelled')) {
    return { isDraftTerminal: true, displayMsg: turnTexts.draftCancelled };
  }
  return { isDraftTerminal: false, displayMsg: value };
}

const detailLimit = 120;

function listText(list: unknown[]): string {
  return list
    .map((entry) => (isFields(entry) ? firstOf(entry, ['msg', 'message'], idOf) : ''))
    .filter((text) => text !== '')
    .join('；');
}

function detailText(detail: string): string {
  const parsed = jsonOfText(detail);
  if (!isFields(parsed)) return detail;
  // A reason without words (blank, a list of blanks, a record) lets the next one speak; when
  // none speaks, blanks say nothing and a record shows as the whole text.
  for (const name of ['detail', 'message']) {
    const text = reasonText(ownMember(parsed, name));
    if (text !== '') return text;
  }
  const inner = firstGiven(parsed, ['detail', 'message']) ?? parsed.detail ?? parsed.message;
  return typeof inner === 'string' || Array.isArray(inner) ? '' : detail;
}

function reasonText(value: unknown): string {
  if (typeof value === 'string') return value.trim();
  return Array.isArray(value) ? listText(value) : '';
}

export function streamFailureText(failure: unknown): string {
  const status = (failure as { status?: unknown } | null)?.status;
  if (typeof status !== 'number') return turnTexts.readFailed;
  const raw = (failure as { detail?: unknown }).detail;
  const detail = Array.from(detailText(typeof raw === 'string' ? raw : '').trim())
    .slice(0, detailLimit)
    .join('');
  return detail ? turnTexts.requestFailedDetail(status, detail) : turnTexts.requestFailed(status);
}

// The result object of a submission: the answer's "detail", else its "data", else itself.
export function orderResultOf(answer: unknown): Fields {
  if (!isFields(answer)) return {};
  if (isFields(answer.detail)) return answer.detail;
  if (isFields(answer.data)) return answer.data;
  return answer;
}
