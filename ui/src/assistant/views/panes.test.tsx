import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { readFollowTodo, type FollowTodo } from '../../followups/followTodo';
import { coverageView } from '../coverage/coverageView';
import { groupNotes } from '../notes/noteRecord';
import { identityGate } from '../pane/identityGate';
import { alertItems } from '../tier/alerts';
import { tierView } from '../tier/tierView';
import { trendView } from '../trend/trendView';
import { AlertPane } from './AlertPane';
import { AssetsPane } from './AssetsPane';
import { AssistantHome, type AssistantHomeProps } from './AssistantHome';
import { MemoryPane } from './MemoryPane';
import { ProgressPane } from './ProgressPane';
import { TrendTable } from './TrendTable';

// The first render of the component library is slow on a loaded machine.
vi.setConfig({ testTimeout: 20000 });

const click = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

const decliningTrend = {
  comparability: 'complete',
  delta_ratio: -0.25,
  this_year: { paid_net_yuan: 750, paid_orders: 3 },
  last_year: { paid_net_yuan: 1000, paid_orders: 4 },
};

function homeProps(change: Partial<AssistantHomeProps> = {}): AssistantHomeProps {
  const open = identityGate({
    phase: 'identified',
    customer: { wx_id: 'wxid_a' },
    recognizing: false,
    reason: '',
    candidateCount: 0,
  });
  return {
    gate: open,
    customerWxId: 'wxid_a',
    linked: true,
    identity: {
      name: '林晓雨',
      memoryLabel: '客户沉淀 (1+2)',
      workAccountName: '客服01',
      erpCustomerId: '100238',
      tier: tierView({ level: { status: 'no_record' } }, true),
      syncing: false,
      onOpenAssets: vi.fn(),
      onOpenMemory: vi.fn(),
      onOpenProgress: vi.fn(),
      onSync: vi.fn(),
    },
    briefLoading: false,
    briefError: '',
    alerts: [],
    trend: trendView(decliningTrend),
    coverage: coverageView({ brief: {}, localChatState: null, csWxId: 'me' }),
    consult: {
      turns: [],
      streaming: false,
      editingTurnId: '',
      onEditTurn: () => {},
      onAsk: () => {},
      onNoteAction: () => {},
    },
    onRetryBrief: vi.fn(),
    onOpenAlert: vi.fn(),
    ...change,
  };
}

describe('AssistantHome', () => {
  it('behind a blocked gate shows only the gate and a closed input', () => {
    const gate = identityGate({
      phase: 'identified',
      customer: null,
      recognizing: false,
      reason: 'multi_match',
      candidateCount: 2,
    });
    const { container } = render(<AssistantHome {...homeProps({ gate })} />);
    expect(container.querySelector('[data-gate-kind="ambiguous"]')).toBeTruthy();
    const input = screen.getByPlaceholderText('找到多条相似资料，确认唯一客户前不能提问');
    expect((input as HTMLInputElement).disabled).toBe(true);
    expect(screen.queryByText('林晓雨')).toBeNull();
    expect(screen.queryByText('客户专属只读 AI 咨询')).toBeNull();
  });

  it('shows the customer, a brief failure with its retry, and the trend conclusion', () => {
    const props = homeProps({ briefError: '简报读取失败' });
    const { container } = render(<AssistantHome {...props} />);
    expect(container.querySelector('[data-erp-linked="1"]')).toBeTruthy();
    expect(screen.getByText('ERP 档案：100238')).toBeTruthy();
    expect(screen.getByText('简报读取失败')).toBeTruthy();
    click('重试简报');
    expect(props.onRetryBrief).toHaveBeenCalled();
    click('客户沉淀 (1+2)');
    expect(props.identity.onOpenMemory).toHaveBeenCalled();
    expect(
      screen.getByText('同期结论：同期商品与服务消费下降：同比下降约 25%（¥1,000 → ¥750）'),
    ).toBeTruthy();
    expect(screen.getByText('同期商品与服务消费净额下降')).toBeTruthy();
  });

  it('an unlinked customer gets the boundary notice, the sync button and no trend table', () => {
    const props = homeProps({ linked: false });
    render(<AssistantHome {...props} />);
    expect(screen.getByText('客观变化与订单等级边界')).toBeTruthy();
    expect(screen.queryByText('同期商品与服务消费与退款三值明细')).toBeNull();
    click('尝试同步关联');
    expect(props.identity.onSync).toHaveBeenCalled();
  });
});

