import { isFields, firstOf, wordedText, idOf, listOf } from '../../fields/readers';
import {
  confirmRemark,
  previewOf,
  remarkNamesWithOrder,
  type ConfirmPayload,
} from './confirmPayload';
import { confirmationTexts, quickActionPrefixes } from './texts';

export interface RemarkQuote {
  key: string;
  text: string;
  active: boolean;
  prompt: string;
}

export function isQuotableText(text: unknown): boolean {
  const trimmed = wordedText(text);
  return trimmed !== '' && !quickActionPrefixes.some((prefix) => trimmed.startsWith(prefix));
}

export function remarkConfirmPrompt(text: string): string {
  const trimmed = text.trim();
  return trimmed === '' ? '' : confirmationTexts.remarkConfirm(trimmed);
}

const payloadCandidateNames = [
  'remark_candidates',
  'remarkCandidates',
  'quote_remark_candidates',
  'quoteRemarkCandidates',
  'customer_raw_remarks',
];
const previewCandidateNames = ['remark_candidates', 'remarkCandidates'];

function candidateText(entry: unknown): string {
  return isFields(entry)
    ? firstOf(entry, ['text', 'content', 'remark', 'label', 'value'], idOf)
    : idOf(entry);
}

// Texts the operator may take over as the order remark with one click.
export function remarkQuotes(payload: ConfirmPayload, latestUserMessage = ''): RemarkQuote[] {
  const preview = previewOf(payload);
  const list = firstOf(payload, payloadCandidateNames, listOf).length
    ? firstOf(payload, payloadCandidateNames, listOf)
    : firstOf(preview, previewCandidateNames, listOf);
  const candidates = [
    ...list.map(candidateText),
    firstOf(payload, ['raw_remark_quote'], idOf) || firstOf(preview, ['raw_remark_quote'], idOf),
    firstOf(payload, ['source_quote_text'], idOf) || firstOf(preview, ['source_quote_text'], idOf),
    latestUserMessage,
  ];
  const remark = confirmRemark(payload, remarkNamesWithOrder);
  const texts: string[] = [];
  for (const candidate of candidates) {
    const text = candidate.trim();
    if (isQuotableText(text) && !texts.includes(text)) texts.push(text);
  }
  return texts.map((text, position) => ({
    key: `remark-quote-${position}-${Array.from(text).slice(0, 16).join('')}`,
    text,
    active: text === remark,
    prompt: remarkConfirmPrompt(text),
  }));
}
