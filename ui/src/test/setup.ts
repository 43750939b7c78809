// jsdom lacks two browser facilities that the component libraries rely on.
import { cleanup, configure } from '@testing-library/react';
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

// Views answer within a second on a quiet machine; a loaded one must not turn that into a failure.
configure({ asyncUtilTimeout: 10_000 });

afterEach(cleanup);
