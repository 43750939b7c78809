// The page's greeting: "toolbar.ready" at once and on a 1.5 s interval until "toolbar.init"
// arrives, at most three times, with a hard stop after 20 s.
import type { Bridge } from './bridge';
import { PageEventType, pageCapabilities, pageProtocolVersion } from './protocol';

export const readyIntervalMs = 1500;
export const readyHardStopMs = 20000;
const maxResends = 2;

export interface Greeting {
  stop(): void;
}

// `initArrived` tells whether the page's handler has seen "toolbar.init".
export function greetHost(bridge: Bridge, initArrived: () => boolean): Greeting {
  let resends = 0;
  const sendReady = () =>
    bridge.emit(PageEventType.ready, {
      protoVersion: pageProtocolVersion,
      capabilities: [...pageCapabilities],
    });
  sendReady();
  const interval = setInterval(() => {
    if (initArrived() || resends >= maxResends) {
      clearInterval(interval);
      return;
    }
    resends += 1;
    sendReady();
  }, readyIntervalMs);
  const hardStop = setTimeout(() => clearInterval(interval), readyHardStopMs);
  return {
    stop() {
      clearInterval(interval);
      clearTimeout(hardStop);
    },
  };
}
