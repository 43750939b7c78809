import { act, render } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { useAssistant, type UseAssistantInput } from './useAssistant';

// Each customer's brief carries a note and an alert named after the customer.
vi.mock('../api/assistantApi', () => {
  const briefOf = (customer: string) => ({
    identity: { erp_linked: true },
    alerts: [{ alert_key: `${customer}-alert`, title: '同期商品与服务消费下降' }],
    notes: { confirmed: [{ id: `${customer}-note`, text: `${customer}-note`, state: 'confirmed' }] },
  });
  return {
    fetchAssistantBrief: ({ customerWxId }: { customerWxId: string }) =>
      Promise.resolve(briefOf(customerWxId)),
    listAssistantConversations: () => Promise.resolve([]),
    askAssistant: () => Promise.resolve(),
    applyNoteAction: () => Promise.resolve({}),
    createManualNote: () => Promise.resolve({}),
    markAssistantRead: () => Promise.resolve({}),
  };
});

afterEach(() => vi.restoreAllMocks());

const actions = {
  openPane() {},
  closePane() {},
  switchTool() {},
  searchCustomer() {},
  retryRecognition() {},
  syncCustomer() {},
  reloadCustomerData() {},
  openWorkbench() {},
  openLink() {},
};

function inputFor(customer: string): UseAssistantInput {
  return {
    context: { authed: true, customerWxId: customer, csWxUin: '1001', csWxId: 'me' },
    notify() {},
    tool: 'customer',
    paneOpen: false,
    session: { phase: 'identified', customer: { wx_id: customer }, reason: '', candidateCount: 0 },
    recognizing: false,
    customerData: null,
    customerStatus: { pending: [], failed: [] },
    customerLoading: false,
    customerError: '',
    erpCustomerId: '',
    levelText: '',
    syncing: false,
    followups: [],
    draftPhase: null,
    actions,
  };
}

// One line per render: the customer shown and the notes and alerts beside it.
function Probe({ input, log }: { input: UseAssistantInput; log: string[] }) {
  const props = useAssistant(input);
  const notes = props.memoryPane.notes.effective.map((note) => note.text).join(',');
  const alerts = props.home.alerts.map((alert) => alert.key).join(',');
  log.push(`${props.home.customerWxId} | notes=${notes} | alerts=${alerts}`);
  return null;
}

it("never renders the next customer with the previous customer's notes or alerts", async () => {
  const log: string[] = [];
  const view = render(<Probe input={inputFor('A')} log={log} />);
  await act(async () => {});
  expect(log.at(-1)).toBe('A | notes=A-note | alerts=A-alert');

  log.length = 0;
  view.rerender(<Probe input={inputFor('B')} log={log} />);
  await act(async () => {});
  expect(log.filter((line) => line.startsWith('B') && line.includes('A-'))).toEqual([]);
  expect(log.at(-1)).toBe('B | notes=B-note | alerts=B-alert');
});

function LoadingProbe({ input, log }: { input: UseAssistantInput; log: string[] }) {
  const { home } = useAssistant(input);
  log.push(`${home.customerWxId} | loading=${home.briefLoading} | alerts=${home.alerts.length}`);
  return null;
}

it('shows the next customer as loading from its first render until the brief is there', async () => {
  const log: string[] = [];
  const view = render(<LoadingProbe input={inputFor('A')} log={log} />);
  await act(async () => {});
  log.length = 0;
  view.rerender(<LoadingProbe input={inputFor('B')} log={log} />);
  await act(async () => {});
  const beforeBrief = log.filter((line) => line.endsWith('alerts=0'));
  expect(beforeBrief.length).toBeGreaterThan(0);
  expect(beforeBrief.filter((line) => !line.startsWith('B | loading=true'))).toEqual([]);
  expect(log.at(-1)).toBe('B | loading=false | alerts=1');
});
