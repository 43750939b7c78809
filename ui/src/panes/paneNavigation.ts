// The one-level pane over the body, the selected tool and the body's scroll position around
// them: slide-in and slide-out timing, scroll restore and focus return.
import { createListeners } from '../shared/listeners';


export interface PaneEntry<Item = unknown> {
  key: string;
  title: string;
  item?: Item;
}

export interface PaneNavigationState<Tool extends string = string> {
  tool: Tool;
  depth: 0 | 1;
  entry: PaneEntry | null;
  closing: boolean;
  ready: boolean;
}

export interface ScrollBody {
  scrollTop: number;
}

export interface Focusable {
  focus(): void;
}

export interface PaneEnvironment {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  requestFrame(run: () => void): unknown;
  // The scrolling body, when mounted.
  body(): ScrollBody | null;
  focusedElement(): Focusable | null;
  inDocument(element: Focusable): boolean;
}

export const paneTimings = {
  slideOutMs: 160,
  readyMs: 240,
  restoreWindowMs: 5000,
  restoreTolerancePx: 2,
} as const;

interface RestoreTarget {
  top: number;
  expireAt: number;
}

export interface PaneNavigation<Tool extends string = string> {
  getState(): PaneNavigationState<Tool>;
  subscribe(listener: () => void): () => void;
  openPane(entry: PaneEntry): void;
  closePane(): void;
  closePaneNow(): void;
  // Closes at once and brings the body back to where it stood when the pane opened.
  returnFromPane(): void;
  switchTool(tool: Tool): void;
  // Switches and remembers where the body stood, so that coming back restores it.
  switchToolKeepingPlace(tool: Tool): void;
  // The bound customer changed: the pane closes at once and the kept tool place goes; the body
  // goes to the top, or, with `keepPlace` (a pin), back to where it stood when the pane opened.
  resetForCustomer(options: { keepPlace: boolean }): void;
  // The operator scrolled (wheel or touch on the body).
  cancelScrollRestore(): void;
  dispose(): void;
}

export function createPaneNavigation<Tool extends string>(
  initialTool: Tool,
  env: PaneEnvironment,
): PaneNavigation<Tool> {
  let state: PaneNavigationState<Tool> = {
    tool: initialTool,
    depth: 0,
    entry: null,
    closing: false,
    ready: false,
  };
  const listeners = createListeners();
  let openedAtScroll = 0;
  let openedFrom: Focusable | null = null;
  let toolPlace: { tool: Tool; scrollTop: number } | null = null;
  let restoreTarget: RestoreTarget | null = null;
  let restoreScheduled = false;
  let readyTimer: unknown = null;
  let slideOutTimer: unknown = null;

  const update = (change: Partial<PaneNavigationState<Tool>>) => {
    state = { ...state, ...change };
    listeners.notify();
  };
  const clearTimer = (handle: unknown) => {
    if (handle !== null) env.clearTimeout(handle);
  };
  const bodyTop = () => env.body()?.scrollTop ?? 0;

  const restoreStep = () => {
    restoreScheduled = false;
    const body = env.body();
    if (restoreTarget === null || body === null) return;
    if (env.now() > restoreTarget.expireAt) {
      restoreTarget = null;
      return;
    }
    body.scrollTop = restoreTarget.top;
    if (Math.abs(body.scrollTop - restoreTarget.top) <= paneTimings.restoreTolerancePx) {
      restoreTarget = null;
      return;
    }
    scheduleRestore();
  };
  function scheduleRestore() {
    if (restoreScheduled) return;
    restoreScheduled = true;
    env.requestFrame(restoreStep);
  }
  const restoreTo = (top: number) => {
    restoreTarget = { top, expireAt: env.now() + paneTimings.restoreWindowMs };
    scheduleRestore();
  };

  // The opener gets the focus back once the pane is gone and the body is usable again.
  const returnFocus = () => {
    const opener = openedFrom;
    openedFrom = null;
    if (opener === null) return;
    env.requestFrame(() => {
      if (env.inDocument(opener)) opener.focus();
    });
  };

  const pop = () => {
    clearTimer(slideOutTimer);
    clearTimer(readyTimer);
    slideOutTimer = null;
    readyTimer = null;
    update({ depth: 0, entry: null, closing: false, ready: false });
    returnFocus();
  };

  const closePaneNow = () => {
    if (state.depth === 0) return;
    pop();
  };

  const returnFromPane = () => {
    if (state.depth === 0) return;
    pop();
    restoreTo(openedAtScroll);
  };

  const switchTool = (tool: Tool) => {
    if (tool === state.tool) return;
    closePaneNow();
    const place = toolPlace;
    toolPlace = null;
    update({ tool });
    if (place !== null && place.tool === tool) {
      restoreTo(place.scrollTop);
    } else {
      restoreTarget = null;
      const body = env.body();
      if (body !== null) body.scrollTop = 0;
    }
  };

  return {
    getState: () => state,
    subscribe: listeners.subscribe,
    openPane(entry) {
      if (entry.key === '' || state.depth !== 0) return;
      openedAtScroll = bodyTop();
      openedFrom = env.focusedElement();
      update({ depth: 1, entry, closing: false, ready: false });
      readyTimer = env.setTimeout(() => {
        readyTimer = null;
        update({ ready: true });
      }, paneTimings.readyMs);
    },
    closePane() {
      if (state.depth === 0) return;
      clearTimer(slideOutTimer);
      if (!state.closing) update({ closing: true });
      slideOutTimer = env.setTimeout(() => {
        slideOutTimer = null;
        pop();
        restoreTo(openedAtScroll);
      }, paneTimings.slideOutMs);
    },
    closePaneNow,
    returnFromPane,
    switchTool,
    switchToolKeepingPlace(tool) {
      if (tool === state.tool) return;
      const place = { tool: state.tool, scrollTop: bodyTop() };
      switchTool(tool);
      toolPlace = place;
    },
    resetForCustomer({ keepPlace }) {
      toolPlace = null;
      if (keepPlace) {
        returnFromPane();
        return;
      }
      closePaneNow();
      restoreTarget = null;
      const body = env.body();
      if (body !== null) body.scrollTop = 0;
    },
    cancelScrollRestore() {
      restoreTarget = null;
    },
    dispose() {
      clearTimer(slideOutTimer);
      clearTimer(readyTimer);
      slideOutTimer = null;
      readyTimer = null;
      restoreTarget = null;
      listeners.clear();
    },
  };
}

// The page's environment: the window's timers and frames, the given body element.
export function browserPaneEnvironment(body: () => HTMLElement | null): PaneEnvironment {
  return {
    now: () => Date.now(),
    setTimeout: (run, ms) => window.setTimeout(run, ms),
    clearTimeout: (handle) => window.clearTimeout(handle as number),
    requestFrame: (run) => window.requestAnimationFrame(run),
    body,
    focusedElement: () => {
      const active = document.activeElement;
      return active instanceof HTMLElement && active !== document.body ? active : null;
    },
    inDocument: (element) => element instanceof Node && document.contains(element),
  };
}
