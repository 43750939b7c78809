import { useEffect, useState } from 'react';

export const nowTickMs = 15000;

// The panel's clock: it moves every 15 s while something on screen counts down.
export function useNow(ticking: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!ticking) return undefined;
    setNow(Date.now());
    const timer = window.setInterval(() => setNow(Date.now()), nowTickMs);
    return () => window.clearInterval(timer);
  }, [ticking]);
  return now;
}
