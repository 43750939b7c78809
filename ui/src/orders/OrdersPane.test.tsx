import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { normalizeOrderRow, type OrderCard } from '../api/orderRows';
import { ToolbarAuthError, ToolbarNetworkError } from '../host/fetch/errors';
import { deferred, type Deferred } from '../test/deferred';
import { OrderCardView } from './OrderCardView';
import { OrderDetailPane } from './OrderDetailPane';
import { OrdersPane } from './OrdersPane';
import type { OrdersApi, OrdersContext } from './ordersStore';
import { shippingLine } from './shippingLine';

const product = (row: Record<string, unknown>) => normalizeOrderRow('product', row) as OrderCard;
const alice: OrdersContext = { erpCustomerId: '11', wxid: 'wx-a', unionId: 'u-a' };
const bob: OrdersContext = { erpCustomerId: '22', wxid: 'wx-b', unionId: 'u-b' };

function fakeApi() {
  const requests: { what: string; context: OrdersContext; answer: Deferred<unknown> }[] = [];
  // Answers are settled by the tests, in the shape each call expects.
  const ask = (what: string, context: OrdersContext) => {
    const answer = deferred<unknown>();
    requests.push({ what, context, answer });
    return answer.promise as Promise<never>;
  };
  const api: OrdersApi = {
    loadRecentOrders: (context) => ask('recent', context),
    listOrdersPage: (category, context) => ask(category, context),
  };
  return { api, requests };
}

describe('orders pane', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());
  // Testing Library's async helpers wait on a real timer tick, which fake timers never give.
  const wait = () => act(() => vi.advanceTimersByTimeAsync(220));

  function pane(context = alice) {
    const { api, requests } = fakeApi();
    const props = { onAuthError: vi.fn(), onOpenWorkbench: vi.fn(), onOpenDetail: vi.fn(), api };
    const view = render(<OrdersPane context={context} {...props} />);
    const answer = (index: number, value: unknown) =>
      act(async () => requests[index].answer.resolve(value));
    const fail = (index: number, error: unknown) =>
      act(async () => requests[index].answer.reject(error));
    const rerender = (next: OrdersContext) =>
      view.rerender(<OrdersPane context={next} {...props} />);
    return { ...props, requests, answer, fail, rerender };
  }
  const orderNumbers = () => screen.queryAllByText(/^P\d$/).map((node) => node.textContent);
  const placeholders = () => document.querySelectorAll('[class*="skeletonCard"]').length;
  const cards = (...numbers: string[]) => ({
    list: numbers.map((orderNo) => product({ orderNo })),
  });

  it('shows placeholders, then the recent cards with the link to all orders', async () => {
    const { answer, onOpenWorkbench, onOpenDetail } = pane();
    expect(placeholders()).toBe(2);
    await wait();
    await answer(0, cards('P1'));
    expect(orderNumbers()).toEqual(['P1']);
    expect(placeholders()).toBe(0);
    fireEvent.click(screen.getByText('查看全部订单'));
    expect(onOpenWorkbench).toHaveBeenCalledWith('order');
    fireEvent.click(screen.getByText('P1'));
    expect(onOpenDetail).toHaveBeenCalledWith(expect.objectContaining({ orderNo: 'P1' }));
  });

  it('sends only the after-sale request when switching from 产品 to 售后 within the wait', async () => {
    const { requests, answer } = pane();
    await wait();
    await answer(0, { list: [] });
    expect(screen.getByText('该客户最近没有订单记录')).toBeTruthy();
    fireEvent.click(screen.getByText('产品'));
    await act(() => vi.advanceTimersByTimeAsync(100));
    fireEvent.click(screen.getByText('售后'));
    await wait();
    expect(requests.map((request) => request.what)).toEqual(['recent', 'afterSale']);
    await answer(1, { list: [], total: 0 });
    expect(screen.getByText('该分类下没有订单')).toBeTruthy();
  });

  it('keeps the rows during a refresh and puts the network banner above them', async () => {
    const { requests, answer, fail } = pane();
    await wait();
    await answer(0, cards('P1'));
    fireEvent.click(screen.getByLabelText('刷新订单'));
    await wait();
    expect(orderNumbers()).toEqual(['P1']);
    await fail(1, new ToolbarNetworkError('down'));
    const banner = screen.getByText(/^网络异常/);
    expect(banner.textContent).toBe('网络异常，订单数据可能不是最新 重试');
    expect(orderNumbers()).toEqual(['P1']);
    fireEvent.click(within(banner).getByText('重试'));
    await wait();
    expect(requests).toHaveLength(3);
  });

  it('shows the next list as it is after a list that repeated an order', async () => {
    const { answer } = pane();
    await wait();
    await answer(0, cards('P1', 'P1', 'P2'));
    expect(orderNumbers()).toEqual(['P1', 'P1', 'P2']);
    fireEvent.click(screen.getByLabelText('刷新订单'));
    await wait();
    await answer(1, cards('P2', 'P1'));
    expect(orderNumbers()).toEqual(['P2', 'P1']);
  });

  it('keeps each card apart when an order number reads like a repeat of another', async () => {
    const { answer } = pane();
    await wait();
    const shown = () => screen.queryAllByText(/^P\d(#1)?$/).map((node) => node.textContent);
    await answer(0, cards('P1', 'P1', 'P1#1'));
    expect(shown()).toEqual(['P1', 'P1', 'P1#1']);
    fireEvent.click(screen.getByLabelText('刷新订单'));
    await wait();
    await answer(1, cards('P2'));
    expect(shown()).toEqual(['P2']);
  });

  it('drops the old customer at once and ignores its late answer', async () => {
    const { requests, answer, rerender } = pane();
    await wait();
    await answer(0, cards('P1'));
    fireEvent.click(screen.getByLabelText('刷新订单'));
    await wait();
    rerender(bob);
    expect(orderNumbers()).toEqual([]);
    expect(placeholders()).toBe(2);
    await answer(1, cards('P2'));
    expect(orderNumbers()).toEqual([]);
    await wait();
    expect(requests[2].context).toEqual(bob);
  });

  it('hands an auth failure to the handler without a banner', async () => {
    const { fail, onAuthError } = pane();
    await wait();
    await fail(0, new ToolbarAuthError(2));
    expect(onAuthError).toHaveBeenCalledOnce();
    expect(screen.queryByText(/^网络异常/)).toBeNull();
  });
});

