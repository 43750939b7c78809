// One question of the consultation and what its streamed answer has delivered so far.
import { labelFor, member, isFields, wordedText, idOf } from '../../fields/readers';
import { toEvidenceItem, type EvidenceItem } from '../display/evidence';
import { readNoteRecord, type NoteRecord } from '../notes/noteRecord';
import { consultTexts, texts } from '../texts';

export interface Turn {
  id: string;
  question: string;
  conversationId: string;
  statusText: string;
  facts: EvidenceItem[];
  inferences: EvidenceItem[];
  unverified: EvidenceItem[];
  suggestions: EvidenceItem[];
  noteCandidate: NoteRecord | null;
  done: boolean;
  stopped: boolean;
  error: string;
}

export function newTurn(id: string, question: string, now: () => number = Date.now): Turn {
  return {
    id: id || `turn_${now()}`,
    question: question.trim(),
    conversationId: '',
    statusText: consultTexts.checking,
    facts: [],
    inferences: [],
    unverified: [],
    suggestions: [],
    noteCandidate: null,
    done: false,
    stopped: false,
    error: '',
  };
}

const evidenceLists = {
  fact: ['facts', texts.evidence.fact],
  inference: ['inferences', texts.evidence.inference],
  unverified: ['unverified', texts.evidence.unverified],
  suggestion: ['suggestions', texts.evidence.suggestion],
} as const;

function conversationOf(event: Record<string, unknown>, turn: Turn): string {
  return idOf(event.conversation_id) || turn.conversationId;
}

// What a finished answer's body may still bring: evidence and a proposed note add to it; a
// status, "done" or "error" would rewrite its result.
const addsToAnswer = new Set(['fact', 'inference', 'unverified', 'suggestion', 'note_candidate']);

export function applyTurnEvent(given: Turn | null | undefined, event: unknown): Turn {
  const turn = given ?? newTurn('', '');
  if (!isFields(event)) return turn;
  const type = wordedText(event.type);
  if (turn.done && !addsToAnswer.has(type)) return turn;
  switch (type) {
    case 'status': {
      const word = wordedText(event.status);
      return {
        ...turn,
        statusText:
          wordedText(event.text) ||
          labelFor(consultTexts.statusLabels, word) ||
          word ||
          turn.statusText,
        conversationId: conversationOf(event, turn),
      };
    }
    case 'fact':
    case 'inference':
    case 'unverified':
    case 'suggestion': {
      const unconfirmed = type === 'fact' && Boolean(event.unavailable);
      const [list, label] = evidenceLists[unconfirmed ? 'unverified' : type];
      const item = toEvidenceItem(event, label);
      return item === null ? turn : { ...turn, [list]: [...turn[list], item] };
    }
    case 'note_candidate': {
      // An unusable record, one without a text to confirm among them, is no proposal: it never
      // takes away the one on offer.
      const candidate = readNoteRecord(event.candidate ?? event.note ?? event);
      return candidate === null || candidate.text === ''
        ? turn
        : { ...turn, noteCandidate: candidate };
    }
    case 'done':
      return { ...turn, done: true, statusText: '', conversationId: conversationOf(event, turn) };
    case 'error':
      return {
        ...turn,
        done: true,
        statusText: '',
        error:
          wordedText(member(event, 'detail', 'message')) ||
          wordedText(event.message) ||
          wordedText(event.code) ||
          consultTexts.generationFailed,
      };
    default:
      return turn;
  }
}

export function stopTurn(turn: Turn): Turn {
  return { ...turn, done: true, stopped: true, statusText: consultTexts.stopped };
}
