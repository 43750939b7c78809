// The page starts its development host at mount when the address turns it on.
import { createMockHost, type MockHost, type MockTimers } from './mockHost';
import { readMockSwitches, type MockSwitches } from './switches';

export function startMockHost(
  window: Window,
  switches: MockSwitches = readMockSwitches(window.location),
  timers?: MockTimers,
): MockHost | undefined {
  if (!switches.enabled) return undefined;
  const mock = createMockHost(window, switches.options, timers);
  mock.start();
  return mock;
}
