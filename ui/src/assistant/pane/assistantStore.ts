// The assistant of the open customer as a plain store: loading the brief, the consultation, note
// actions and alerts. Every result is applied only to the context (and load) that asked for it.
import { labelFor, member, isFields, idOf } from '../../fields/readers';
import { readUserFields } from '../../host/auth/loginStorage';
import {
  applyNoteAction,
  askAssistant,
  createManualNote as sendManualNote,
  fetchAssistantBrief,
  listAssistantConversations,
  markAssistantRead,
} from '../api/assistantApi';
import { AssistantError, type FetchImpl } from '../api/assistantRequest';
import type { AssistantEvent } from '../api/eventFrames';
import { applyTurnEvent, newTurn, stopTurn, type Turn } from '../consult/turn';
import { readLocalChatRecent, type Invoke, type LocalChatResult } from '../coverage/localChat';
import { applyNoteChange, type NoteAction } from '../notes/noteChange';
import {
  chinaTimeText,
  emptyNotesState,
  groupNotes,
  isConfirmedNote,
  readNoteRecord,
  type NoteRecord,
  type NotesState,
} from '../notes/noteRecord';
import { apiTexts, consultTexts, noteTexts, paneTexts } from '../texts';
import { markAlertsRead } from '../tier/alerts';
import { freshAssistantState, type AssistantState } from './assistantState';
import { createUnsettledNoteChanges } from './unsettledNoteChanges';
import { assistantContextKey, type AssistantContext } from './contextKey';
import { createListeners } from '../../shared/listeners';

export const focusDelayMs = 180;

type MutatingAction = Exclude<NoteAction, 'create_manual' | 'restore'>;

export interface Timers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

// What the root does for the store: panes, tabs, the question input's focus and toasts.
export interface AssistantView {
  openPane(key: string): void;
  closePane(): void;
  showCustomerTab(): void;
  focusAskInput(): void;
  notify(text: string): void;
}

export interface AssistantStoreDeps {
  fetchImpl?: FetchImpl;
  streamImpl?: FetchImpl;
  invokeImpl?: Invoke;
  now(): number;
  timers: Timers;
  view: AssistantView;
  // The stored user's name for note actions; the login keys by default.
  userName?(): string;
}

export interface AssistantInput extends AssistantContext {
  authed: boolean;
  // The work account's display name, the operator of a note action when the user has none.
  csName?: string;
}

export interface NoteActionInput {
  text?: string;
}

const noInput: AssistantInput = {
  authed: false,
  customerWxId: '',
  csWxUin: '',
  csWxId: '',
};

function storedUserName(): string {
  const user = readUserFields();
  return (user.nickname ?? '').trim() || (user.username ?? '').trim();
}

const codeOf = (error: unknown) => idOf(member(error, 'code'));

// The note record a note request's answer carries, else the answer itself.
const returnedNote = (answer: unknown) =>
  member(answer, 'note') ?? member(answer, 'data', 'note') ?? answer;

// A note the operator confirmed is never offered again, even when an answer repeats it.
function applyAnswerEvent(turn: Turn, event: AssistantEvent, notes: NotesState): Turn {
  const next = applyTurnEvent(turn, event);
  const offered = next.noteCandidate;
  if (offered === turn.noteCandidate || offered === null) return next;
  return isConfirmedNote(notes, offered.id) ? turn : next;
}

// A note confirmed meanwhile (in another sidebar, say) is no longer on offer in an answer.
function withoutConfirmedOffer(turn: Turn, notes: NotesState): Turn {
  const offered = turn.noteCandidate;
  return offered && isConfirmedNote(notes, offered.id) ? { ...turn, noteCandidate: null } : turn;
}

// The note an answer's box offers is the one its buttons act on, even when a brief loaded since
// does not list it.
function withOfferedNote(notes: NotesState, offered: NoteRecord | null | undefined): NotesState {
  const listed = [...notes.effective, ...notes.candidates, ...notes.unclassified];
  if (!offered || listed.some((note) => note.id === offered.id)) return notes;
  return { ...notes, candidates: [offered, ...notes.candidates] };
}

// The operator reads words, never a code: the backend's worded error, a status as the request
// failure with its status, anything else as the request failure.
function turnErrorText(error: unknown): string {
  if (error instanceof AssistantError && error.message.trim() !== '') return error.message.trim();
  const message = error instanceof Error ? error.message.trim() : '';
  const status = /^http_(\d{3})$/.exec(message);
  return status ? apiTexts.requestFailed(Number(status[1])) : consultTexts.requestFailed;
}

