// The customer assistant's surface for the root view.
//
// The root creates one store with its fetch pair, clock, timers and view hooks, feeds it the
// context on every change, and reads it with `useSyncExternalStore(store.subscribe,
// store.getSnapshot)`:
//   const assistant = createAssistantStore({ now, timers, view: { openPane, closePane,
//     showCustomerTab, focusAskInput, notify } });
//   assistant.setInput({ authed, customerWxId, csWxUin, csWxId, csName });
// Derived on every render: `identityGate(...)`, `isErpLinked(...)`,
// `assistantViews(state, linked, csWxId)` (tier, trend, alerts, shown alert, coverage),
// `askBarShown(...)`, `memoryButtonLabel(state.notesState)`, `customerFollowups(items, wxId)`.
// Actions: sendAsk, stopAsk, continueAsk, setAskInput, retryBrief, mutateNote, restoreNote,
// createManualNote, openAlert; `stop()` on unmount.
export { createAssistantStore, focusDelayMs } from './pane/assistantStore';
export type { AssistantInput, AssistantStore, AssistantView } from './pane/assistantStore';
export type { AssistantState } from './pane/assistantState';
export { freshAssistantState } from './pane/assistantState';
export { assistantContextKey } from './pane/contextKey';
export { identityGate, type IdentityGate, type GateInput } from './pane/identityGate';
export { isErpLinked } from './pane/erpLinked';
export { askBarShown, assistantViews, memoryButtonLabel } from './pane/assistantViews';
export type { AssistantViews } from './pane/assistantViews';
export { customerFollowups } from './pane/progressItems';
export { alertAsOfText } from './tier/alerts';
export { paneTexts } from './texts';
