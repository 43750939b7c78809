import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  browserPaneEnvironment,
  createPaneNavigation,
  type PaneEnvironment,
} from './paneNavigation';

// A body whose content is only `height` tall: scrolling clamps to it, as a browser does.
class FakeBody {
  height = 10_000;
  private top = 0;
  get scrollTop() {
    return this.top;
  }
  set scrollTop(value: number) {
    this.top = Math.max(0, Math.min(value, this.height));
  }
}

const frameMs = 16;

function setUp() {
  const body = new FakeBody();
  const opener = { focus: vi.fn(), attached: true };
  const env: PaneEnvironment = {
    now: () => Date.now(),
    setTimeout: (run, ms) => setTimeout(run, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    requestFrame: (run) => setTimeout(run, frameMs),
    body: () => body,
    focusedElement: () => opener,
    inDocument: (element) => (element as typeof opener).attached,
  };
  const panes = createPaneNavigation<'customer' | 'order' | 'ai'>('customer', env);
  return { panes, body, opener };
}

type Panes = ReturnType<typeof setUp>['panes'];
const search = { key: 'search', title: '搜索客户' };
const detail = { key: 'order-detail', title: '订单详情' };

describe('pane navigation', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('opens one pane, ready 240 ms later; a second open changes nothing', () => {
    const { panes } = setUp();
    panes.openPane(search);
    panes.openPane(detail);
    expect(panes.getState()).toMatchObject({ depth: 1, entry: search, ready: false });
    vi.advanceTimersByTime(239);
    expect(panes.getState().ready).toBe(false);
    vi.advanceTimersByTime(1);
    expect(panes.getState().ready).toBe(true);
  });

  it('ignores an entry without a key', () => {
    const { panes } = setUp();
    panes.openPane({ key: '', title: 'x' });
    expect(panes.getState().depth).toBe(0);
  });

  it.each([
    ['one close', [0], 160],
    ['a second close restarting the slide-out', [0, 100], 260],
  ])('slides out: %s pops the pane at %i ms', (_case, closesAt, poppedAt) => {
    const { panes } = setUp();
    panes.openPane(detail);
    let elapsed = 0;
    for (const at of closesAt) {
      vi.advanceTimersByTime(at - elapsed);
      elapsed = at;
      panes.closePane();
    }
    expect(panes.getState().closing).toBe(true);
    vi.advanceTimersByTime(poppedAt - elapsed - 1);
    expect(panes.getState().depth).toBe(1);
    vi.advanceTimersByTime(1);
    expect(panes.getState()).toMatchObject({ depth: 0, entry: null, closing: false, ready: false });
  });

  it.each([
    ['content back at once', 0, null, 300],
    ['content back within the 5 s window', 3000, null, 300],
    ['content back only after 5 s', 6000, null, 100],
    ['the operator scrolling meanwhile', 3000, 1000, 100],
  ])('restores the scroll after a slide-out: %s', (_case, contentAfter, wheelAt, finalTop) => {
    const { panes, body } = setUp();
    body.scrollTop = 300;
    panes.openPane(detail);
    body.height = 100; // the body re-rendered shorter while the pane covered it
    panes.closePane();
    vi.advanceTimersByTime(160);
    if (wheelAt !== null) {
      vi.advanceTimersByTime(wheelAt);
      panes.cancelScrollRestore();
    }
    vi.advanceTimersByTime(contentAfter - (wheelAt ?? 0));
    body.height = 10_000;
    vi.advanceTimersByTime(5000);
    expect(body.scrollTop).toBe(finalTop);
  });

  it('closes at once without restoring and cancels a running slide-out', () => {
    const { panes, body } = setUp();
    body.scrollTop = 300;
    panes.openPane(detail);
    body.scrollTop = 0;
    panes.closePane();
    panes.closePaneNow();
    expect(panes.getState().depth).toBe(0);
    panes.openPane(search);
    vi.advanceTimersByTime(1000);
    expect(panes.getState()).toMatchObject({ entry: search, ready: true });
    expect(body.scrollTop).toBe(0);
  });

  it.each([
    ['still in the document', true, 1],
    ['gone from the document', false, 0],
  ])('returns the focus to the opener %s', (_case, attached, focusCalls) => {
    const { panes, opener } = setUp();
    panes.openPane(detail);
    opener.attached = attached;
    panes.closePane();
    vi.advanceTimersByTime(160 + frameMs);
    expect(opener.focus).toHaveBeenCalledTimes(focusCalls);
  });

  it('switching tools closes the pane at once and scrolls the body to the top', () => {
    const { panes, body } = setUp();
    body.scrollTop = 400;
    panes.openPane(detail);
    panes.switchTool('order');
    panes.switchTool('order');
    expect(panes.getState()).toMatchObject({ tool: 'order', depth: 0 });
    expect(body.scrollTop).toBe(0);
  });

  it('coming back to a tool left keeping its place restores its scroll once', () => {
    const { panes, body } = setUp();
    body.scrollTop = 400;
    panes.switchToolKeepingPlace('ai');
    expect(body.scrollTop).toBe(0);
    panes.switchTool('customer');
    vi.advanceTimersByTime(frameMs);
    expect(body.scrollTop).toBe(400);
    panes.switchTool('order');
    panes.switchTool('customer');
    vi.advanceTimersByTime(frameMs);
    expect(body.scrollTop).toBe(0);
  });

  it.each([
    ['returning from the pane', (panes: Panes) => panes.returnFromPane()],
    ['a pinned customer change', (panes: Panes) => panes.resetForCustomer({ keepPlace: true })],
  ])('%s closes the pane at once and brings the body back', (_case, close) => {
    const { panes, body } = setUp();
    body.scrollTop = 300;
    panes.openPane(search);
    body.scrollTop = 0;
    close(panes);
    expect(panes.getState().depth).toBe(0);
    vi.advanceTimersByTime(frameMs);
    expect(body.scrollTop).toBe(300);
  });

  it('a customer change forgets the kept place', () => {
    const { panes, body } = setUp();
    body.scrollTop = 400;
    panes.switchToolKeepingPlace('ai');
    panes.openPane(detail);
    panes.resetForCustomer({ keepPlace: false });
    panes.switchTool('customer');
    vi.advanceTimersByTime(frameMs);
    expect(panes.getState().depth).toBe(0);
    expect(body.scrollTop).toBe(0);
  });
});

describe('browserPaneEnvironment', () => {
  it('remembers a focused element only, and knows when it left the document', () => {
    const env = browserPaneEnvironment(() => null);
    (document.activeElement as HTMLElement | null)?.blur();
    expect(env.focusedElement()).toBeNull();
    const opener = document.createElement('button');
    document.body.append(opener);
    opener.focus();
    expect(env.focusedElement()).toBe(opener);
    expect(env.inDocument(opener)).toBe(true);
    opener.remove();
    expect(env.inDocument(opener)).toBe(false);
  });
});
