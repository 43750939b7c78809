import { fireEvent, render, screen } from '@testing-library/react';
import { createElement } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { FollowTodo } from '../../followups/followTodo';
import { createAssistantStore } from '../pane/assistantStore';
import { freshAssistantState } from '../pane/assistantState';
import { newTurn } from '../consult/turn';
import { AlertPane } from '../views/AlertPane';
import { ConsultCard } from '../views/ConsultCard';
import { assistantRootProps, type AssistantRootInput } from './assistantProps';

const customer = { wx_id: 'wx_a', remark_name: '林晓雨' };
const brief = {
  identity: { erp_linked: true },
  alerts: [{ alert_key: 'k1', title: '同期商品与服务消费下降' }],
};

function input(change: Partial<AssistantRootInput> = {}): AssistantRootInput {
  const view = { openPane() {}, closePane() {}, showCustomerTab() {}, focusAskInput() {} };
  const store = createAssistantStore({
    now: () => 0,
    timers: { setTimeout: () => 0, clearTimeout: () => {} },
    view: { ...view, notify: () => {} },
  });
  return {
    state: { ...freshAssistantState('wx_a::1::me'), brief },
    store,
    authed: true,
    tool: 'customer',
    paneOpen: false,
    session: { phase: 'identified', customer, reason: '', candidateCount: 0 },
    recognizing: false,
    customerData: null,
    customerStatus: { pending: [], failed: [] },
    customerLoading: false,
    customerError: '',
    csWxId: 'me',
    csName: '客服01',
    erpCustomerId: '',
    levelText: '',
    syncing: false,
    followups: [],
    draftPhase: null,
    editingTurnId: '',
    setEditingTurnId: () => {},
    askInputRef: { current: null },
    actions: {
      openPane: vi.fn(),
      closePane: vi.fn(),
      switchTool: vi.fn(),
      searchCustomer: vi.fn(),
      retryRecognition: vi.fn(),
      syncCustomer: vi.fn(),
      reloadCustomerData: vi.fn(),
      openWorkbench: vi.fn(),
      openLink: vi.fn(),
    },
    ...change,
  };
}

describe('assistantRootProps', () => {
  it.each<[string, Partial<AssistantRootInput>, boolean, boolean]>([
    ['the customer tool', {}, true, false],
    ['the order tool', { tool: 'order' }, false, true],
    ['an open pane', { tool: 'ai', paneOpen: true }, false, false],
    [
      'a blocked gate',
      { session: { phase: 'group', customer, reason: '', candidateCount: 0 } },
      false,
      false,
    ],
  ])('on %s: ask bar %s, discover bar %s', (_, change, askBar, discoverBar) => {
    const props = assistantRootProps(input(change));
    expect([props.askBar !== null, props.discoverBar !== null]).toEqual([askBar, discoverBar]);
  });

  // The session binds a customer whose chat id came as a number; the assistant opens for it alike.
  it('reads a customer whose chat id is a number as the session does', () => {
    const numbered = { wx_id: 12345 };
    const followups = [{ customerWxId: '12345' }] as FollowTodo[];
    const session = { phase: 'identified', customer: numbered, reason: '', candidateCount: 0 };
    const props = assistantRootProps(input({ session, followups }));
    expect(props.home.customerWxId).toBe('12345');
    expect(props.home.identity.name).toBe('12345');
    expect(props.askBar).not.toBeNull();
    expect(props.progressPane.followups).toHaveLength(1);
    const order = assistantRootProps(input({ session, tool: 'order' }));
    expect(order.discoverBar?.customerName).toBe('12345');
  });

  it('names the customer in the discover bar', () => {
    const props = assistantRootProps(input({ tool: 'order' }));
    expect(props.discoverBar?.customerName).toBe('林晓雨');
    expect(props.discoverBar?.alert.key).toBe('k1');
  });

  it('gives the progress pane only the open customer’s follow-ups', () => {
    const followups = ['wx_a', 'wx_b'].map((customerWxId) => ({ customerWxId })) as FollowTodo[];
    const props = assistantRootProps(input({ followups }));
    expect(props.progressPane.followups.map((item) => item.customerWxId)).toEqual(['wx_a']);
  });

  it('leaves the pane and switches tool for the orders of the alert pane', () => {
    const given = input();
    assistantRootProps(given).alertPane.onOpenOrders();
    expect(given.actions.closePane).toHaveBeenCalled();
    expect(given.actions.switchTool).toHaveBeenCalledWith('order');
  });

  it('opens web links of answers and alerts outside the sidebar; other links stay inert', () => {
    const linked = '[下单页](https://shop.example/o/1) [脚本](javascript:alert(1))';
    const fact = { text: linked };
    const withAlert = { ...brief, alerts: [{ ...brief.alerts[0], facts: [fact] }] };
    const answered = { ...newTurn('t1', '问'), facts: [{ ...fact, kind: '事实' }] } as never;
    const state = { ...freshAssistantState('wx_a::1::me'), brief: withAlert, turns: [answered] };
    const given = input({ state });
    const props = assistantRootProps(given);
    render(createElement(AlertPane, props.alertPane));
    render(createElement(ConsultCard, props.home.consult));
    const links = screen.getAllByRole('link', { name: '下单页' });
    expect(links).toHaveLength(2);
    links.forEach((link) => fireEvent.click(link));
    expect(given.actions.openLink).toHaveBeenCalledTimes(2);
    expect(given.actions.openLink).toHaveBeenCalledWith('https://shop.example/o/1');
    expect(screen.queryByRole('link', { name: '脚本' })).toBeNull();
  });
});
