// Switch at every pause: each piece of the purchase chat's work is run for one customer, and
// another customer is shown, or another session of the same customer opened, while each of its
// requests (or timers, or the microphone) is held in turn. Whatever the held work does when it is
// let go, the chat shown then shows nothing of it and says nothing, and the stored records hold
// only what was there at the switch.
import { cleanup, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { ChatState } from '../session/chatState';
import { FakeRecorder } from '../testkit';
import { draftTexts, submitTexts } from '../texts';
import {
  draftSid,
  flows,
  keysOf,
  open,
  otherSid,
  resetWorld,
  runFlow,
  settleLimit,
  sidA,
  textsOfA,
  useSwitchWorld,
  type Flow,
  type Switch,
  type Transport,
} from './switchWorld';

useSwitchWorld();

describe('another customer shown at every pause of the chat’s work', { timeout: 600_000 }, () => {
  it.each(flows.map((flow) => [flow.name, flow] as const))('%s', async (_name, flow) => {
    const reference = await runFlow(flow, null);
    cleanup();
    expect(reference.pauses).toBeGreaterThan(0);
    for (let switchAt = 0; switchAt < reference.pauses; switchAt += 1) {
      resetWorld();
      const run = await runFlow(flow, switchAt, reference.made);
      const at = `${flow.name}, B shown at pause ${switchAt}`;
      await waitFor(() => expect(screen.getByText('李哥的单'), at).toBeTruthy(), settleLimit);
      const page = document.body.textContent ?? '';
      for (const text of textsOfA) expect(page, `${at}: ${text}`).not.toContain(text);
      const input = screen.getByRole<HTMLTextAreaElement>('textbox');
      expect(input.value, at).toBe('');
      expect(run.world.notices.slice(run.noticesAtSwitch), at).toEqual([]);
      expect(keysOf('li').map((key) => sessionStorage.getItem(key)), at).toEqual(run.recordsOfB);
      expect([sidA, draftSid, null], at).toContain(sessionStorage.getItem(keysOf('cust')[0]));
      expect((FakeRecorder.last as FakeRecorder | null)?.state ?? 'inactive', at).not.toBe('recording');
      for (const track of run.world.tracks) expect(track.stop, at).toHaveBeenCalled();
      cleanup();
    }
  });
});

// The work that belongs to the session open when it began.
const sessionFlows: Flow[] = [
  ...flows.filter((flow) => !['open', 'draft generate', 'locate', 'QR copy'].includes(flow.name)),
  { name: 'end', aSession: true, steps: [(w) => open(w).endPurchaseSession()] },
];
// What still reaches the operator of work for the session left: an order made (its result card
// and its message), and the drafts list's word that the draft was ignored.
const toldAnyway: Record<string, string[]> = {
  submit: [submitTexts.submitted('DA')],
  'draft ignore': [draftTexts.ignored],
};
// The chat's state beside its sessions: the model read, a submission, a step answer (the step's
// session named with it) or a replenishment (which may start a session of its own) still on its way.
const chatWide = ['catalogue', 'model', 'submitting', 'advancing', 'replenishing'] as const;
const sessionPart = (state: ChatState | null) =>
  Object.fromEntries(
    Object.entries(state ?? {}).filter(([name]) => !(chatWide as readonly string[]).includes(name)),
  );

// How the other session comes, what the screen then shows of it, and what becomes of a held
// request. A start after a close clears nothing the close left, so no flag of the closed
// session's work may still be up.
const sessionSwitches: [string, Transport, Switch, string][] = [
  ['opened', 'aborts', 'openOther', '另一单'],
  ['opened', 'answers anyway', 'openOther', '另一单'],
  ['started after a close', 'answers anyway', 'closeAndStart', '代购助手已就绪'],
];
const noWorkGoingOn = {
  busy: false,
  restoring: false,
  ending: false,
  setupLoading: false,
  setupSaving: false,
  streaming: false,
  awaiting: false,
  verification: null,
};

describe.each(sessionSwitches)(
  'another session %s at every pause of the chat’s work, a held request %s',
  { timeout: 600_000 },
  (how, transport, to, shows) => {
    // A start on its way has no session for an order to close.
    const flowsHere = sessionFlows.filter((flow) => to !== 'closeAndStart' || flow.name !== 'start');
    it.each(flowsHere.map((flow) => [flow.name, flow] as const))('%s', async (_name, flow) => {
      const reference = await runFlow(flow, null);
      cleanup();
      expect(reference.pauses).toBeGreaterThan(0);
      for (let switchAt = 0; switchAt < reference.pauses; switchAt += 1) {
        resetWorld();
        const run = await runFlow(flow, switchAt, reference.made, to, transport);
        const at = `${flow.name} (${transport}), ${otherSid} ${how} at pause ${switchAt}`;
        await waitFor(
          () => expect(screen.getByText(shows, { exact: false }), at).toBeTruthy(),
          settleLimit,
        );
        const told = toldAnyway[flow.name] ?? [];
        const now = sessionPart(run.world.store().getSnapshot());
        const results = (now.messages as ChatState['messages']).filter((message) =>
          message.key.startsWith('success-'),
        );
        now.messages = (now.messages as ChatState['messages']).filter(
          (message) => !results.includes(message),
        );
        expect(now, at).toEqual(sessionPart(run.stateAtSwitch));
        expect(now, at).toMatchObject(noWorkGoingOn);
        if (flow.name !== 'submit') expect(results, at).toEqual([]);
        expect(screen.getByRole<HTMLTextAreaElement>('textbox').value, at).toBe('');
        const notices = run.world.notices.slice(run.noticesAtSwitch);
        expect(notices.filter((text) => !told.includes(text)), at).toEqual([]);
        const recordsOfA = keysOf('cust').map((key) => sessionStorage.getItem(key));
        expect(recordsOfA, at).toEqual(run.recordsOfA);
        expect(run.recordsOfA[0], at).toBe(otherSid);
        cleanup();
      }
    });
  },
);

// The uploader's flow switched at each of its pauses; each run is looked at once its session
// was closed by its order.
async function atEachPauseOfUpload(
  to: Switch,
  transport: Transport,
  look: (run: Awaited<ReturnType<typeof runFlow>>, at: string) => void,
) {
  const flow = flows.find((each) => each.name === 'screenshots from the uploader')!;
  const reference = await runFlow(flow, null);
  cleanup();
  for (let switchAt = 0; switchAt < reference.pauses; switchAt += 1) {
    resetWorld();
    const run = await runFlow(flow, switchAt, reference.made, to, transport);
    const at = `${to}, ${transport}, at pause ${switchAt}`;
    await waitFor(() => expect(screen.getByText('代购成单成功'), at).toBeTruthy(), settleLimit);
    look(run, at);
    cleanup();
  }
}

// A session closed by its order leaves its messages on the screen: the uploader's pictures sent
// meanwhile come to an end there, and no button is left spinning for good.
describe.each(['aborts', 'answers anyway'] as Transport[])(
  'the session closed by its order at every pause of an upload, a held request %s',
  { timeout: 600_000 },
  (transport) => {
    it('leaves no button spinning', async () => {
      await atEachPauseOfUpload('close', transport, (_, at) => {
        const spinning = [...document.querySelectorAll('.ant-btn-loading')].map(
          (button) => button.textContent,
        );
        expect(spinning, at).toEqual([]);
      });
    });
  },
);

// A session closed by its order while the closed session before it still sends its pictures: that
// late answer is not for the uploader now on screen, whose picked picture stays to be sent.
describe('a later session closed by its order', { timeout: 600_000 }, () => {
  it('keeps its uploader to its own pictures', async () => {
    await atEachPauseOfUpload('closeStartAskAndClose', 'answers anyway', (run, at) => {
      expect(run.world.store().getSnapshot().sessionId, at).toBeNull();
      expect(screen.queryByText(submitTexts.uploadedNotice(1)), at).toBeNull();
      expect(screen.getByRole('button', { name: '上传（1张）' }), at).toBeTruthy();
    });
  });
});
