import { describe, expect, it, vi } from 'vitest';
import { createRootStore } from './rootStore';

describe('root store', () => {
  it('a new bound customer runs the change once and forgets the reviewed drafts', () => {
    const store = createRootStore(700);
    const changed = vi.fn();
    store.noteBoundCustomer('wxid_a', changed);
    store.noteReviewedDraft('s-1');
    store.noteReviewedDraft('s-1');
    expect(store.getState().reviewedDrafts).toEqual(['s-1']);
    store.noteBoundCustomer('wxid_a', changed);
    expect(changed).toHaveBeenCalledTimes(1);
    expect(store.getState().reviewedDrafts).toEqual(['s-1']);
    store.noteBoundCustomer('', changed);
    expect(changed).toHaveBeenCalledTimes(2);
    expect(store.getState().reviewedDrafts).toEqual([]);
  });

  it('an unchanged window height notifies nobody', () => {
    const store = createRootStore(700);
    const listener = vi.fn();
    store.subscribe(listener);
    store.setWindowHeight(700);
    store.setWindowHeight(500);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(store.getState().windowHeight).toBe(500);
  });
});
