export { startMockHost } from './startMockHost';
export { readMockSwitches, type MockOptions, type MockSwitches } from './switches';
export { createMockHost, type MockHost, type MockTimers } from './mockHost';
