import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { deferred } from '../../test/deferred';
import { OrderConfirmCard, type OrderConfirmCardProps } from './OrderConfirmCard';

const preview = {
  totalMoney: 8800,
  discountMoney: 0,
  postageMoney: 0,
  goodsMoney: 8800,
  productCount: 2,
  orderChildList: [
    {
      productCategoryName: '面膜',
      activityList: ['满 80 减 10'],
      totalMoney: 8800,
      productList: [{ productId: 'p1', productName: '补水面膜', count: 2, productPrice: 4400 }],
    },
  ],
};
const order = (fields: Record<string, unknown> = {}) => ({
  session_id: 'payload-session',
  address_id: 7,
  total_money_fen: 8800,
  preview_result: preview,
  ...fields,
});
const exchangeOrder = {
  address_id: 7,
  remarks: '换色号',
  temp_change_consume_list: [
    { name: '暂存单 A', products: [{ product_name: '旧口红', count: 1, productPrice: 5000 }] },
  ],
  preview_result: {
    orderChildList: preview.orderChildList,
    tempChangeAuditPrediction: {
      settlement_fen: 3800,
      before_money_fen: 5000,
      after_money_fen: 8800,
    },
  },
};
const recharge = (fields: Record<string, unknown> = {}) => ({
  flow: 'prepay_recharge',
  target_erp_customer: '林晓雨',
  prepay_recharge: {
    money_fen: 50000,
    source_label: '转账',
    pay_time_ms: new Date(2026, 4, 1, 9, 30).getTime(),
    attach_urls: 'https://img.example/a.png,javascript:alert(1)',
  },
  ...fields,
});

function renderCard(overrides: Partial<OrderConfirmCardProps> = {}) {
  const props: OrderConfirmCardProps = {
    payload: order(),
    sessionId: 's1',
    submitting: false,
    onSubmit: vi.fn(),
    onModify: vi.fn(),
    onSubstepAdvance: vi.fn(async () => undefined),
    onQuickAction: vi.fn(),
    onOpenLink: vi.fn(),
    ...overrides,
  };
  const view = render(<OrderConfirmCard {...props} />);
  return {
    props,
    ...view,
    rerender: (next: Partial<OrderConfirmCardProps>) =>
      view.rerender(<OrderConfirmCard {...props} {...next} />),
  };
}

