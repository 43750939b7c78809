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

export function freshAssistantState(contextKey: string): AssistantState {
  return {
    contextKey,
    brief: null,
    briefLoading: false,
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