it('TrendTable concludes and warns on the home view only', () => {
  const trend = trendView({
    ...decliningTrend,
    this_year: { ...decliningTrend.this_year, unmatched_refund_yuan: 50 },
  });
  const { rerender } = render(<TrendTable trend={trend} variant="home" />);
  expect(screen.getByText('判断：退款未对清，本期不可判断。')).toBeTruthy();
  expect(screen.getByText('未对清提示：本期未决/未对账退款 ¥50（未扣减）')).toBeTruthy();
  rerender(<TrendTable trend={trend} variant="pane" />);
  expect(screen.getByText('同期商品与服务消费与退款三值核对')).toBeTruthy();
  expect(screen.queryByText(/^判断：/)).toBeNull();
  expect(screen.queryByText(/^未对清提示：/)).toBeNull();
});

describe('AlertPane', () => {
  it('continues asking about the shown alert, or about orders without one', () => {
    const onContinueAsk = vi.fn();
    const onOpenOrders = vi.fn();
    const trend = trendView(decliningTrend);
    const { rerender } = render(
      <AlertPane alert={null} trend={trend} tier={null} {...{ onContinueAsk, onOpenOrders }} />,
    );
    click('继续问这位客户');
    expect(onContinueAsk).toHaveBeenLastCalledWith('分析下单情况');

    const [alert] = alertItems(
      { trend: decliningTrend, alerts: [{ alert_key: 'k1', facts: ['三月未下单'] }] },
      {},
      true,
    );
    const tier = tierView({ level: { status: 'no_record' } }, true);
    const actions = { onContinueAsk, onOpenOrders };
    rerender(<AlertPane alert={alert} trend={trend} tier={tier} {...actions} />);
    expect(screen.getByText('业务档位与本年累计说明')).toBeTruthy();
    expect(screen.getByText('三月未下单')).toBeTruthy();
    click('继续问这位客户');
    expect(onContinueAsk).toHaveBeenLastCalledWith(
      '请结合已采集聊天与订单，详细说明「同期商品与服务消费下降」的具体依据',
    );
    click('查看已有订单');
    expect(onOpenOrders).toHaveBeenCalled();
  });
});