const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('order confirmation card', { timeout: 30_000 }, () => {
  it('sends one order for a double click until the chat answers it', async () => {
    const { props, rerender } = renderCard();
    const submit = button(/提交订单/);
    fireEvent.click(submit);
    fireEvent.click(submit);
    expect(props.onSubmit).toHaveBeenCalledTimes(1);
    expect(props.onSubmit).toHaveBeenCalledWith({ confirmedTotalMoneyFen: 8800, sessionId: 's1' });
    rerender({ submitting: true });
    rerender({ submitting: false });
    fireEvent.click(button(/提交订单/));
    expect(props.onSubmit).toHaveBeenCalledTimes(2);
  });

  it('releases the guard when the submission promise settles', async () => {
    const answer = deferred<void>();
    const onSubmit = vi.fn(() => answer.promise);
    renderCard({ onSubmit });
    fireEvent.click(button(/提交订单/));
    fireEvent.click(button(/提交订单/));
    await act(async () => answer.reject(new Error('down')));
    fireEvent.click(button(/提交订单/));
    expect(onSubmit).toHaveBeenCalledTimes(2);
  });

  it.each<[string, Partial<OrderConfirmCardProps>]>([
    ['a missing address', { payload: order({ address_id: null }) }],
    [
      'an open duplicate order',
      { payload: order({ duplicate_order_guard: { existing_order_no: 'DG1' } }) },
    ],
    [
      'a missing postage figure',
      { payload: order({ preview_result: { ...preview, postageMoney: undefined } }) },
    ],
    ['a lock', { submitLocked: true }],
    ['a submission in flight', { submitting: true }],
  ])('submits nothing with %s', (_name, overrides) => {
    const { props } = renderCard(overrides);
    const submit = screen
      .getAllByRole<HTMLButtonElement>('button')
      .find((candidate) => /提交/.test(candidate.textContent ?? ''))!;
    expect(submit.disabled).toBe(true);
    fireEvent.click(submit);
    expect(props.onSubmit).not.toHaveBeenCalled();
  });

  it('shows the activity group with its rows and the missing address state', () => {
    renderCard({
      payload: order({
        address_id: null,
        product_name_mismatches: [{ product_id: 'p1', draft_name: '面膜', erp_name: '补水面膜' }],
      }),
    });
    expect(screen.getByText('满 80 减 10')).toBeTruthy();
    expect(screen.getByText('待核 1')).toBeTruthy();
    expect(screen.getByText('×2 · ¥44.00')).toBeTruthy();
    expect(screen.getByText('1 处待核：补水面膜 名称与 ERP 不一致')).toBeTruthy();
    expect(screen.getAllByText('待补收货地址')).toHaveLength(3);
    expect(button('补齐地址后可提交').disabled).toBe(true);
    const scrolled: Element[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this);
    };
    fireEvent.click(button('定位'));
    expect(scrolled.map((row) => row.textContent)).toEqual([
      expect.stringContaining('与 ERP 不一致'),
    ]);
    delete (Element.prototype as Partial<Element>).scrollIntoView;
  });

  it('turns a duplicate-order decision into a chat message and hides a resolved guard', async () => {
    const user = userEvent.setup({ delay: null });
    const guard = { existing_order_no: 'DG1', status: 'paid', amount_yuan: 88.5 };
    const { props, rerender } = renderCard({
      payload: order({ duplicate_order_guard: guard, target_erp_customer: '林晓雨' }),
    });
    expect(screen.getByText('林晓雨 24 小时内已有已支付订单 DG1，金额 ¥88.5。')).toBeTruthy();
    await user.click(button('另开新单'));
    expect(props.onQuickAction).toHaveBeenCalledWith(
      '确认另开新单：已知悉 24 小时内已有已支付订单 DG1，确认继续新建订单',
      expect.objectContaining({ type: 'duplicate_order_guard', action: 'create_new' }),
    );
    rerender({ payload: order({ duplicate_order_guard: { ...guard, resolved: true } }) });
    expect(screen.queryByText('另开新单')).toBeNull();
    expect(button(/提交订单/).disabled).toBe(false);
  });

  it.each<[string, string, unknown]>([
    [
      '用原话作备注',
      '备注已确认：「要粉色的」，请继续',
      { type: 'quote_remark', text: '要粉色的' },
    ],
    ['不参加活动', '客服选择：不参加活动', expect.objectContaining({ type: 'activity_switch' })],
    [
      '化妆包 × 2',
      '客服选择赠品：「化妆包 × 2」，请更新订单预览',
      expect.objectContaining({ type: 'gift_switch' }),
    ],
  ])(
    'sends the quick action of %s to the chat; no quotes without quick actions',
    async (name, prompt, meta) => {
      const user = userEvent.setup({ delay: null });
      const payload = order({
        remark_candidates: ['要粉色的'],
        activity_alternatives: ['满 80 减 10', '不参加活动'],
        gift_candidates: [{ label: '化妆包', count: 2 }],
      });
      const { props, unmount } = renderCard({ payload });
      await user.click(button(name));
      expect(props.onQuickAction).toHaveBeenCalledWith(prompt, meta);
      unmount();
      renderCard({ payload, onQuickAction: undefined });
      expect(screen.queryByText('用原话作备注')).toBeNull();
    },
  );

  it('settles an exchange: the prediction first, a cleared field as 0 fen with the edited remark', async () => {
    const user = userEvent.setup({ delay: null });
    const { props, rerender } = renderCard({ payload: exchangeOrder });
    const field = screen.getByRole('spinbutton', { name: '应收金额' }) as HTMLInputElement;
    expect(field.value).toBe('38.00');
    await user.clear(field);
    const remark = screen.getByRole('textbox', { name: '客服备注' });
    await user.clear(remark);
    await user.type(remark, '换成 02');
    await user.click(button(/提交订单/));
    expect(props.onSubmit).toHaveBeenCalledWith({
      confirmedTotalMoneyFen: 0,
      confirmedRemarks: '换成 02',
      sessionId: 's1',
    });
    rerender({
      payload: {
        ...exchangeOrder,
        preview_result: {
          ...exchangeOrder.preview_result,
          tempChangeAuditPrediction: { settlement_fen: 1200 },
        },
      },
    });
    expect((screen.getByRole('spinbutton', { name: '应收金额' }) as HTMLInputElement).value).toBe(
      '12.00',
    );
  });

  it('walks the steps: strip, one answer at a time, a failed answer frees the buttons', async () => {
    const user = userEvent.setup({ delay: null });
    const answer = deferred<void>();
    const onSubstepAdvance = vi.fn(() => answer.promise);
    const steps = [
      { substep_id: 'a', kind: 'transshipment' },
      { substep_id: 'b', kind: 'sf_flag', options: [{ label: 'sf_money', value: 1250 }] },
      { substep_id: 'c', kind: 'final_submit' },
    ];
    renderCard({
      payload: order({ pending_substeps: steps, current_substep_index: 1 }),
      onSubstepAdvance,
    });
    expect(screen.getByText('✓ 转运确认')).toBeTruthy();
    expect(screen.getByText('是否由客户承担顺丰运费 ¥12.5？')).toBeTruthy();
    await user.click(button('是，客户付'));
    expect(onSubstepAdvance).toHaveBeenCalledWith({
      substepId: 'b',
      selectedOption: { label: '是，客户付', value: true },
      substepKind: 'sf_flag',
    });
    expect(button('否，公司付').disabled).toBe(true);
    await act(async () => answer.reject(new Error('down')));
    expect(button('否，公司付').disabled).toBe(false);
  });

  it.each<[string, Record<string, unknown>, string | null]>([
    [
      'an unknown step kind',
      { pending_substeps: [{ kind: 'odd' }] },
      '未知确认步骤类型：odd，请联系技术支持',
    ],
    [
      'an index past the steps',
      { pending_substeps: [{ kind: 'sf_flag' }], current_substep_index: 3 },
      null,
    ],
  ])('shows %s', (_name, fields, text) => {
    const { container } = renderCard({ payload: order(fields) });
    if (text === null) expect(container.textContent).toBe('');
    else expect(screen.getByText(text)).toBeTruthy();
  });

  it('takes the order and pay type from the preview past a blank code on the payload', () => {
    const { container } = renderCard({
      payload: order({
        order_type: ' ',
        pay_type: '',
        preview_result: { ...preview, orderType: 700, payType: 6 },
      }),
    });
    const chips = container.querySelectorAll('[class*="confirmInfoChip"]');
    expect(Array.from(chips, (chip) => chip.textContent)).toEqual(['客户购买', '微信小程序']);
  });

  // An order and a pay type may share a name (both "预存款"); the chips follow the next payload.
  it('shows the type chips of each payload, also after two chips of one name', () => {
    const { container, rerender } = renderCard({ payload: order({ order_type: 6, pay_type: 4 }) });
    const chips = () =>
      Array.from(container.querySelectorAll('[class*="confirmInfoChip"]'), (chip) => chip.textContent);
    expect(chips()).toEqual(['预存款', '预存款']);
    rerender({ payload: order({ order_type: 700, pay_type: 4 }) });
    expect(chips()).toEqual(['客户购买', '预存款']);
  });

  // Two gifts of one product, in two counts, share its id.
  it('shows the gift switches of each payload, also after two gifts of one product', () => {
    const gift = (id: string, label: string, count = 1) => ({ product_id: id, label, count });
    const gifts = (...list: unknown[]) => order({ gift_candidates: list });
    const { container, rerender } = renderCard({
      payload: gifts(gift('p1', '化妆包'), gift('p1', '化妆包', 2)),
    });
    const chips = () => container.querySelectorAll('button[class*="quickSwitchChip"]');
    const switches = () => Array.from(chips(), (chip) => chip.textContent);
    expect(switches()).toEqual(['化妆包', '化妆包 × 2']);
    rerender({ payload: gifts(gift('p2', '口红'), gift('p1', '化妆包', 2)) });
    expect(switches()).toEqual(['口红', '化妆包 × 2']);
  });

  // One product may stand on two lines of a temporary order.
  it('shows the exchanged products of each payload, also after one product on two lines', () => {
    const line = (no: string, name: string, count: number) => ({
      product_no: no,
      product_name: name,
      count,
    });
    const exchange = (...products: unknown[]) => ({
      ...exchangeOrder,
      temp_change_consume_list: [{ name: '暂存单 A', products }],
    });
    const { container, rerender } = renderCard({
      payload: exchange(line('K1', '旧口红', 1), line('K1', '旧口红', 2)),
    });
    const names = () =>
      Array.from(container.querySelectorAll('[class*="confirmProductName"]'), (n) => n.textContent);
    const before = names();
    rerender({ payload: exchange(line('K2', '旧面霜', 1), line('K1', '旧口红', 2)) });
    const after = names();
    expect(before.filter((name) => name === '旧口红')).toHaveLength(2);
    expect(after.filter((name) => name === '旧口红')).toHaveLength(1);
    expect(after.filter((name) => name === '旧面霜')).toHaveLength(1);
  });

  // Two temporary orders, or two categories, may come under one id.
  it('shows the groups of each exchange, also after two groups of one id', () => {
    const product = (name: string) => ({ productId: name, productName: name, count: 1 });
    const temp = (id: string, name: string) => ({ id, name, products: [product(`${name}品`)] });
    const sent = (id: string, name: string) => ({
      productCategoryId: id,
      productCategoryName: name,
      productList: [product(`${name}品`)],
    });
    const exchange = (consumed: unknown[], sentGroups: unknown[]) => ({
      ...exchangeOrder,
      temp_change_consume_list: consumed,
      preview_result: { ...exchangeOrder.preview_result, orderChildList: sentGroups },
    });
    const { container, rerender } = renderCard({
      payload: exchange(
        [temp('T1', '暂存单 A'), temp('T1', '暂存单 B'), temp('T2', '暂存单 C')],
        [sent('c1', '面膜'), sent('c1', '口红'), sent('c2', '眼影')],
      ),
    });
    const groups = () =>
      Array.from(
        container.querySelectorAll('[class*="confirmProductGroupName"]'),
        (name) => name.textContent,
      );
    expect(groups()).toEqual(['暂存单 A', '暂存单 B', '暂存单 C', '面膜', '口红', '眼影']);
    rerender({
      payload: exchange(
        [temp('T2', '暂存单 C'), temp('T1', '暂存单 A')],
        [sent('c2', '眼影'), sent('c1', '面膜')],
      ),
    });
    expect(groups()).toEqual(['暂存单 C', '暂存单 A', '眼影', '面膜']);
  });

  it('names a step that gives no kind without an empty strip entry or a bare colon', () => {
    const { container } = renderCard({
      payload: order({ pending_substeps: [{ kind: 'sf_flag' }, { kind: ' ' }, {}] }),
    });
    const strip = container.querySelectorAll('[class*="confirmSubstepItem"]');
    const labels = Array.from(strip, (item) => item.textContent);
    expect(labels).toEqual(['顺丰确认', '未知步骤', '未知步骤']);
    renderCard({ payload: order({ pending_substeps: [{}] }) });
    expect(screen.getByText('未知确认步骤类型，请联系技术支持')).toBeTruthy();
  });

  it('submits the final step for the payload session only', async () => {
    const user = userEvent.setup({ delay: null });
    const { props } = renderCard({
      payload: order({ pending_substeps: [{ kind: 'final_submit' }] }),
    });
    await user.click(button('确认提交'));
    expect(props.onSubmit).toHaveBeenCalledWith({
      confirmedTotalMoneyFen: 8800,
      sessionId: 'payload-session',
    });
  });

  it('submits a recharge in fen and opens only web screenshots through the host', async () => {
    const user = userEvent.setup({ delay: null });
    const { props } = renderCard({ payload: recharge() });
    expect(screen.getByText('¥500.00')).toBeTruthy();
    await user.click(button('截图 1'));
    expect(props.onOpenLink).toHaveBeenCalledWith('https://img.example/a.png');
    expect(screen.queryByRole('button', { name: '截图 2' })).toBeNull();
    await user.click(button('提交充值申请'));
    expect(props.onSubmit).toHaveBeenCalledWith({
      confirmedTotalMoneyFen: 50000,
      confirmedMoneyFen: 50000,
      targetTool: 'submit_prepay_recharge',
      sessionId: 's1',
    });
  });

  it('blocks a recharge marked as missing its pay time even when one is shown', () => {
    renderCard({ payload: recharge({ missing_pay_time: true }) });
    expect(screen.getByText('待补付款时间')).toBeTruthy();
    expect(screen.getByText(/2026\/5\/1/)).toBeTruthy();
    expect(button('提交充值申请').disabled).toBe(true);
  });

  it('reads the recharge pay time past a member that says nothing', () => {
    const given = { money_fen: 50000, pay_time_ms: ' ', payTime: '2026-05-01 09:30' };
    renderCard({ payload: recharge({ prepay_recharge: given, pay_time: '' }) });
    expect(screen.getByText('2026-05-01 09:30')).toBeTruthy();
  });

  it('tells an intercepted submission and an expired draft in the dock', () => {
    renderCard({ payload: order({ aiFixing: true }), draftExpired: true });
    expect(screen.getByText(/提交被系统拦截/)).toBeTruthy();
    expect(screen.getByText('草稿已过期 · 仍可继续提交；返回后可重新生成')).toBeTruthy();
  });
});
