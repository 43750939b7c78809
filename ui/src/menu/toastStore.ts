// The page's one toast: a newer one replaces it; each disappears 1,600 ms after it was shown.
import { createListeners } from '../shared/listeners';


export interface ToastMessage {
  id: number;
  text: string;
  // Pixels above the usual place, to clear a composer or the status bar.
  raise?: number;
}

export interface ToastEnvironment {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface ToastStore {
  getState(): ToastMessage | null;
  subscribe(listener: () => void): () => void;
  show(text: string, raise?: number): void;
  dispose(): void;
}

export const toastMs = 1600;

export function createToastStore(env: ToastEnvironment): ToastStore {
  let toast: ToastMessage | null = null;
  let timer: unknown = null;
  const listeners = createListeners();
  const set = (next: ToastMessage | null) => {
    toast = next;
    listeners.notify();
  };
  const stopTimer = () => {
    if (timer !== null) env.clearTimeout(timer);
    timer = null;
  };
  return {
    getState: () => toast,
    subscribe: listeners.subscribe,
    show(text, raise) {
      stopTimer();
      set(raise === undefined ? { id: env.now(), text } : { id: env.now(), text, raise });
      timer = env.setTimeout(() => {
        timer = null;
        set(null);
      }, toastMs);
    },
    dispose() {
      stopTimer();
      listeners.clear();
    },
  };
}

// A copy toast rises above the first chat composer or status bar on the page.
export function toastRaise(page: ParentNode): number {
  const cover = page.querySelector('.ant-sender, [class*="statusBar"]');
  return cover === null ? 0 : cover.getBoundingClientRect().height;
}
