import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createToastStore, toastRaise } from './toastStore';

describe('toast store', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
  });
  afterEach(() => vi.useRealTimers());

  const store = () =>
    createToastStore({
      now: () => Date.now(),
      setTimeout: (run, ms) => setTimeout(run, ms),
      clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    });

  it('clears a toast 1,600 ms after it was shown', () => {
    const toasts = store();
    toasts.show('手机号已复制', 44);
    expect(toasts.getState()).toEqual({ id: 1_000_000, text: '手机号已复制', raise: 44 });
    vi.advanceTimersByTime(1599);
    expect(toasts.getState()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(toasts.getState()).toBeNull();
  });

  it('a newer toast replaces the old one and gets its own 1,600 ms', () => {
    const toasts = store();
    toasts.show('一');
    vi.advanceTimersByTime(1000);
    toasts.show('二');
    vi.advanceTimersByTime(1000);
    expect(toasts.getState()).toEqual({ id: 1_001_000, text: '二' });
    vi.advanceTimersByTime(600);
    expect(toasts.getState()).toBeNull();
  });
});

describe('toastRaise', () => {
  it.each([
    ['nothing to clear', '<div class="body"></div>', 0],
    ['the status bar', '<div class="index-module__statusBar" data-h="28"></div>', 28],
    [
      'the first of a composer and a status bar',
      '<div class="ant-sender" data-h="52"></div><div class="x_statusBar" data-h="28"></div>',
      52,
    ],
  ])('%s', (_case, html, raise) => {
    const page = document.createElement('div');
    page.innerHTML = html;
    for (const element of page.querySelectorAll<HTMLElement>('[data-h]')) {
      element.getBoundingClientRect = () => ({ height: Number(element.dataset.h) }) as DOMRect;
    }
    expect(toastRaise(page)).toBe(raise);
  });
});
