import { describe, expect, it, vi } from 'vitest';
import { createRootStore } from './rootStore';

function setUp() {
  let scrollTop = 0;
  const effects = {
    closePaneAtOnce: vi.fn(),
    bodyScrollTop: () => scrollTop,
    restoreBodyScroll: vi.fn(),
    scrollBodyToTop: vi.fn(),
  };
  const store = createRootStore(effects, 700);
  return { store, effects, scrollTo: (top: number) => (scrollTop = top) };
}

describe('root store', () => {
  it('the purchase button remembers the place, and switching back restores it once', () => {
    const { store, effects, scrollTo } = setUp();
    store.switchTool('order');
    scrollTo(420);
    store.openPurchase();
    expect(store.getState().tool).toBe('ai');
    store.switchTool('order');
    expect(effects.restoreBodyScroll).toHaveBeenCalledWith(420);
    store.switchTool('ai');
    store.switchTool('order');
    expect(effects.restoreBodyScroll).toHaveBeenCalledTimes(1);
  });

  it('switching to another tool than the remembered one goes to the top and forgets it', () => {
    const { store, effects, scrollTo } = setUp();
    scrollTo(300);
    store.openPurchase();
    store.switchTool('order');
    store.switchTool('customer');
    expect(effects.restoreBodyScroll).not.toHaveBeenCalled();
    expect(effects.closePaneAtOnce).toHaveBeenCalledTimes(3);
  });

  it('switching to the current tool does nothing', () => {
    const { store, effects } = setUp();
    const listener = vi.fn();
    store.subscribe(listener);
    store.switchTool('customer');
    expect(listener).not.toHaveBeenCalled();
    expect(effects.closePaneAtOnce).not.toHaveBeenCalled();
  });

  it('a new bound customer closes the pane, goes to the top, forgets the place and the drafts', () => {
    const { store, effects, scrollTo } = setUp();
    store.noteBoundCustomer('wxid_a');
    store.noteReviewedDraft('s-1');
    store.noteReviewedDraft('s-1');
    expect(store.getState().reviewedDrafts).toEqual(['s-1']);
    scrollTo(200);
    store.openPurchase();
    effects.closePaneAtOnce.mockClear();
    effects.scrollBodyToTop.mockClear();

    store.noteBoundCustomer('wxid_a');
    expect(effects.closePaneAtOnce).not.toHaveBeenCalled();
    store.noteBoundCustomer('');
    expect(effects.closePaneAtOnce).toHaveBeenCalledTimes(1);
    expect(effects.scrollBodyToTop).toHaveBeenCalledTimes(1);
    expect(store.getState().reviewedDrafts).toEqual([]);
    store.switchTool('customer');
    expect(effects.restoreBodyScroll).not.toHaveBeenCalled();
  });
});
