// The page-wide state of the root that belongs to no other area: the sync flag, the window
// height, the purchase badge, the reviewed drafts and the account sheet, with the effects of a
// change of the bound customer.
import { createListeners } from '../shared/listeners';

export interface RootState {
  syncing: boolean;
  windowHeight: number;
  purchaseBadge: { wxId: string; on: boolean };
  reviewedDrafts: string[];
  // The bound customer's wx_id as last seen, to notice a change.
  boundWxId: string;
  sheetOpen: boolean;
}

export interface RootStore {
  getState(): RootState;
  subscribe(listener: () => void): () => void;
  // `onChange` runs when the wx_id differs from the one last noted (the pane and the body's
  // place go with the old customer).
  noteBoundCustomer(wxId: string, onChange: () => void): void;
  setSyncing(on: boolean): void;
  setWindowHeight(height: number): void;
  setPurchaseBadge(wxId: string, on: boolean): void;
  noteReviewedDraft(sessionId: string): void;
  setSheetOpen(open: boolean): void;
}

export function createRootStore(windowHeight: number): RootStore {
  let state: RootState = {
    syncing: false,
    windowHeight,
    purchaseBadge: { wxId: '', on: false },
    reviewedDrafts: [],
    boundWxId: '',
    sheetOpen: false,
  };
  const listeners = createListeners();
  const update = (patch: Partial<RootState>) => {
    state = { ...state, ...patch };
    listeners.notify();
  };

  return {
    getState: () => state,
    subscribe: listeners.subscribe,
    noteBoundCustomer(wxId, onChange) {
      if (wxId === state.boundWxId) return;
      onChange();
      update({ boundWxId: wxId, reviewedDrafts: [] });
    },
    setSyncing: (syncing) => update({ syncing }),
    setWindowHeight(height) {
      if (height !== state.windowHeight) update({ windowHeight: height });
    },
    setPurchaseBadge: (wxId, on) => update({ purchaseBadge: { wxId, on } }),
    noteReviewedDraft(sessionId) {
      if (!state.reviewedDrafts.includes(sessionId)) {
        update({ reviewedDrafts: [...state.reviewedDrafts, sessionId] });
      }
    },
    setSheetOpen: (sheetOpen) => update({ sheetOpen }),
  };
}