export function createAssistantStore(deps: AssistantStoreDeps) {
  const listeners = createListeners();
  let input: AssistantInput = noInput;
  let state = freshAssistantState(assistantContextKey(noInput));
  let loadSeq = 0;
  let briefLoad: AbortController | null = null;
  let asking: AbortController | null = null;
  // Every answer body still open, including finished answers whose body has not ended yet.
  const openBodies = new Set<AbortController>();
  const abortBodies = () => {
    for (const body of openBodies) body.abort();
    openBodies.clear();
    asking = null;
  };
  let focusTimer: unknown = null;
  const unsettled = createUnsettledNoteChanges();

  const currentKey = () => assistantContextKey(input);
  const hasCustomer = () => input.customerWxId.trim() !== '';
  const emit = () => {
    listeners.notify();
  };
  // Changes the state of `key` when it is the current context; anything else is dropped.
  const change = (key: string, update: (previous: AssistantState) => Partial<AssistantState>) => {
    if (key !== currentKey()) return;
    const previous = state.contextKey === key ? state : freshAssistantState(key);
    state = { ...previous, ...update(previous) };
    emit();
  };
  const changeTurn = (key: string, id: string, update: (turn: Turn) => Turn) =>
    change(key, (previous) => ({
      turns: previous.turns.map((turn) => (turn.id === id ? update(turn) : turn)),
    }));
  // Whether the turn already has its result (its "done" or "error" arrived, or it was stopped).
  const answered = (key: string, id: string) =>
    key === currentKey() &&
    state.contextKey === key &&
    state.turns.some((turn) => turn.id === id && turn.done);
  const context = () => ({
    customerWxId: input.customerWxId.trim(),
    csWxUin: input.csWxUin.trim(),
    csWxId: input.csWxId.trim(),
  });

  function loadAssistant() {
    if (!hasCustomer()) return;
    const key = currentKey();
    briefLoad?.abort();
    const controller = new AbortController();
    briefLoad = controller;
    const seq = ++loadSeq;
    unsettled.briefAsked(key);
    const { signal } = controller;
    change(key, () => ({ briefLoading: true, briefError: '' }));
    const ctx = context();
    const stillAsked = () => !signal.aborted && key === currentKey();
    const failed = (message: string) =>
      change(key, () => ({ briefLoading: false, briefError: message || paneTexts.briefFailed }));

    fetchAssistantBrief({ ...ctx, signal, fetchImpl: deps.fetchImpl }).then(
      (answer) => {
        if (!stillAsked() || seq !== loadSeq) return;
        // An answer without a brief in it (no record, or an empty one) is a failed read: the
        // tier and sources would otherwise read as still loading.
        if (!isFields(answer) || Object.keys(answer).length === 0) return failed('');
        const brief = answer;
        const notesState = unsettled.overBrief(groupNotes(member(brief, 'notes')));
        change(key, (previous) => ({
          brief,
          briefLoading: false,
          briefError: '',
          notesState,
          turns: previous.turns.map((turn) => withoutConfirmedOffer(turn, notesState)),
          readAlertKeys: markAlertsRead(previous.readAlertKeys, member(brief, 'alerts')),
        }));
      },
      (error: unknown) => {
        if (!stillAsked() || seq !== loadSeq) return;
        failed(error instanceof AssistantError ? error.message.trim() : '');
      },
    );
    readLocalChatRecent({
      csWxId: ctx.csWxId,
      customerWxId: ctx.customerWxId,
      invokeImpl: deps.invokeImpl,
    }).then((localChatState: LocalChatResult) => {
      if (stillAsked()) change(key, () => ({ localChatState }));
    });
    listAssistantConversations({ ...ctx, signal, fetchImpl: deps.fetchImpl }).then(
      (conversations) => {
        if (stillAsked()) change(key, () => ({ conversations }));
      },
      () => {},
    );
  }

  // A new context, or a change of login: nothing of the previous one stays or arrives late.
  function setInput(next: AssistantInput) {
    const previousKey = currentKey();
    const previousAuthed = input.authed;
    input = next;
    if (currentKey() === previousKey && next.authed === previousAuthed) return;
    briefLoad?.abort();
    briefLoad = null;
    abortBodies();
    loadSeq += 1;
    const loads = next.authed && hasCustomer();
    state = freshAssistantState(currentKey(), loads);
    emit();
    if (loads) loadAssistant();
  }

  function retryBrief() {
    if (input.authed && hasCustomer()) loadAssistant();
  }

  function sendAsk(text: string) {
    const question = text.trim();
    if (question === '' || !hasCustomer()) return;
    const key = currentKey();
    asking?.abort();
    const controller = new AbortController();
    asking = controller;
    openBodies.add(controller);
    const { signal } = controller;
    const turn = newTurn(`turn_${deps.now()}`, question);
    const conversationId = state.contextKey === key ? state.activeConversationId : '';
    change(key, (previous) => ({
      askInput: '',
      streaming: true,
      turns: [...previous.turns, turn],
    }));
    // Only the newest answer owns the streaming flag.
    const endStreaming = () => {
      if (asking !== controller) return;
      asking = null;
      change(key, () => ({ streaming: false }));
    };
    // A body that gives the turn no event it takes is no answer: it ends as a failure.
    let heard = false;
    const onEvent = (event: AssistantEvent) => {
      change(key, (previous) => {
        const { notesState } = previous;
        const turns = previous.turns.map((entry) =>
          entry.id === turn.id ? applyAnswerEvent(entry, event, notesState) : entry,
        );
        const before = previous.turns.find((entry) => entry.id === turn.id);
        const applied = turns.find((entry) => entry.id === turn.id);
        // A note proposed again after it was confirmed counts: the body did say something.
        if (before !== undefined && applyTurnEvent(before, event) !== before) heard = true;
        const candidate = applied?.noteCandidate;
        const isNew =
          candidate != null &&
          candidate !== before?.noteCandidate &&
          !notesState.candidates.some((note) => note.id === candidate.id);
        return {
          turns,
          activeConversationId: applied?.conversationId || previous.activeConversationId,
          notesState: isNew
            ? { ...notesState, candidates: [candidate, ...notesState.candidates] }
            : notesState,
        };
      });
      // The answer is complete: its body may still add to it until it ends, but nothing it
      // does later changes the result, and the operator has nothing left to stop.
      if (answered(key, turn.id)) endStreaming();
    };

    const ask = { ...context(), conversationId, question, signal, onEvent };
    askAssistant({ ...ask, streamImpl: deps.streamImpl })
      .then(
        () => {
          if (answered(key, turn.id)) return;
          const error = heard ? '' : consultTexts.generationFailed;
          changeTurn(key, turn.id, (entry) =>
            signal.aborted ? stopTurn(entry) : { ...entry, done: true, statusText: '', error },
          );
        },
        (error: unknown) => {
          if (answered(key, turn.id)) return;
          changeTurn(key, turn.id, (entry) =>
            signal.aborted
              ? stopTurn(entry)
              : { ...entry, done: true, statusText: '', error: turnErrorText(error) },
          );
        },
      )
      .finally(() => {
        openBodies.delete(controller);
        endStreaming();
      });
  }

  function stopAsk() {
    asking?.abort();
    asking = null;
    change(currentKey(), (previous) => {
      const last = previous.turns[previous.turns.length - 1];
      return {
        streaming: false,
        turns:
          last && !last.done
            ? [...previous.turns.slice(0, -1), stopTurn(last)]
            : previous.turns,
      };
    });
  }

  function continueAsk(text?: string) {
    deps.view.closePane();
    deps.view.showCustomerTab();
    const question = (text ?? '').trim();
    if (question !== '') change(currentKey(), () => ({ askInput: question }));
    if (focusTimer !== null) deps.timers.clearTimeout(focusTimer);
    focusTimer = deps.timers.setTimeout(() => {
      focusTimer = null;
      deps.view.focusAskInput();
    }, focusDelayMs);
  }

  // The operator and time of a note action, in the zone of the server's note times.
  const stamp = () => ({ confirmedBy: operator(), confirmedAt: chinaTimeText(deps.now()) });

  function operator() {
    const user = (deps.userName ?? storedUserName)();
    return user || (input.csName ?? '').trim() || noteTexts.currentOperator;
  }

  // Optimistic: the change shows at once; a failure says so and reloads the server's notes.
  function mutateNote(action: MutatingAction, id: string, options: NoteActionInput = {}) {
    const key = currentKey();
    const noteChange = { ...stamp(), now: deps.now, text: options.text };
    const turns = state.contextKey === key ? state.turns : [];
    const offered = turns.find((turn) => turn.noteCandidate?.id === id)?.noteCandidate;
    const applyChange = (notes: NotesState) =>
      applyNoteChange(withOfferedNote(notes, offered), action, id, noteChange);
    change(key, (previous) => ({
      notesState: applyChange(previous.notesState),
      turns: previous.turns.map((turn) =>
        turn.noteCandidate?.id === id ? { ...turn, noteCandidate: null } : turn,
      ),
    }));
    if (!hasCustomer()) return;
    const ctx = context();
    const settled = unsettled.made(key, applyChange);
    applyNoteAction({
      noteId: id,
      action,
      text: options.text,
      customerWxId: ctx.customerWxId,
      csWxUin: ctx.csWxUin,
      fetchImpl: deps.fetchImpl,
    }).then(
      () => settled(false),
      (error: unknown) => {
        settled(true);
        const failures = noteTexts.actionFailures;
        deps.view.notify(labelFor(failures, codeOf(error)) ?? failures.other);
        retryBrief();
      },
    );
  }

  // Pessimistic: nothing changes before the server has answered.
  function restoreNote(id: string) {
    if (!hasCustomer()) return;
    const key = currentKey();
    const ctx = context();
    applyNoteAction({
      noteId: id,
      action: 'restore',
      customerWxId: ctx.customerWxId,
      csWxUin: ctx.csWxUin,
      fetchImpl: deps.fetchImpl,
    }).then(
      (answer) => {
        const note = returnedNote(answer);
        const restoredAt = deps.now();
        const restore = { ...stamp(), note, now: () => restoredAt };
        const applyRestore = (notes: NotesState) => applyNoteChange(notes, 'restore', id, restore);
        change(key, (previous) => ({ notesState: applyRestore(previous.notesState) }));
        unsettled.taken(key, applyRestore);
        deps.view.notify(noteTexts.restoredToast);
      },
      (error: unknown) => {
        const failures = noteTexts.restoreFailures;
        deps.view.notify(labelFor(failures, codeOf(error)) ?? failures.other);
      },
    );
  }

  // Optimistic: the note shows at once under a local id, and under the backend's once it has it.
  function createManualNote(text: string) {
    const note = text.trim();
    if (note === '') return;
    const key = currentKey();
    const local = { ...stamp(), text: note, id: `manual_${deps.now()}` };
    let stored: unknown;
    const addNote = (notes: NotesState) => {
      const effective = notes.effective.filter((entry) => entry.id !== local.id);
      return applyNoteChange({ ...notes, effective }, 'create_manual', '', {
        ...local,
        note: stored,
      });
    };
    // A brief read after the backend took the note lists it under an id the page did not know
    // when the note was added; a note with the same words shown then is another note.
    const shown = state.contextKey === key ? state.notesState : emptyNotesState;
    const earlier = new Set(
      [...shown.effective, ...shown.candidates, ...shown.unclassified]
        .filter((entry) => entry.text === note)
        .map((entry) => entry.id),
    );
    const listsNote = (notes: NotesState) =>
      notes.effective.some(
        (entry) => entry.state === 'confirmed' && entry.text === note && !earlier.has(entry.id),
      );
    const overBrief = (notes: NotesState) =>
      stored === undefined && listsNote(notes) ? notes : addNote(notes);
    change(key, (previous) => ({ notesState: addNote(previous.notesState) }));
    if (!hasCustomer()) return;
    const { customerWxId, csWxUin } = context();
    const settled = unsettled.made(key, overBrief);
    sendManualNote({ customerWxId, csWxUin, text: note, fetchImpl: deps.fetchImpl }).then(
      (answer) => {
        settled(false);
        const returned = returnedNote(answer);
        if (readNoteRecord(returned) === null) return;
        stored = returned;
        change(key, (previous) => {
          const notesState = addNote(previous.notesState);
          const turns = previous.turns.map((turn) => withoutConfirmedOffer(turn, notesState));
          return { notesState, turns };
        });
      },
      () => {
        settled(true);
        deps.view.notify(noteTexts.manualFailed);
        retryBrief();
      },
    );
  }

  function openAlert(alertKey: string) {
    const key = currentKey();
    change(key, (previous) => ({
      selectedAlertKey: alertKey,
      readAlertKeys: markAlertsRead(
        previous.readAlertKeys,
        member(previous.brief, 'alerts'),
        alertKey,
      ),
    }));
    if (hasCustomer()) {
      const read = { ...context(), target: 'alert', id: alertKey, fetchImpl: deps.fetchImpl };
      markAssistantRead(read).catch(() => {});
    }
    deps.view.openPane(paneTexts.panes.alert);
  }

  return {
    subscribe: listeners.subscribe,
    // The state of the current context; a state of another context reads as fresh.
    getSnapshot(): AssistantState {
      const key = currentKey();
      if (state.contextKey !== key) state = freshAssistantState(key);
      return state;
    },
    setInput,
    retryBrief,
    sendAsk,
    stopAsk,
    continueAsk,
    setAskInput: (text: string) => change(currentKey(), () => ({ askInput: text })),
    mutateNote,
    restoreNote,
    createManualNote,
    openAlert,
    stop() {
      briefLoad?.abort();
      abortBodies();
      if (focusTimer !== null) deps.timers.clearTimeout(focusTimer);
      listeners.clear();
    },
  };
}

export type AssistantStore = ReturnType<typeof createAssistantStore>;
