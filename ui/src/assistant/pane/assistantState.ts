// The assistant's record for one customer context; another context always starts fresh.
import type { LocalChatResult } from '../coverage/localChat';
import type { Turn } from '../consult/turn';
import { emptyNotesState, type NotesState } from '../notes/noteRecord';
import type { ReadAlertRecord } from '../tier/alerts';

export interface AssistantState {
  contextKey: string;
  brief: Record<string, unknown> | null;
  briefLoading: boolean;
  briefError: string;
  localChatState: LocalChatResult | null;
  notesState: NotesState;
  readAlertKeys: ReadAlertRecord;
  selectedAlertKey: string;
  turns: Turn[];
  streaming: boolean;
  activeConversationId: string;
  askInput: string;
  conversations: unknown[];
}

// A context whose brief is about to load reads as loading from its first render.
export function freshAssistantState(contextKey: string, briefLoading = false): AssistantState {
  return {
    contextKey,
    brief: null,
    briefLoading,
    briefError: '',
    localChatState: null,
    notesState: emptyNotesState,
    readAlertKeys: {},
    selectedAlertKey: '',
    turns: [],
    streaming: false,
    activeConversationId: '',
    askInput: '',
    conversations: [],
  };
}
