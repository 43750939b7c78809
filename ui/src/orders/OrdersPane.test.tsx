import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { normalizeOrderRow, type OrderCard } from '../api/orderRows';
import { ToolbarAuthError, ToolbarNetworkError } from '../host/fetch/errors';
import { OrderDetailPane } from './OrderDetailPane';
import { OrdersPane } from './OrdersPane';
import type { OrdersApi, OrdersContext } from './ordersStore';
import { shippingLine } from './shippingLine';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const product = (row: Record<string, unknown>) => normalizeOrderRow('product', row) as OrderCard;
const alice: OrdersContext = { erpCustomerId: '11', wxid: 'wx-a', unionId: 'u-a' };
const bob: OrdersContext = { erpCustomerId: '22', wxid: 'wx-b', unionId: 'u-b' };

function fakeApi() {
  const requests: { what: string; context: OrdersContext; answer: ReturnType<typeof deferred<never>> }[] = [];
  const ask = (what: string, context: OrdersContext) => {
    const answer = deferred<never>();
    requests.push({ what, context, answer });
    return answer.promise;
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
    return { ...props, requests, rerender: (next: OrdersContext) => view.rerender(<OrdersPane context={next} {...props} />) };
  }
  const orderNumbers = () => screen.queryAllByText(/^P\d$/).map((node) => node.textContent);
  const placeholders = () => document.querySelectorAll('[aria-hidden="true"][class*="skeletonCard"]').length;

  it('shows placeholders, then the recent cards with the link to all orders', async () => {
    const { requests, onOpenWorkbench, onOpenDetail } = pane();
    expect(placeholders()).toBe(2);
    await wait();
    await act(async () => requests[0].answer.resolve({ list: [product({ orderNo: 'P1', id: 1 })] } as never));
    expect(orderNumbers()).toEqual(['P1']);
    expect(placeholders()).toBe(0);
    fireEvent.click(screen.getByText('查看全部订单'));
    expect(onOpenWorkbench).toHaveBeenCalledWith('order');
    fireEvent.click(screen.getByText('P1'));
    expect(onOpenDetail).toHaveBeenCalledWith(expect.objectContaining({ orderNo: 'P1' }));
  });

  it('sends only the after-sale request when switching from 产品 to 售后 within the wait', async () => {
    const { requests } = pane();
    await wait();
    await act(async () => requests[0].answer.resolve({ list: [] } as never));
    expect(screen.getByText('该客户最近没有订单记录')).toBeTruthy();
    fireEvent.click(screen.getByText('产品'));
    await act(() => vi.advanceTimersByTimeAsync(100));
    fireEvent.click(screen.getByText('售后'));
    await wait();
    expect(requests.map((request) => request.what)).toEqual(['recent', 'afterSale']);
    await act(async () => requests[1].answer.resolve({ list: [], total: 0 } as never));
    expect(screen.getByText('该分类下没有订单')).toBeTruthy();
  });

  it('keeps the rows during a refresh and puts the network banner above them', async () => {
    const { requests } = pane();
    await wait();
    await act(async () => requests[0].answer.resolve({ list: [product({ orderNo: 'P1' })] } as never));
    fireEvent.click(screen.getByRole('button', { name: '刷新订单' }));
    await wait();
    expect(orderNumbers()).toEqual(['P1']);
    await act(async () => requests[1].answer.reject(new ToolbarNetworkError('down')));
    const banner = screen.getByRole('alert');
    expect(banner.textContent).toBe('网络异常，订单数据可能不是最新 重试');
    expect(orderNumbers()).toEqual(['P1']);
    fireEvent.click(within(banner).getByText('重试'));
    await wait();
    expect(requests).toHaveLength(3);
  });

  it('drops the old customer at once and ignores its late answer', async () => {
    const { requests, rerender } = pane();
    await wait();
    await act(async () => requests[0].answer.resolve({ list: [product({ orderNo: 'P1' })] } as never));
    fireEvent.click(screen.getByRole('button', { name: '刷新订单' }));
    await wait();
    rerender(bob);
    expect(orderNumbers()).toEqual([]);
    expect(placeholders()).toBe(2);
    await act(async () => requests[1].answer.resolve({ list: [product({ orderNo: 'P2' })] } as never));
    expect(orderNumbers()).toEqual([]);
    await wait();
    expect(requests[2].context).toEqual(bob);
  });

  it('hands an auth failure to the handler without a banner', async () => {
    const { requests, onAuthError } = pane();
    await wait();
    await act(async () => requests[0].answer.reject(new ToolbarAuthError(2)));
    expect(onAuthError).toHaveBeenCalledOnce();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('order card', () => {
  it.each([
    ['an express number', { expressName: '顺丰', expressNo: 'SF1', deliveryStatusMsg: '已发货' }, '顺丰 SF1'],
    ['a number without company', { expressNo: 'SF1' }, '快递 SF1'],
    ['no number: the shipping status', { deliveryStatusMsg: '待发货', orderStatusMsg: '已支付' }, '待发货'],
    ['no number nor shipping status: the status', { orderStatusMsg: '已支付' }, '已支付'],
    ['nothing', {}, ''],
  ])('third line with %s', (_case, row, text) => {
    expect(shippingLine(product({ orderNo: 'P1', ...row }))).toBe(text);
  });
});

describe('order detail pane', () => {
  const cardRows = () => screen.getAllByText(/^(订单号|支付时间|状态|物流)$/).map((key) => key.parentElement!.textContent);

  it('shows only the card rows and "暂无更多详情" without a detail id, with no request', () => {
    const fetchDetail = vi.fn();
    render(<OrderDetailPane card={product({ orderNo: 'P1' })} onAuthError={() => {}} fetchDetail={fetchDetail} />);
    expect(cardRows()).toEqual(['订单号P1', '支付时间—', '状态—']);
    expect(screen.getByText('暂无更多详情')).toBeTruthy();
    expect(fetchDetail).not.toHaveBeenCalled();
  });

  it('leaves only the card rows after an auth failure', async () => {
    const onAuthError = vi.fn();
    const card = product({ orderNo: 'P1', id: 9, expressName: '顺丰', expressNo: 'SF1' });
    render(<OrderDetailPane card={card} onAuthError={onAuthError} fetchDetail={() => Promise.reject(new ToolbarAuthError(1))} />);
    await waitFor(() => expect(onAuthError).toHaveBeenCalledOnce());
    expect(cardRows()).toEqual(['订单号P1', '支付时间—', '状态—', '物流顺丰 SF1']);
    expect(screen.queryByText('详情加载失败')).toBeNull();
    expect(screen.queryByText('加载中…')).toBeNull();
  });

  it('offers a retry after a failure and shows the detail rows once loaded', async () => {
    const fetchDetail = vi
      .fn()
      .mockRejectedValueOnce(new Error('http_500'))
      .mockResolvedValueOnce({ packageInfoList: [{ expressCompany: '顺丰', expressNo: 'SF9' }] });
    render(<OrderDetailPane card={product({ orderNo: 'P1', id: 9 })} onAuthError={() => {}} fetchDetail={fetchDetail} />);
    expect(screen.getByText('加载中…')).toBeTruthy();
    await userEvent.click(await screen.findByText('重试'));
    const details = within(await screen.findByRole('region', { name: '明细' }));
    const row = details.getByText('顺丰 SF9').parentElement!;
    expect([row.getAttribute('data-menu'), row.getAttribute('data-menu-label')]).toEqual(['row', '物流']);
    expect(details.getByRole('button', { name: '复制物流' })).toBeTruthy();
  });
});
