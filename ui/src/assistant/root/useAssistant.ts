// The root's handle on the customer assistant: one store for the page, fed the current customer
// context, read through `useSyncExternalStore`, and its views' props for this render.
import type { InputRef } from 'antd';
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { freshAssistantState } from '../pane/assistantState';
import { createAssistantStore } from '../pane/assistantStore';
import { assistantContextKey } from '../pane/contextKey';
import type { AssistantInput } from '../pane/assistantStore';
import {
  assistantRootProps,
  type AssistantRootInput,
  type AssistantRootProps,
} from './assistantProps';

// The state, the store and the context's own fields come from the hook itself.
type OwnFields =
  | 'state'
  | 'store'
  | 'editingTurnId'
  | 'setEditingTurnId'
  | 'askInputRef'
  | 'authed'
  | 'csWxId'
  | 'csName';

export type UseAssistantInput = Omit<AssistantRootInput, OwnFields> & {
  context: AssistantInput;
  notify(text: string): void;
};

export function useAssistant(input: UseAssistantInput): AssistantRootProps {
  const hooks = useRef(input.actions);
  hooks.current = input.actions;
  const notify = useRef<(text: string) => void>(() => {});
  const askInputRef = useRef<InputRef>(null);
  const [editingTurnId, setEditingTurnId] = useState('');
  const [store] = useState(() =>
    createAssistantStore({
      now: Date.now,
      timers: {
        setTimeout: (run, ms) => window.setTimeout(run, ms),
        clearTimeout: (handle) => window.clearTimeout(handle as number),
      },
      view: {
        openPane: (key) => hooks.current.openPane(key),
        closePane: () => hooks.current.closePane(),
        showCustomerTab: () => hooks.current.switchTool('customer'),
        focusAskInput: () => askInputRef.current?.focus(),
        notify: (text) => notify.current(text),
      },
    }),
  );
  notify.current = input.notify;
  useEffect(() => () => store.stop(), [store]);

  const { authed, customerWxId, csWxUin, csWxId, csName } = input.context;
  useEffect(() => {
    store.setInput({ authed, customerWxId, csWxUin, csWxId, csName });
  }, [store, authed, customerWxId, csWxUin, csWxId, csName]);

  const stored = useSyncExternalStore(store.subscribe, store.getSnapshot);
  // The store hears of a new context only after this render; until then its state belongs to
  // the previous customer and must not be shown beside the new one.
  const key = assistantContextKey({ customerWxId, csWxUin, csWxId });
  const loads = authed && customerWxId.trim() !== '';
  const fresh = useMemo(() => freshAssistantState(key, loads), [key, loads]);
  const state = stored.contextKey === key ? stored : fresh;
  return assistantRootProps({
    ...input,
    authed,
    csWxId: csWxId.trim(),
    csName: (csName ?? '').trim(),
    state,
    store,
    editingTurnId,
    setEditingTurnId,
    askInputRef,
  });
}
