// jsdom lacks two browser facilities that the component libraries rely on.
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

// Local times are the operators' (UTC+8), so that a UTC slip shows in every date test.
process.env.TZ = 'Asia/Shanghai';

if (typeof window.matchMedia === 'undefined') {
  window.matchMedia = (query: string) =>
    ({
      matches: false,
      media: query,
      onchange: null,
      addListener: () => {},
      removeListener: () => {},
      addEventListener: () => {},
      removeEventListener: () => {},
      dispatchEvent: () => false,
    }) as MediaQueryList;
}

if (typeof window.ResizeObserver === 'undefined') {
  window.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
}

afterEach(cleanup);