describe('MemoryPane', () => {
  const notes = groupNotes({
    candidates: [{ id: 'c1', text: '爱喝茶', state: 'candidate', source: 'ai' }],
    confirmed: [
      {
        id: 'n1',
        text: '周末收货',
        raw_candidate: '周末在家',
        state: 'confirmed',
        confirmed_by: '123456789',
      },
    ],
    archived: [{ id: 'r1', text: '旧地址', state: 'removed', note: '搬家' }],
  });
  const setUp = () => {
    const props = {
      notes,
      onAction: vi.fn(),
      onRestore: vi.fn(),
      onCreate: vi.fn(),
      onContinueAsk: vi.fn(),
    };
    const view = render(<MemoryPane {...props} />);
    return { props, view };
  };

  it('lists each section with its counts and traceable fields', () => {
    const { view } = setUp();
    expect(screen.getByText('本次待确认要点（1 条）')).toBeTruthy();
    expect(screen.getByText('已确认生效（1 条）')).toBeTruthy();
    expect(screen.getByText('原候选：周末在家')).toBeTruthy();
    expect(screen.getByText('确认人：本人')).toBeTruthy();
    expect(screen.getByText('原因：搬家')).toBeTruthy();
    const effective = view.container.querySelector('[data-note-id="n1"]')!;
    expect(effective.getAttribute('data-confirmed-by')).toBe('本人');
  });

  it('sends each action for its note; a blank rewording keeps the input open', () => {
    const { props, view } = setUp();
    const note = (id: string) =>
      within(view.container.querySelector(`[data-note-id="${id}"]`) as HTMLElement);
    fireEvent.click(note('c1').getByRole('button', { name: '修改后确认' }));
    const area = note('c1').getByRole('textbox');
    fireEvent.change(area, { target: { value: '  ' } });
    fireEvent.click(note('c1').getByRole('button', { name: '保存确认' }));
    expect(props.onAction).not.toHaveBeenCalled();
    fireEvent.change(area, { target: { value: ' 爱喝绿茶 ' } });
    fireEvent.click(note('c1').getByRole('button', { name: '保存确认' }));
    expect(props.onAction).toHaveBeenLastCalledWith('modify', 'c1', '爱喝绿茶');

    fireEvent.click(note('n1').getByRole('button', { name: '纠正' }));
    fireEvent.change(note('n1').getByRole('textbox'), { target: { value: '周日收货' } });
    fireEvent.click(note('n1').getByRole('button', { name: '保存纠正' }));
    expect(props.onAction).toHaveBeenLastCalledWith('correct', 'n1', '周日收货');
    fireEvent.click(note('n1').getByRole('button', { name: '标过期' }));
    expect(props.onAction).toHaveBeenLastCalledWith('invalidate', 'n1', undefined);
    fireEvent.click(note('r1').getByRole('button', { name: '恢复为待确认' }));
    expect(props.onRestore).toHaveBeenCalledWith('r1');
  });

  it('shows the next brief’s notes as they are after two notes whose made-up ids agree', () => {
    const { props, view } = setUp();
    const prefix = '客户喜欢红色的包装盒子，不要蓝色';
    const note = (end: string) => ({ text: prefix + end, state: 'confirmed' });
    const pane = (listed: unknown[]) => (
      <MemoryPane {...props} notes={groupNotes({ confirmed: listed })} />
    );
    const other = { id: 'n1', text: '周末收货', state: 'confirmed' };
    view.rerender(pane([other, note('的'), note('或绿色的')]));
    view.rerender(pane([note('或绿色的')]));
    expect(screen.queryByText(prefix + '的')).toBeNull();
    expect(screen.getByText(prefix + '或绿色的')).toBeTruthy();
  });

  // Rewords candidate c1, then a reload shows it in the given state.
  function rewordThenReload(state: string) {
    const { props, view } = setUp();
    const note = () => within(view.container.querySelector('[data-note-id="c1"]') as HTMLElement);
    fireEvent.click(note().getByRole('button', { name: '修改后确认' }));
    fireEvent.change(note().getByRole('textbox'), { target: { value: '爱喝绿茶' } });
    const moved = groupNotes({ archived: [{ id: 'c1', text: '爱喝茶', state }] });
    view.rerender(<MemoryPane {...props} notes={moved} />);
    return { props, note };
  }

  it('keeps the words typed for a candidate that a reload shows confirmed, to correct it', () => {
    const { props, note } = rewordThenReload('confirmed');
    expect((note().getByRole('textbox') as HTMLTextAreaElement).value).toBe('爱喝绿茶');
    fireEvent.click(note().getByRole('button', { name: '保存纠正' }));
    expect(props.onAction).toHaveBeenLastCalledWith('correct', 'c1', '爱喝绿茶');
  });

  it('offers no rewording of a candidate that a reload shows removed', () => {
    const { props, note } = rewordThenReload('removed');
    expect(note().queryByRole('textbox')).toBeNull();
    fireEvent.click(note().getByRole('button', { name: '恢复为待确认' }));
    expect(props.onRestore).toHaveBeenCalledWith('c1');
    expect(props.onAction).not.toHaveBeenCalled();
  });

  it('adds a manual note and clears the input; a blank one adds nothing', () => {
    const { props } = setUp();
    const input = screen.getByPlaceholderText('补充经你核实的客户跟进要点…') as HTMLInputElement;
    click('添加');
    expect(props.onCreate).not.toHaveBeenCalled();
    fireEvent.change(input, { target: { value: '下周回访' } });
    click('添加');
    expect(props.onCreate).toHaveBeenCalledWith('下周回访');
    expect(input.value).toBe('');
  });
});

