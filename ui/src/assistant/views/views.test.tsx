import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { toEvidenceItem, type EvidenceItem } from '../display/evidence';
import { applyTurnEvent, newTurn } from '../consult/turn';
import { coverageView } from '../coverage/coverageView';
import { identityGate } from '../pane/identityGate';
import { alertItems } from '../tier/alerts';
import { tierView } from '../tier/tierView';
import { AlertCard } from './AlertCard';
import { Composer } from './Composer';
import { ConsultCard } from './ConsultCard';
import { CoverageStrip } from './CoverageStrip';
import { EvidenceGroup } from './EvidenceGroup';
import { GateCard } from './GateCard';
import { TierBlock } from './TierBlock';
import { TurnBox } from './TurnBox';

// The first render of the component library is slow on a loaded machine.
vi.setConfig({ testTimeout: 20000 });

describe('EvidenceGroup', () => {
  it('shows each item with its quote and source line, the text as safe markdown', () => {
    const item = toEvidenceItem(
      {
        kind: '订单',
        text: '**两次**下单<img src=x onerror="alert(1)">',
        quote: '好的',
        source: 'erp_order',
        duplicate_suspected: 2,
      },
      '事实',
    ) as EvidenceItem;
    const { container } = render(<EvidenceGroup label="事实" items={[item]} />);
    expect(screen.getByText('【订单】')).toBeTruthy();
    expect(screen.getByText('两次').tagName).toBe('STRONG');
    expect(container.querySelector('img')).toBeNull();
    expect(screen.getByText('原文摘录：“好的”')).toBeTruthy();
    expect(screen.getByText('来源：订单记录')).toBeTruthy();
    expect(screen.getByText('疑似重复（2 条）')).toBeTruthy();
  });

  it('renders nothing for an empty list', () => {
    const { container } = render(<EvidenceGroup label="事实" items={[]} />);
    expect(container.innerHTML).toBe('');
  });

  it('leaves out streamed evidence that says nothing, and a group left empty by it', () => {
    const events = [
      { type: 'fact' },
      { type: 'fact', text: ' \n ', summary: '' },
      { type: 'inference', kind: '观察', text: '  ' },
      { type: 'suggestion', text: '核对地址' },
      { type: 'unverified', quote: '上次说过' },
      { type: 'unverified', unavailable: true },
    ];
    const turn = events.reduce(applyTurnEvent, newTurn('t', '问'));
    const { container } = render(
      <TurnBox turn={turn} editing={false} onEdit={vi.fn()} onNoteAction={vi.fn()} />,
    );
    const entries = [...container.querySelectorAll('[class*="assistantEpistemicItem"]')];
    expect(entries.map((entry) => entry.textContent)).toEqual([
      '【待核实】原文摘录：“上次说过”',
      '【建议】核对地址',
    ]);
    const labels = [...container.querySelectorAll('[class*="assistantEpistemicLabel"]')];
    expect(labels.map((label) => label.textContent)).toEqual(['待核实', '建议']);
  });
});

it('TierBlock marks the tier with its status and basis', () => {
  const tier = tierView({ level: { status: 'no_record' } }, true);
  const { container } = render(<TierBlock tier={tier} />);
  const badge = container.querySelector('[data-level-status]')!;
  expect([badge.textContent, badge.getAttribute('data-level-basis')]).toEqual([
    '档位待核实',
    'no_record',
  ]);
});

