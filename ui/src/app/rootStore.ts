// The page-wide state of the root that belongs to no other area: the tool shown, the floating
// purchase button's remembered place, the sync flag, the window height, the purchase badge and
// the reviewed drafts and the account sheet, with the effects of a change of the bound customer.
import type { ToolKey } from './tools';

export interface RootState {
  tool: ToolKey;
  syncing: boolean;
  windowHeight: number;
  purchaseBadge: { wxId: string; on: boolean };
  reviewedDrafts: string[];
  // The bound customer's wx_id as last seen, to notice a change.
  boundWxId: string;
  sheetOpen: boolean;
}

export interface RootEffects {
  closePaneAtOnce(): void;
  bodyScrollTop(): number;
  // Scrolls the body back to where it was, within the restore window.
  restoreBodyScroll(top: number): void;
  scrollBodyToTop(): void;
}

export interface RootStore {
  getState(): RootState;
  subscribe(listener: () => void): () => void;
  switchTool(tool: ToolKey): void;
  // The floating purchase button: remembers where the operator was and opens the purchase chat.
  openPurchase(): void;
  noteBoundCustomer(wxId: string): void;
  setSyncing(on: boolean): void;
  setWindowHeight(height: number): void;
  setPurchaseBadge(wxId: string, on: boolean): void;
  noteReviewedDraft(sessionId: string): void;
  setSheetOpen(open: boolean): void;
}

export function createRootStore(effects: RootEffects, windowHeight: number): RootStore {
  let state: RootState = {
    tool: 'customer',
    syncing: false,
    windowHeight,
    purchaseBadge: { wxId: '', on: false },
    reviewedDrafts: [],
    boundWxId: '',
    sheetOpen: false,
  };
  let remembered: { tool: ToolKey; scrollTop: number } | null = null;
  const listeners = new Set<() => void>();
  const update = (patch: Partial<RootState>) => {
    state = { ...state, ...patch };
    for (const listener of [...listeners]) listener();
  };

  const switchTool = (tool: ToolKey) => {
    if (tool === state.tool) return;
    effects.closePaneAtOnce();
    const position = remembered;
    remembered = null;
    update({ tool });
    if (position !== null && position.tool === tool) effects.restoreBodyScroll(position.scrollTop);
    else effects.scrollBodyToTop();
  };

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    switchTool,
    openPurchase() {
      const position = { tool: state.tool, scrollTop: effects.bodyScrollTop() };
      switchTool('ai');
      remembered = position;
    },
    noteBoundCustomer(wxId) {
      if (wxId === state.boundWxId) return;
      effects.closePaneAtOnce();
      remembered = null;
      effects.scrollBodyToTop();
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