describe('ProgressPane', () => {
  const base = {
    followups: [],
    conversations: [{ conversation_id: 'c1', last_question: '最近买了什么', updated_at: '05-01' }],
    onOpenPurchase: vi.fn(),
    onOpenOrders: vi.fn(),
    onContinueAsk: vi.fn(),
  };

  it.each([
    ['precheck', '准备中'],
    ['reading', '读取聊天中'],
    ['generating', '生成中'],
    ['fallback', '生成中（备用方式）'],
    ['ready', '已就绪'],
    ['failed', '生成失败'],
  ])('words the draft phase %s as %s', (phase, label) => {
    render(<ProgressPane {...base} linked draftPhase={phase} />);
    expect(screen.getByText(`代购草稿状态：${label}`)).toBeTruthy();
  });

  it('shows the next follow-ups as they are after an order and a mall item of one number', () => {
    const todo = (bizType: number, orderNo: string) =>
      readFollowTodo({ kind: 'pay_todo', bizType, bizKey: 'K1', orderNo })!;
    const other = readFollowTodo({ kind: 'rejected', bizKey: 'K0', orderNo: '甲' })!;
    const pane = (followups: FollowTodo[]) => (
      <ProgressPane {...base} linked draftPhase={null} followups={followups} />
    );
    const { rerender } = render(pane([other, todo(1, '乙'), todo(2, '丙')]));
    rerender(pane([todo(2, '丙')]));
    expect(screen.queryByText('乙')).toBeNull();
    expect(screen.getByText('丙')).toBeTruthy();
  });

  it('shows the conversations for reading', () => {
    render(<ProgressPane {...base} linked draftPhase="generating" />);
    expect(screen.getByText('当前客户暂无待办跟进项')).toBeTruthy();
    expect(screen.getByText('最近买了什么')).toBeTruthy();
    expect(screen.getByText('更新时间：05-01')).toBeTruthy();
  });

  it('shows the next conversations as they are after an id-less one beside an id "1"', () => {
    const pane = (conversations: unknown[]) => (
      <ProgressPane {...base} linked draftPhase={null} conversations={conversations} />
    );
    const { rerender } = render(
      pane([{ conversation_id: '1', title: '甲' }, { title: '乙' }]),
    );
    rerender(pane([{ title: '乙' }, { conversation_id: '1', title: '甲' }]));
    const card = screen.getByText('历史客户咨询会话（2 条）').parentElement!;
    const titles = [...card.querySelectorAll(':scope > div > div:first-child')];
    expect(titles.map((title) => title.textContent)).toEqual(['乙', '甲']);
  });

  it('for an unlinked customer offers only to ask about the chat history', () => {
    const onContinueAsk = vi.fn();
    const unlinked = { ...base, linked: false, draftPhase: null, onContinueAsk };
    render(<ProgressPane {...unlinked} />);
    expect(screen.queryByText('历史客户咨询会话（1 条）')).toBeNull();
    click('继续问这位客户');
    expect(onContinueAsk).toHaveBeenCalledWith('回顾历史聊天');
  });
});

describe('AssetsPane', () => {
  const props = {
    customer: { wx_id: 'wxid_a', remark_name: '林晓雨' },
    customerData: {},
    customerStatus: { pending: [], failed: [] },
    levelText: '',
    onRetry: () => {},
    onOpenWorkbench: () => {},
    onContinueAsk: () => {},
  };

  it('counts a read source, also 0, and never a failed workstation read', () => {
    const coverage = coverageView({
      brief: { coverage: { chat: { vornik: { status: 'ok', analyzable_count: 0 } } } },
      localChatState: { ok: false, error: 'busy', count: 0, limit: 200 },
      csWxId: 'me',
    });
    const { container } = render(<AssetsPane {...props} linked coverage={coverage} />);
    const entry = (key: string) => container.querySelector(`[data-coverage-key="${key}"]`)!;
    expect(entry('chat.vornik').textContent).toContain('已采集条数：0 条');
    expect(entry('chat.windows_local').textContent).not.toContain('已采集条数');
    expect(entry('chat.windows_local').textContent).toContain(
      'Windows近期采集暂不可用（来源未取到），不按零处理',
    );
    expect(screen.getByText('储值与充值资产分区说明')).toBeTruthy();
  });

  it('opens a profile section in place and comes back', () => {
    const coverage = coverageView({ brief: {}, localChatState: null, csWxId: 'me' });
    render(<AssetsPane {...props} linked coverage={coverage} />);
    fireEvent.click(screen.getByText('全部地址'));
    expect(screen.queryByText('储值与充值资产分区说明')).toBeNull();
    click('返回资料与资产');
    expect(screen.getByText('储值与充值资产分区说明')).toBeTruthy();
  });

  it('an unlinked customer sees no stored value and no profile cards', () => {
    const unlinked = { brief: {}, localChatState: null, csWxId: 'me', erpLinked: false };
    const coverage = coverageView(unlinked);
    render(<AssetsPane {...props} linked={false} coverage={coverage} />);
    expect(screen.getByText('ERP 资料与资产')).toBeTruthy();
    expect(screen.queryByText('储值与充值资产分区说明')).toBeNull();
  });
});