describe('order card', () => {
  it.each([
    ['an express number', { expressName: '顺丰', expressNo: 'SF1', sendStatusMsg: '已发' }, '顺丰 SF1'],
    ['a number without company', { expressNo: 'SF1' }, '快递 SF1'],
    ['no number: the shipping status', { sendStatusMsg: '待发货', orderStatus: '已支付' }, '待发货'],
    ['no number nor shipping status: the status', { orderStatusMsg: '已支付' }, '已支付'],
    ['nothing', {}, ''],
  ])('third line with %s', (_case, row, text) => {
    expect(shippingLine(product({ orderNo: 'P1', ...row }))).toBe(text);
  });

  it('shows amount, category and a status tag coloured by its tone', () => {
    const card = product({ orderNo: 'P1', totalMoney: '12', orderStatusMsg: '已完成' });
    render(<OrderCardView card={card} onOpen={() => {}} />);
    expect(screen.getByText('￥12.00')).toBeTruthy();
    expect(screen.getByText('产品').className).toContain('tagDefault');
    // Without shipping data the status also fills the third line.
    const [tag, shipping] = screen.getAllByText('已完成');
    expect(tag.className).toContain('tagSuccess');
    expect(shipping.className).toContain('orderShipText');
  });
});

describe('order detail pane', () => {
  // The fakes answer at once: one macrotask lets every answer land.
  const settle = () => act(() => new Promise((done) => setTimeout(done, 0)));
  const cardRows = () =>
    screen
      .getAllByText(/^(订单号|金额|支付时间|状态|物流)$/)
      .map((key) => key.parentElement!.textContent);
  const detailPane = (
    card: OrderCard,
    fetchDetail: () => Promise<unknown>,
    onAuthError = vi.fn(),
  ) =>
    render(<OrderDetailPane card={card} onAuthError={onAuthError} fetchDetail={fetchDetail} />);

  it('shows only the card rows and "暂无更多详情" without a detail id, with no request', () => {
    const fetchDetail = vi.fn();
    detailPane(product({ orderNo: 'P1' }), fetchDetail);
    expect(cardRows()).toEqual(['订单号P1', '金额￥-', '支付时间—', '状态—']);
    expect(screen.getByText('暂无更多详情')).toBeTruthy();
    expect(fetchDetail).not.toHaveBeenCalled();
  });

  it('leaves only the card rows after an auth failure', async () => {
    const onAuthError = vi.fn();
    const card = product({ orderNo: 'P1', id: 9, expressName: '顺丰', expressNo: 'SF1' });
    detailPane(card, () => Promise.reject(new ToolbarAuthError(1)), onAuthError);
    await settle();
    expect(onAuthError).toHaveBeenCalledOnce();
    expect(cardRows()).toEqual(['订单号P1', '金额￥-', '支付时间—', '状态—', '物流顺丰 SF1']);
    expect(screen.queryByText('详情加载失败')).toBeNull();
    expect(screen.queryByText('加载中…')).toBeNull();
  });

  it('offers a retry after a failure and shows the detail rows once loaded', async () => {
    const fetchDetail = vi
      .fn()
      .mockRejectedValueOnce(new Error('http_500'))
      .mockResolvedValueOnce({ packageInfoList: [{ expressCompany: '顺丰', expressNo: 'SF9' }] });
    detailPane(product({ orderNo: 'P1', id: 9, totalMoney: 128 }), fetchDetail);
    expect(screen.getByText('加载中…')).toBeTruthy();
    await settle();
    await userEvent.click(screen.getByText('重试'));
    await settle();
    const details = within(screen.getByLabelText('明细'));
    const row = details.getByText('顺丰 SF9').parentElement!;
    expect(row.getAttribute('data-menu')).toBe('row');
    expect(row.getAttribute('data-menu-label')).toBe('物流');
    expect(details.getByLabelText('复制物流')).toBeTruthy();
    expect(cardRows()).toContain('金额￥128.00');
  });

  it('lists 物流 once and keeps every product line in the value column', async () => {
    const card = product({ orderNo: 'P1', id: 9, expressName: '顺丰', expressNo: 'SF9' });
    const goods = [{ productName: '玫瑰护手霜', count: 2 }, { productName: '白茶护手霜', count: 1 }];
    const fetchDetail = () =>
      Promise.resolve({
        childOrderInfoList: [{ productInfoVoList: goods }],
        packageInfoList: [{ expressCompany: '顺丰', expressNo: 'SF9' }],
      });
    detailPane(card, fetchDetail);
    await settle();
    expect(screen.getAllByText('物流')).toHaveLength(1);
    const details = within(screen.getByLabelText('明细'));
    for (const line of ['玫瑰护手霜 ×2', '白茶护手霜 ×1']) {
      const value = details.getByText(line);
      expect(value.previousElementSibling?.className).toContain('listRowKey');
    }
  });
});
