// The customer assistant's surface for the root view.
//
// The root calls `useAssistant(...)` (root/useAssistant.ts) once: it creates the one store of the
// page with the window's clock and timers, feeds it the customer context on every change
// (`setInput({ authed, customerWxId, csWxUin, csWxId, csName })`), reads it with
// `useSyncExternalStore(store.subscribe, store.getSnapshot)` and answers the props of the home
// view, the ask bar, the discover bar and the four side panes (`assistantRootProps`). The
// derivations it uses (`identityGate`, `isErpLinked`, `assistantViews`, `askBarShown`,
// `memoryButtonLabel`, `customerFollowups`) and the store's actions (sendAsk, stopAsk,
// continueAsk, setAskInput, retryBrief, mutateNote, restoreNote, createManualNote, openAlert;
// `stop()` on unmount) are exported below as well.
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
export { useAssistant } from './root/useAssistant';
export type { AssistantRootProps } from './root/assistantProps';
