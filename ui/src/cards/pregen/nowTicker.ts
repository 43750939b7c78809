import { useEffect, useState } from 'react';

// The current time, advancing every period while active (expiries pass by the clock alone).
export function useNowTicker(active: boolean, period: number, clock: () => number = Date.now) {
  const [now, setNow] = useState(clock);
  useEffect(() => {
    if (!active) return undefined;
    setNow(clock());
    const timer = setInterval(() => setNow(clock()), period);
    return () => clearInterval(timer);
  }, [active, period, clock]);
  return now;
}