describe('Composer', () => {
  const props = { onChange: vi.fn(), onSend: vi.fn(), onStop: vi.fn() };

  // Enter in the input submits its form.
  const submit = () => fireEvent.submit(screen.getByRole('textbox').closest('form')!);

  it('sends a question, and nothing while an answer streams', () => {
    const { rerender } = render(<Composer {...props} value="最近怎样" streaming={false} />);
    submit();
    expect(props.onSend).toHaveBeenCalledWith('最近怎样');
    rerender(<Composer {...props} value="最近怎样" streaming />);
    submit();
    expect(props.onSend).toHaveBeenCalledOnce();
    fireEvent.click(screen.getByRole('button', { name: '停止生成' }));
    expect(props.onStop).toHaveBeenCalled();
  });

  it('stays closed behind a blocked gate', () => {
    render(
      <Composer {...props} value="x" streaming={false} disabledPlaceholder="身份确认前不能提问" />,
    );
    const input = screen.getByPlaceholderText('身份确认前不能提问') as HTMLInputElement;
    expect(input.disabled).toBe(true);
    const send = screen.getByRole('button', { name: /发\s*送/ }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
  });
});

describe('TurnBox', () => {
  const turn = applyTurnEvent(newTurn('t1', '问'), {
    type: 'note_candidate',
    candidate: { id: 'n1', text: '爱喝茶' },
  });

  it('saves an edited candidate as a modification, a blank one as nothing', () => {
    const onNoteAction = vi.fn();
    const onEdit = vi.fn();
    const { rerender } = render(
      <TurnBox turn={turn} editing={false} onEdit={onEdit} onNoteAction={onNoteAction} />,
    );
    fireEvent.click(screen.getByRole('button', { name: '修改后确认' }));
    expect(onEdit).toHaveBeenCalledWith(true);
    rerender(<TurnBox turn={turn} editing onEdit={onEdit} onNoteAction={onNoteAction} />);
    const area = screen.getByRole('textbox');
    fireEvent.change(area, { target: { value: ' ' } });
    fireEvent.click(screen.getByRole('button', { name: '保存确认' }));
    expect(onNoteAction).not.toHaveBeenCalled();
    expect(onEdit).toHaveBeenLastCalledWith(false);
    fireEvent.change(area, { target: { value: ' 爱喝绿茶 ' } });
    fireEvent.click(screen.getByRole('button', { name: '保存确认' }));
    expect(onNoteAction).toHaveBeenCalledWith('modify', 'n1', '爱喝绿茶');
  });

  it('edits only the proposal it was opened for, never a later one in its place', () => {
    const onNoteAction = vi.fn();
    const box = (shown: typeof turn) => (
      <TurnBox turn={shown} editing onEdit={() => {}} onNoteAction={onNoteAction} />
    );
    const { rerender } = render(
      <TurnBox turn={turn} editing={false} onEdit={() => {}} onNoteAction={onNoteAction} />,
    );
    fireEvent.click(screen.getByRole('button', { name: '修改后确认' }));
    rerender(box(turn));
    fireEvent.change(screen.getByRole('textbox'), { target: { value: '爱喝绿茶' } });
    const later = applyTurnEvent(turn, {
      type: 'note_candidate',
      candidate: { id: 'n2', text: '住杭州' },
    });
    rerender(box(later));
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(screen.getByText('住杭州')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '确认写入' }));
    expect(onNoteAction.mock.calls).toEqual([['confirm', 'n2']]);
  });

  it('marks a stopped turn', () => {
    const { container } = render(
      <TurnBox
        turn={{ ...turn, stopped: true }}
        editing={false}
        onEdit={() => {}}
        onNoteAction={() => {}}
      />,
    );
    expect(container.querySelector('[data-turn-stopped="1"]')).toBeTruthy();
  });
});

it('GateCard offers no retry for a group chat', () => {
  const gate = identityGate({
    phase: 'group',
    customer: null,
    recognizing: false,
    reason: '',
    candidateCount: 0,
  });
  render(<GateCard gate={gate} onSearchCustomer={() => {}} onRetryRecognition={() => {}} />);
  expect(screen.getByText('当前是群聊，客户助手不启用')).toBeTruthy();
  expect(screen.queryByRole('button', { name: '重新识别' })).toBeNull();
});

describe('CoverageStrip and AlertCard', () => {
  it('badges each source, a failed workstation read as unavailable without a count', () => {
    const coverage = coverageView({
      brief: { coverage: { chat: { vornik: { status: 'ok', count: 9, as_of: '05-01 10:00' } } } },
      localChatState: { ok: false, error: 'busy', count: 0, limit: 200 },
      csWxId: 'me',
    });
    const { container } = render(<CoverageStrip coverage={coverage} linked />);
    expect(screen.getByText('数据截至：待核实')).toBeTruthy();
    expect(screen.getByText('手机历史采集：正常（9条） · 截至 05-01 10:00')).toBeTruthy();
    const workstation = screen.getByText('Windows近期采集：不可用');
    const badge = workstation.closest('[data-coverage-status]');
    expect(badge?.getAttribute('data-coverage-status')).toBe('unavailable');
    expect(container.textContent).not.toContain('Windows近期采集：不可用（0');
  });

  it('opens an alert by its key and marks its read state', () => {
    const onOpen = vi.fn();
    const [alert] = alertItems({ alerts: [{ alert_key: 'k1', read: true }] }, {}, true);
    const { container } = render(<AlertCard alert={alert} currentThrough="" onOpen={onOpen} />);
    expect(container.querySelector('[data-alert-read="1"]')).toBeTruthy();
    expect(screen.getByText('已知晓 · 变化提醒')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '查看分析与依据' }));
    expect(onOpen).toHaveBeenCalledWith('k1');
  });
});

it('ConsultCard sends a quick question, and none while an answer streams', () => {
  const onAsk = vi.fn();
  const props = { editingTurnId: '', onEditTurn: () => {}, onAsk, onNoteAction: () => {} };
  const { rerender } = render(<ConsultCard {...props} turns={[]} streaming={false} />);
  fireEvent.click(screen.getByRole('button', { name: '回顾历史聊天' }));
  expect(onAsk).toHaveBeenCalledWith('回顾历史聊天');
  rerender(<ConsultCard {...props} turns={[newTurn('t1', '问')]} streaming />);
  const chip = screen.getByRole('button', { name: '分析下单情况' }) as HTMLButtonElement;
  expect(chip.disabled).toBe(true);
  expect(screen.getByText('问：问')).toBeTruthy();
});
