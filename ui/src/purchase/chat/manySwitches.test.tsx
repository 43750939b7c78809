// Many looks at B and back to A leave no timer or listener behind, and chats not shown read
// nothing, however long they are kept.
import { act } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { flows, runFlow, useSwitchWorld, type World } from './switchWorld';

useSwitchWorld();
afterEach(() => vi.useRealTimers());

const draftReads = (world: World) =>
  world.calls.filter((call) => call.path.endsWith('/pregen/drafts')).length;

// Forty switches render many views: a machine busy with other suites takes minutes over them.
describe('many switches', { timeout: 600_000 }, () => {
  it('leave as many timers and document listeners as one, and hidden chats poll nothing', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    let listening = 0;
    const add = document.addEventListener.bind(document);
    const remove = document.removeEventListener.bind(document);
    vi.spyOn(document, 'addEventListener').mockImplementation((type, ...rest) => {
      if (type === 'visibilitychange') listening += 1;
      add(type, ...rest);
    });
    vi.spyOn(document, 'removeEventListener').mockImplementation((type, ...rest) => {
      if (type === 'visibilitychange') listening -= 1;
      remove(type, ...rest);
    });
    const { world } = await runFlow(flows.find((each) => each.name === 'restore')!, null);
    const round = async () => {
      world.showBThenA();
      await world.settle();
    };
    await round();
    const once = { timers: vi.getTimerCount(), listening };
    expect(once.timers).toBeGreaterThan(0);
    for (let rounds = 0; rounds < 20; rounds += 1) await round();
    expect({ timers: vi.getTimerCount(), listening }).toEqual(once);

    act(() => world.collapse());
    await world.settle();
    const before = draftReads(world);
    await act(() => vi.advanceTimersByTimeAsync(15 * 60_000));
    expect(draftReads(world)).toBe(before);
    expect(vi.getTimerCount()).toBe(0);
  });
});
