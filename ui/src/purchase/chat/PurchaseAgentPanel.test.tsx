import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useSyncExternalStore, type ReactNode } from 'react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  base,
  demoContext,
  FakeRecorder,
  fakeBackend,
  flush,
  historyPath,
  jsonResponse,
  makeChat,
  sid,
  signIn,
  statePath,
  userText,
} from '../testkit';
import { resetPregenCacheForTests } from '../../cards/pregen/pregenCache';
import { draftView, type DraftView } from '../../drafts/draftRegistry';
import { createDraftStore, type DraftStore } from '../../drafts/draftStore';
import { normalizeDraftPhase } from '../../host/transport/draftPhase';
import { createFollowStore } from '../../follow/followStore';
import { resetFollowRuntimeForTests, setFollowRuntime } from '../../followups/followRuntime';
import { keptShownCustomers } from '../session/chatSet';
import { deferred } from '../../test/deferred';
import { resetPurchaseChats } from './pageChats';
import type { PurchaseChatStore } from '../session/purchaseChatStore';
import { PurchaseAgentPanel, type PurchaseAgentPanelProps } from './PurchaseAgentPanel';

beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
  signIn();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  resetPurchaseChats();
  Reflect.deleteProperty(document, 'visibilityState');
  vi.useRealTimers();
  vi.unstubAllGlobals();
  Reflect.deleteProperty(navigator, 'mediaDevices');
  vi.restoreAllMocks();
  resetFollowRuntimeForTests();
  // Drafts a test listed stay out of the next test's banner.
  resetPregenCacheForTests();
});

function renderPanel(
  backend: ReturnType<typeof fakeBackend>,
  extra: Partial<PurchaseAgentPanelProps> = {},
) {
  const notices: string[] = [];
  // The panel and its store tell the operator through the same messages.
  const chat = makeChat(backend, { notify: (_kind, text) => notices.push(text) });
  const onOpenLink = vi.fn();
  const panel = (customer: { wx_id: string; remark_name: string }, covered = extra.covered) => (
    <PurchaseAgentPanel
      service={demoContext.service}
      customer={customer}
      erpCustomerId={demoContext.erpCustomerId}
      onOpenLink={onOpenLink}
      notify={(_kind, text) => notices.push(text)}
      createStore={chat.createStore}
      {...extra}
      covered={covered}
    />
  );
  const { rerender } = render(panel(demoContext.customer));
  // The store of the chat now shown.
  const store = chat.stores[chat.stores.length - 1];
  // Another chat of the chat client shown in the same panel.
  const showCustomer = (customer: { wx_id: string; remark_name: string }) =>
    rerender(panel(customer));
  // A pane of the page slides over the chat, or goes.
  const cover = (covered: boolean) => rerender(panel(demoContext.customer, covered));
  return { ...chat, store, onOpenLink, notices, showCustomer, cover };
}

const storedSession = (history: unknown[], state: unknown = { session_status: 'active' }) => {
  sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
  return fakeBackend({
    [statePath]: () => ({ json: state }),
    [historyPath]: () => ({ json: history }),
  });
};

// Limits that only catch hangs on a busy machine.
const settle = { timeout: 30_000 };

// The customer's one draft R1 as the drafts list names it.
const listedDraft = (sessionId: string, expiresAt: number) => ({
  registry_id: 'R1',
  session_id: sessionId,
  customer_wx_id: 'cust',
  status: 'generated',
  signal_summary: '复购信号',
  expires_at: new Date(expiresAt).toISOString(),
});

// The shell's draft generation answered the demo customer's request with session S1.
const shellReadyDraft = draftView(
  {
    byCustomer: {
      cust: {
        reqId: 'Q1',
        customerWxId: 'cust',
        phase: 'ready',
        detail: { registryId: 'R9', sessionId: sid },
        startedAt: Number.NaN,
      },
    },
    byReq: { Q1: 'cust' },
  },
  'cust',
);

// The root's registry of the shell's drafts, with the demo customer's request out; the shell
// answers it with session S1.
const shellRequest = () => {
  const drafts = createDraftStore({
    storage: localStorage,
    bridge: () => ({ emit: () => {} }) as never,
    capabilities: () => ['draftgen.local'],
    hostBootId: () => 'boot',
  });
  drafts.requestDraft('cust');
  return drafts;
};
const answerReady = (drafts: DraftStore) =>
  drafts.applyPhase(
    normalizeDraftPhase({
      reqId: drafts.registry.byCustomer.cust.reqId,
      phase: 'ready',
      detail: { registryId: 'R9', sessionId: sid },
    })!,
  );
const shellDrafts = () => {
  const drafts = shellRequest();
  answerReady(drafts);
  return drafts;
};

// The shell shows or hides the page with the chat window.
const pageShown = (state: DocumentVisibilityState) => {
  Object.defineProperty(document, 'visibilityState', { configurable: true, value: state });
  act(() => void document.dispatchEvent(new Event('visibilitychange')));
};

// The session the chat made last holds once it is no longer busy, and the drafts entered.
const settled = async (chat: ReturnType<typeof makeChat>) => {
  const latest = () => chat.stores[chat.stores.length - 1].getSnapshot();
  await waitFor(() => expect(latest()).toMatchObject({ busy: false, restoring: false }), settle);
  await act(() => flush());
  return {
    open: latest().sessionId,
    entries: chat.reports.filter(
      (fields) => (fields as { action_type?: unknown }).action_type === 'draft_review_open',
    ).length,
  };
};
const li = { wx_id: 'li', remark_name: '李哥' };
// Other customers shown one after another, enough that the first customer's chat is no longer
// among the last shown: an idle chat is then dropped, and made anew when its customer is back.
const passedBy = [li, { wx_id: 'zhao', remark_name: '赵姐' }, { wx_id: 'qian', remark_name: '钱哥' }].slice(
  0,
  keptShownCustomers,
);
const svc2 = { wxId: 'svc2', wxUin: '98' };

// The root gives each customer's chat that customer's draft view, and lets it forget there.
function ShellDraftPanel({ drafts, ...props }: PurchaseAgentPanelProps & { drafts: DraftStore }) {
  const registry = useSyncExternalStore(drafts.subscribe, () => drafts.registry);
  return (
    <PurchaseAgentPanel
      {...props}
      draftGenEnabled
      draftGenView={draftView(registry, String(props.customer?.wx_id))}
      onDraftGenForget={drafts.forgetDraft}
    />
  );
}
const draftPanelOf =
  (chat: ReturnType<typeof makeChat>, drafts = shellDrafts()) =>
  (customer: typeof demoContext.customer, service = demoContext.service) => (
    <ShellDraftPanel
      drafts={drafts}
      service={service}
      customer={customer}
      erpCustomerId={customer.wx_id === 'cust' ? '42' : '43'}
      onOpenLink={vi.fn()}
      notify={vi.fn()}
      createStore={chat.createStore}
    />
  );

describe('the purchase chat view', { timeout: 60_000 }, () => {
  it('starts a session from the start screen', async () => {
    const backend = fakeBackend({
      [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
    });
    renderPanel(backend);
    expect(screen.getByText('AI 代购助手')).toBeTruthy();
    expect(screen.getByText(/点击「开始代购」，将为当前客户创建 AI 代购会话。/)).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: '开始代购' }));
    expect(await screen.findByText('就绪', {}, settle)).toBeTruthy();
    expect(screen.getByText(/代购助手已就绪（客户：王姐）/)).toBeTruthy();
    expect(screen.getByPlaceholderText('描述代购需求，Enter 发送')).toBeTruthy();
    expect(screen.getByRole('button', { name: '结束代购' })).toBeTruthy();
  });

  it('keeps a submitted order’s card whole in the chat until a new start', async () => {
    const backend = fakeBackend({
      [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
      [statePath]: () => ({ json: { session_status: 'active', order_items: [{ product_id: 'p' }] } }),
      [`POST ${base}/sessions/${sid}/tools/submit_purchase_form`]: () => ({
        json: { success: true, data: { order_no: 'D1', order_type: 700 } },
      }),
    });
    const { store } = renderPanel(backend);
    await act(() => store.startPurchaseSession());
    await act(() => store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 }));
    expect(await screen.findByText('代购成单成功', {}, settle)).toBeTruthy();
    // No start panel squeezes the card: only the start button stays, under the results.
    expect(screen.queryByText(/点击「开始代购」，将为当前客户创建 AI 代购会话。/)).toBeNull();
    const start = screen.getByRole('button', { name: '开始代购' });
    const card = document.querySelector('[data-order-no="D1"]')!;
    expect(card.compareDocumentPosition(start) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();

    // A new start is moving on: the new session shows its welcome alone.
    await userEvent.click(start);
    expect(await screen.findByText('就绪', {}, settle)).toBeTruthy();
    expect(document.querySelector('[data-order-no="D1"]')).toBeNull();
    expect(store.getSnapshot().messages.map((message) => message.key)).toEqual(['welcome']);
  });

  it('keeps an order’s answer landing under a pane until the pane goes, the chat kept', async () => {
    const answer = deferred<{ json: unknown }>();
    const backend = fakeBackend({
      [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
      [statePath]: () => ({ json: { session_status: 'active', order_items: [{ product_id: 'p' }] } }),
      [historyPath]: () => ({ json: [] }),
      [`POST ${base}/sessions/${sid}/tools/submit_purchase_form`]: () => answer.promise,
    });
    const { store, stores, notices, cover } = renderPanel(backend);
    const made = stores.length;
    await act(() => store.startPurchaseSession());
    void store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 });
    await act(() => flush());
    cover(true);
    await act(async () => {
      answer.resolve({ json: { success: true, data: { order_no: 'D1', order_type: 700 } } });
      await flush();
    });
    expect(notices).not.toContain('订单已提交（D1）');
    expect(store.getSnapshot().sessionId).toBe(sid);
    expect(sessionStorage.getItem(`dorl.purchase.order.svc_${sid}`)).not.toBeNull();

    cover(false);
    expect(await screen.findByText('代购成单成功', {}, settle)).toBeTruthy();
    await act(() => flush());
    expect(notices.filter((text) => text === '订单已提交（D1）')).toHaveLength(1);
    expect(store.getSnapshot().sessionId).toBeNull();
    expect(sessionStorage.getItem(`dorl.purchase.order.svc_${sid}`)).toBeNull();
    expect(stores).toHaveLength(made);
  });

  it('enters the shell’s ready local draft only once no pane covers the chat', async () => {
    const backend = storedSession([
      { seq: 1, role: 'assistant', message_type: 'text', content: '草稿已生成' },
    ]);
    sessionStorage.clear();
    const visited = vi.fn();
    const { cover } = renderPanel(backend, {
      covered: true,
      draftGenEnabled: true,
      draftGenView: shellReadyDraft,
      reviewVisited: [],
      onReviewVisited: visited,
    });
    await act(() => flush());
    expect(screen.queryByText('草稿已生成')).toBeNull();
    expect(backend.calls).toEqual([]);
    cover(false);
    expect(await screen.findByText('草稿已生成', {}, settle)).toBeTruthy();
    await waitFor(() => expect(visited).toHaveBeenCalledWith(sid), settle);
  });

  it('keeps the setup card open for the customer when the chat is shown again', async () => {
    const backend = fakeBackend({
      [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
    });
    const first = renderPanel(backend);
    await act(() => first.store.startPurchaseSession());
    fireEvent.click(await screen.findByRole('button', { name: '基础设置' }, settle));
    expect(await screen.findByText('订单类型:', {}, settle)).toBeTruthy();
    cleanup();

    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    backend.routes[statePath] = () => ({ json: { session_status: 'active' } });
    backend.routes[historyPath] = () => ({ json: [] });
    renderPanel(backend);
    const summary = await screen.findByRole('button', { name: '基础设置' }, settle);
    expect(summary.getAttribute('aria-expanded')).toBe('true');
  });

  it('shows an awaited reply as a streaming bubble and locks the input', async () => {
    sessionStorage.setItem(
      'dorl.purchase.awaiting.svc_cust',
      JSON.stringify({ sessionId: sid, sentAt: Date.now(), watermark: 1 }),
    );
    renderPanel(storedSession([{ seq: 1, role: 'user', message_type: 'text', content: '买两瓶' }]));
    const placeholder = await screen.findByText('AI 正在回复…', {}, settle);
    expect(placeholder.closest('[data-menu-streaming="1"]')).toBeTruthy();
    expect(screen.getByText('生成中…')).toBeTruthy();
    const input = screen.getByPlaceholderText('AI 正在回复中…') as HTMLTextAreaElement;
    expect(input.disabled).toBe(true);
  });

  it('shows a read-only session without its actions or composer', async () => {
    const backend = fakeBackend({
      [statePath]: () => ({ json: { session_status: 'closed' } }),
      [historyPath]: () => ({
        json: [{ seq: 1, role: 'user', message_type: 'text', content: '旧单' }],
      }),
    });
    const { store } = renderPanel(backend);
    await act(() => store.openPurchaseSession(sid, null));
    expect(await screen.findByText('旧单', {}, settle)).toBeTruthy();
    expect(screen.getByText('只读')).toBeTruthy();
    expect(screen.getByText('此会话已结束，仅供查看历史记录，无法继续对话')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '结束代购' })).toBeNull();
    expect(screen.queryByRole('textbox')).toBeNull();
  });

  // The agent cancels the session's draft to write the order into the original one: the session
  // turns read-only with its last words, and the next purchase starts from there.
  it('offers the next purchase under a session the agent’s “修改原单” answer ended', async () => {
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    let cancelled = false;
    const backend = fakeBackend({
      [statePath]: () => ({
        json: { session_status: 'active', draft_status: cancelled ? 'cancelled' : 'draft' },
      }),
      [historyPath]: () => ({ json: [] }),
      [`POST ${base}/sessions`]: () => ({ json: { session_id: 'S2', created: false } }),
    });
    const { store } = renderPanel(backend);
    await screen.findByText(/代购助手已就绪/, {}, settle);
    let sent: Promise<unknown> = Promise.resolve();
    act(() => {
      sent = store.sendPurchaseMessage('修改原单 D1：请将备注写入原单');
    });
    await act(() => flush());
    const answer = '好的，请把本次内容写入原单 D1，本会话的草稿已取消。';
    cancelled = true;
    await act(async () => {
      backend.lastStream().send({ type: 'text_chunk', content: answer });
      backend.lastStream().send({ type: 'done' });
      backend.lastStream().close();
      await sent;
    });
    expect(await screen.findByText('只读', {}, settle)).toBeTruthy();
    expect(screen.getByText(answer)).toBeTruthy();
    expect(screen.getByText('此会话已结束，仅供查看历史记录，无法继续对话')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '开始代购' }));
    await waitFor(() => expect(store.getSnapshot().sessionId).toBe('S2'), settle);
    expect(await screen.findByText('就绪', {}, settle)).toBeTruthy();
  });

  // The next purchase starts from an ended session: by its button, or by a copy asked for on a
  // result card it shows. A start the backend refuses says why there too.
  it.each([
    [
      '开始代购',
      (_store: PurchaseChatStore) =>
        fireEvent.click(screen.getByText('开始代购').closest('button') as HTMLElement),
    ],
    [
      '复制补单',
      (store: PurchaseChatStore) =>
        void store.copyOrderAsReplenish({ orderNo: 'D1', orderId: '', targetOrderType: 3 }),
    ],
  ])('says why a start from an ended session by %s failed', async (_how, start) => {
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const backend = fakeBackend({
      [statePath]: () => ({ json: { session_status: 'active', draft_status: 'submitted' } }),
      [historyPath]: () => ({ json: [] }),
      [`POST ${base}/sessions`]: () => ({ status: 503, json: { detail: '服务繁忙，请稍后再试' } }),
    });
    const { store } = renderPanel(backend);
    expect(await screen.findByText('只读', {}, settle)).toBeTruthy();
    await waitFor(() => expect(store.getSnapshot().busy).toBe(false), settle);
    act(() => start(store));
    expect(await screen.findByText('服务繁忙，请稍后再试', {}, settle)).toBeTruthy();
    expect(screen.getByText('会话加载失败')).toBeTruthy();
    expect(store.getSnapshot().sessionId).toBe(sid);
  });

  it('shows no bubble for a stored text that holds no words', async () => {
    renderPanel(
      storedSession([
        { seq: 1, role: 'user', message_type: 'text', content: { source: 'typed' } },
        { seq: 2, role: 'user', message_type: 'text', content: ' \n' },
        { seq: 3, role: 'assistant', message_type: 'text', content: '  ' },
        { seq: 4, role: 'user', message_type: 'text', content: '买两瓶' },
        { seq: 5, message_type: 'system_seed', content: { text: '\t' } },
      ]),
    );
    await screen.findByText('买两瓶', {}, settle);
    const bubbles = [...document.querySelectorAll('[data-menu="ai-bubble"]')];
    expect(bubbles.map((bubble) => bubble.textContent?.trim())).toEqual(['买两瓶用原话作备注']);
  });

  it('renders agent markdown inert and opens web links outside', async () => {
    const { onOpenLink } = renderPanel(
      storedSession([
        {
          seq: 1,
          role: 'assistant',
          message_type: 'text',
          content:
            '**好的** <img src=x onerror="alert(1)"><script>alert(2)</script> [坏](javascript:alert(3)) [单](https://shop.example/o/1)',
        },
      ]),
    );
    const strong = await screen.findByText('好的', {}, settle);
    const bubble = strong.closest('[data-menu="ai-bubble"]')!;
    expect(strong.tagName).toBe('STRONG');
    expect(bubble.querySelector('img, script')).toBeNull();
    expect(bubble.innerHTML).not.toContain('javascript:');
    await userEvent.click(screen.getByText('单'));
    expect(onOpenLink).toHaveBeenCalledWith('https://shop.example/o/1');
  });

  it('offers slash commands and applies one with Tab', async () => {
    renderPanel(storedSession([]));
    const input = await screen.findByPlaceholderText('描述代购需求，Enter 发送', {}, settle);
    fireEvent.change(input, { target: { value: '/' } });
    const list = await screen.findByRole('listbox', { name: '代购指令集' }, settle);
    expect(list.querySelectorAll('[role="option"]')).toHaveLength(3);
    fireEvent.change(input, { target: { value: '/忘' } });
    await waitFor(() => expect(screen.getAllByRole('option')).toHaveLength(1), settle);
    fireEvent.keyDown(input, { key: 'Tab' });
    await waitFor(() => expect((input as HTMLTextAreaElement).value).toBe('/忘记 #记忆id'), settle);
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.keyDown(input, { key: 'Escape' });
    await waitFor(() => expect((input as HTMLTextAreaElement).value).toBe(''), settle);
  });

  it('moves through the slash commands with wrap-around and applies the active one', async () => {
    renderPanel(storedSession([]));
    const input = await screen.findByPlaceholderText('描述代购需求，Enter 发送', {}, settle);
    fireEvent.change(input, { target: { value: '/' } });
    await screen.findByRole('listbox', { name: '代购指令集' }, settle);
    const active = () =>
      screen
        .getAllByRole('option')
        .findIndex((option) => option.getAttribute('aria-selected') === 'true');
    expect(active()).toBe(0);
    for (const [key, index] of [
      ['ArrowUp', 2],
      ['ArrowDown', 0],
      ['ArrowDown', 1],
    ] as const) {
      fireEvent.keyDown(input, { key });
      await waitFor(() => expect(active()).toBe(index), settle);
    }
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(
      () => expect((input as HTMLTextAreaElement).value).toBe('/纠正 #记忆id 偏好 '),
      settle,
    );
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  describe('pictures dragged or pasted into the chat', () => {
    const png = (name: string) => new File(['x'], name, { type: 'image/png' });
    const pendingNames = () =>
      Array.from(document.querySelectorAll('[data-pending-image="1"]')).map(
        (tag) => tag.textContent,
      );
    const noImageModels = {
      [`GET ${base}/models`]: () => ({
        json: {
          providers: [
            { key: 'p', variants: [{ key: 'p:text', label: '文本', supports_images: false }] },
          ],
        },
      }),
    };
    const openChat = async (routes = {}) => {
      const backend = storedSession([]);
      Object.assign(backend.routes, routes);
      const panel = renderPanel(backend);
      const input = await screen.findByPlaceholderText('描述代购需求，Enter 发送', {}, settle);
      return { ...panel, input };
    };

    it('shows the overlay while files are over the chat and takes the dropped pictures', async () => {
      const { input } = await openChat();
      const drag = (files: File[] = []) => ({ dataTransfer: { types: ['Files'], files } });
      fireEvent.dragEnter(input, drag());
      fireEvent.dragEnter(input.parentElement!, drag());
      expect(screen.getByText('松开上传图片')).toBeTruthy();
      fireEvent.dragLeave(input, drag());
      expect(screen.getByText('松开上传图片')).toBeTruthy();
      const over = drag();
      fireEvent.dragOver(input, over);
      expect(over.dataTransfer).toMatchObject({ dropEffect: 'copy' });
      fireEvent.dragLeave(input, drag());
      expect(screen.queryByText('松开上传图片')).toBeNull();

      fireEvent.dragEnter(input, { dataTransfer: { types: ['text/plain'] } });
      expect(screen.queryByText('松开上传图片')).toBeNull();

      fireEvent.dragEnter(input, drag());
      fireEvent.drop(input, drag([png('a.png'), png('b.png')]));
      expect(screen.queryByText('松开上传图片')).toBeNull();
      await waitFor(() => expect(pendingNames()).toEqual(['a.png', 'b.png']), settle);
    });

    it('says a model without pictures takes none when they are dropped', async () => {
      const { input, notices } = await openChat(noImageModels);
      const upload = screen.getByRole('button', { name: '上传图片' });
      await waitFor(() => expect(upload).toHaveProperty('disabled', true), settle);
      fireEvent.dragEnter(input, { dataTransfer: { types: ['Files'] } });
      expect(screen.getByText('当前模型不支持图片，切换模型后可上传')).toBeTruthy();
      const over = { dataTransfer: { types: ['Files'] } };
      fireEvent.dragOver(input, over);
      expect(over.dataTransfer).toMatchObject({ dropEffect: 'none' });
      fireEvent.drop(input, { dataTransfer: { types: ['Files'], files: [png('a.png')] } });
      expect(notices).toContain('当前模型不支持图片，切换模型后可上传');
      expect(pendingNames()).toEqual([]);
    });

    it('takes pasted pictures once, from the items beside text or from the files alone', async () => {
      const { input } = await openChat();
      const item = (file: File) => ({ kind: 'file', type: file.type, getAsFile: () => file });
      fireEvent.paste(input, {
        clipboardData: {
          getData: () => '截图说明',
          items: [item(png('with-text.png')), { kind: 'string', type: 'text/plain' }],
          files: [],
        },
      });
      await waitFor(() => expect(pendingNames()).toEqual(['with-text.png']), settle);
      fireEvent.paste(input, {
        clipboardData: { getData: () => '', items: [], files: [png('alone.png')] },
      });
      await waitFor(() => expect(pendingNames()).toEqual(['with-text.png', 'alone.png']), settle);
    });
  });

  it('refuses voice input once the operator’s login is gone', async () => {
    const { notices } = renderPanel(storedSession([]));
    await screen.findByPlaceholderText('描述代购需求，Enter 发送', {}, settle);
    localStorage.removeItem('token');
    fireEvent.click(document.querySelector('.anticon-audio')!.closest('button')!);
    await waitFor(() => expect(notices).toContain('会话未就绪，暂时无法语音输入'), settle);
    expect(notices).not.toContain('当前浏览器不支持麦克风录音');
  });

  it('drops a recording still running when another customer is shown', async () => {
    const track = { stop: vi.fn() };
    vi.stubGlobal('MediaRecorder', FakeRecorder);
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true,
      value: { getUserMedia: async () => ({ getTracks: () => [track] }) },
    });
    const backend = storedSession([]);
    backend.routes[`POST ${base}/sessions/${sid}/asr`] = () => ({ json: { text: '两瓶' } });
    sessionStorage.setItem('dorl.purchase.session.svc_li', sid);
    const { showCustomer, notices } = renderPanel(backend);
    const composer = async (count: number) => {
      const restores = () => backend.calls.filter((call) => call.path.endsWith('/state')).length;
      await waitFor(() => expect(restores()).toBeGreaterThanOrEqual(count), settle);
      return waitFor(() => {
        const input = screen.getByRole<HTMLTextAreaElement>('textbox');
        expect(input.disabled).toBe(false);
        return input;
      }, settle);
    };
    const micIcon = '.anticon-audio, [class*="recording-icon"]';
    const mic = () => fireEvent.click(document.querySelector(micIcon)!.closest('button')!);
    await composer(1);
    mic();
    await waitFor(() => expect(FakeRecorder.last?.state).toBe('recording'), settle);
    FakeRecorder.last!.ondataavailable!({ data: new Blob(['sound']) });
    showCustomer({ wx_id: 'li', remark_name: '李哥' });
    const input = await composer(2);
    // On the new customer's chat the mic starts a recording of its own, never ends the old one.
    mic();
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(input.value).toBe('');
    expect(backend.calls.filter((call) => call.path.endsWith('/asr'))).toEqual([]);
    expect(track.stop).toHaveBeenCalled();
    expect(notices).not.toContain('语音转写中…');
  });

  it('sends the composer text as a turn', async () => {
    const backend = storedSession([]);
    renderPanel(backend);
    const input = await screen.findByPlaceholderText('描述代购需求，Enter 发送', {}, settle);
    fireEvent.change(input, { target: { value: '买两瓶洗发水' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(backend.streams).toHaveLength(1), settle);
    expect(await screen.findByText('买两瓶洗发水', {}, settle)).toBeTruthy();
    expect(sessionStorage.getItem(`dorl.workbench_events.first_reply.v1.${sid}`)).not.toBeNull();
  });

  describe('a follow-up that locates an order', () => {
    const locate = (orderNo: string, ts: number) =>
      act(() => {
        setFollowRuntime({
          locate: { orderNo, customerName: '王姐', customerWxId: 'cust', switched: true, ts },
        });
      });
    const notice = '已定位客户「王姐」· 微信会话未切换，请手动切到对应会话';

    it('outlines the order’s card when it is on screen', async () => {
      renderPanel(fakeBackend());
      const card = document.createElement('div');
      card.dataset.orderNo = 'D1';
      card.scrollIntoView = vi.fn();
      document.body.append(card);
      await locate('D1', 1);
      expect(screen.getByText(notice)).toBeTruthy();
      await waitFor(
        () => expect(card.style.outline).toBe('2px solid var(--color-border-focus)'),
        settle,
      );
      expect(card.scrollIntoView).toHaveBeenCalledWith({ block: 'center' });
      card.remove();
    });

    it('rebuilds the card from the follow record, or says it has none', async () => {
      const follow = createFollowStore({ operatorKey: 'svc', storage: localStorage });
      follow.upsertFromSubmit({
        orderNo: 'D2',
        kind: 'order',
        amountYuan: 98,
        customerName: '王姐',
        customerWxId: 'cust',
      });
      setFollowRuntime({ store: follow });
      const { notices } = renderPanel(fakeBackend());
      await locate('D2', 2);
      expect(
        await screen.findByText('按订单号为你恢复了这张卡（D2），状态以订单现况为准。', {}, settle),
      ).toBeTruthy();
      await locate('D3', 3);
      await waitFor(
        () => expect(notices).toContain('未找到该订单的卡，可能已超出本机记录范围'),
        settle,
      );
    });
  });

  it('shows a located order only under the customer it pinned, once, in the chat too', async () => {
    const follow = createFollowStore({ operatorKey: 'svc', storage: localStorage });
    follow.upsertFromSubmit({ orderNo: 'D2', kind: 'order', customerName: '王姐', customerWxId: 'cust' });
    follow.upsertFromSubmit({ orderNo: 'L9', kind: 'order', customerName: '林哥', customerWxId: 'lin' });
    setFollowRuntime({ store: follow });
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const backend = fakeBackend({
      [statePath]: () => ({ json: { session_status: 'active' } }),
      [historyPath]: () => ({ json: [{ seq: 1, role: 'user', message_type: 'text', content: '买' }] }),
    });
    const lin = { wx_id: 'lin', remark_name: '林哥' };
    const notices: string[] = [];
    const panel = (customer: typeof demoContext.customer, erp: string) => (
      <PurchaseAgentPanel
        service={demoContext.service}
        customer={customer}
        erpCustomerId={erp}
        onOpenLink={vi.fn()}
        notify={(_kind, text) => notices.push(text)}
        createStore={makeChat(backend, { notify: (_kind, text) => notices.push(text) }).createStore}
      />
    );
    const locate = (orderNo: string, customerName: string, customerWxId: string, ts: number) =>
      act(() => {
        setFollowRuntime({ locate: { orderNo, customerName, customerWxId, switched: true, ts } });
      });
    const noticeOf = (name: string) => `已定位客户「${name}」· 微信会话未切换，请手动切到对应会话`;
    const restoredNote = (orderNo: string) => `按订单号为你恢复了这张卡（${orderNo}），状态以订单现况为准。`;

    const first = render(panel(demoContext.customer, '42'));
    await screen.findByText('就绪', {}, settle);
    await locate('D2', '王姐', 'cust', 1);
    // The open chat shows the notice, and the order's card comes back from the record.
    expect(screen.getByText(noticeOf('王姐'))).toBeTruthy();
    expect(await screen.findByText(restoredNote('D2'), {}, settle)).toBeTruthy();

    // Another customer pinned: nothing of the first one's locate stays.
    first.rerender(panel(lin, '43'));
    expect(screen.queryByText(noticeOf('王姐'))).toBeNull();
    expect(screen.queryByText(restoredNote('D2'))).toBeNull();
    first.unmount();

    // Panels mounted later (collapse and expand, back to the first customer) take nothing again:
    // the first customer's chat, kept for the card it rebuilt, shows that card once.
    for (const [customer, erp, cards] of [
      [lin, '43', 0],
      [demoContext.customer, '42', 1],
    ] as const) {
      const again = render(panel(customer, erp));
      await act(() => new Promise((resolve) => setTimeout(resolve, 500)));
      expect(screen.queryAllByText(restoredNote('D2'))).toHaveLength(cards);
      again.unmount();
    }

    // A request for one customer shows nothing under another, and never another's record.
    const shown = render(panel(demoContext.customer, '42'));
    await locate('L9', '林哥', 'lin', 2);
    await locate('L9', '王姐', 'cust', 3);
    await waitFor(() => expect(notices).toContain('未找到该订单的卡，可能已超出本机记录范围'), settle);
    expect(screen.queryByText(noticeOf('林哥'))).toBeNull();
    expect(screen.queryByText(restoredNote('L9'))).toBeNull();
    shown.unmount();
  });

  it('follows a changed expiry of the draft under review in the drafts list', async () => {
    resetPregenCacheForTests();
    const later = Date.now() + 2 * 3_600_000;
    vi.stubGlobal(
      'fetch',
      vi.fn(async () =>
        jsonResponse(200, { enabled: true, drafts: [listedDraft(sid, later)] }),
      ),
    );
    const reviewKey = 'dorl.purchase.pregen.review.svc_cust';
    sessionStorage.setItem(
      reviewKey,
      JSON.stringify({ sessionId: sid, expiresAt: new Date(Date.now() + 600_000).toISOString() }),
    );
    renderPanel(storedSession([userText(1, '草稿')]));
    await waitFor(
      () =>
        expect(JSON.parse(sessionStorage.getItem(reviewKey)!)).toEqual({
          sessionId: sid,
          expiresAt: new Date(later).toISOString(),
        }),
      settle,
    );
    expect(await screen.findByText(/剩 (1 小时 59 分|2 小时)/, {}, settle)).toBeTruthy();
  });

  it('leaves only the reviewed session when its draft’s ignore is answered after a new start', async () => {
    resetPregenCacheForTests();
    let answerIgnore: (() => void) | null = null;
    vi.stubGlobal(
      'fetch',
      vi.fn(async (address: string) => {
        if (!address.includes('/ignore'))
          return jsonResponse(200, {
            enabled: true,
            drafts: [listedDraft(sid, Date.now() + 3_600_000)],
          });
        return new Promise<Response>((resolve) => {
          answerIgnore = () => resolve(jsonResponse(200, { ok: true }));
        });
      }),
    );
    const sessionKey = 'dorl.purchase.session.svc_cust';
    sessionStorage.setItem(
      'dorl.purchase.pregen.review.svc_cust',
      JSON.stringify({ sessionId: sid, expiresAt: new Date(Date.now() + 600_000).toISOString() }),
    );
    const backend = storedSession([userText(1, '草稿')]);
    backend.routes[`POST ${base}/sessions`] = () => ({ json: { session_id: 'S2', created: true } });
    const { store, notices } = renderPanel(backend);
    expect(await screen.findByText(/剩 \d+ 分钟/, {}, settle)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '忽略该草稿' }));
    fireEvent.click(await screen.findByRole('button', { name: '忽 略' }, settle));
    await waitFor(() => expect(answerIgnore).not.toBeNull(), settle);
    // While the ignore is on its way the operator goes back and starts a new order.
    fireEvent.click(screen.getByRole('button', { name: '返回 AI 助手' }));
    await act(() => store.startPurchaseSession());
    expect(store.getSnapshot().sessionId).toBe('S2');
    await act(async () => answerIgnore!());
    await waitFor(() => expect(notices).toContain('草稿已忽略'), settle);
    expect(store.getSnapshot().sessionId).toBe('S2');
    expect(sessionStorage.getItem(sessionKey)).toBe('S2');
  });

  it('enters the shell’s ready local draft, lights the tool’s dot and notes the visit', async () => {
    const backend = storedSession([
      { seq: 1, role: 'assistant', message_type: 'text', content: '草稿已生成' },
    ]);
    sessionStorage.clear();
    const badge = vi.fn();
    const visited = vi.fn();
    renderPanel(backend, {
      draftGenEnabled: true,
      draftGenView: shellReadyDraft,
      onAiBadgeChange: badge,
      reviewVisited: [],
      onReviewVisited: visited,
    });
    expect(await screen.findByText('草稿已生成', {}, settle)).toBeTruthy();
    expect(screen.getByText(/【系统预生成草稿】客户 cust/)).toBeTruthy();
    expect(badge).toHaveBeenCalledWith('cust', true);
    await waitFor(() => expect(visited).toHaveBeenCalledWith(sid), settle);
    expect(screen.getByRole('button', { name: '取数（从最近聊天生成订单草稿）' })).toBeTruthy();
  });

  // The chat outlives its view: a local draft it entered once, whose order then closed its session,
  // is not entered again by the next view of its customer, which would take the order's card away.
  it.each([
    ['another customer shown', (show: (customer: typeof demoContext.customer | null) => void) =>
      show({ wx_id: 'li', remark_name: '李哥' })],
    ['the sidebar collapsed', (show: (customer: typeof demoContext.customer | null) => void) =>
      show(null)],
  ])('keeps the order of an entered local draft when %s and back', async (_name, away) => {
    const backend = storedSession([userText(1, '草稿单')], {
      session_status: 'active',
      order_items: [{ product_id: 'p' }],
    });
    sessionStorage.clear();
    backend.routes[`POST ${base}/sessions/${sid}/tools/submit_purchase_form`] = () => ({
      json: { success: true, data: { order_no: 'D1', order_type: 700 } },
    });
    const chat = makeChat(backend);
    const panelOf = draftPanelOf(chat);
    const panel = (customer: typeof demoContext.customer | null) => customer && panelOf(customer);
    const { rerender } = render(panel(demoContext.customer));
    await screen.findByText('草稿单', {}, settle);
    const store = chat.stores[chat.stores.length - 1];
    await act(() => store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 }));
    await screen.findByText('代购成单成功', {}, settle);
    const reads = backend.calls.length;
    away((customer) => rerender(panel(customer)));
    rerender(panel(demoContext.customer));
    await act(() => flush());
    expect(screen.getByText('代购成单成功')).toBeTruthy();
    expect(backend.calls.slice(reads).map((call) => call.path)).not.toContain(
      `${base}/sessions/${sid}/messages`,
    );
  });

  // A chat made anew for its customer (the first showing, or after an idle chat was dropped)
  // restores the stored session before it looks at the shell's ready draft: the draft is entered
  // only when no session comes back, never over the operator's own.
  describe('a ready local draft and a stored session of the customer', () => {
    const own = 'S2';
    const backendWith = (stored: boolean) =>
      fakeBackend({
        [statePath]: () => ({ json: { session_status: 'active' } }),
        [historyPath]: () => ({ json: [userText(1, '草稿单')] }),
        [`POST ${base}/sessions`]: () => ({ json: { session_id: own, created: false } }),
        ...(stored && {
          [`GET ${base}/sessions/${own}/state`]: () => ({ json: { session_status: 'active' } }),
          [`GET ${base}/sessions/${own}/messages`]: () => ({ json: [userText(1, '我自己的单')] }),
        }),
      });

    it.each([
      ['restores', true, { open: own, entries: 0 }],
      ['is gone', false, { open: sid, entries: 1 }],
    ])('shown first, the stored session %s', async (_name, stored, expected) => {
      sessionStorage.setItem('dorl.purchase.session.svc_cust', own);
      const backend = backendWith(stored);
      const chat = makeChat(backend);
      render(draftPanelOf(chat)(demoContext.customer));
      expect(await settled(chat)).toEqual(expected);
      expect(sessionStorage.getItem('dorl.purchase.session.svc_cust')).toBe(expected.open);
      if (stored) expect(screen.getByText('我自己的单')).toBeTruthy();
    });

    it('keeps the session started after leaving the draft when the chat is made anew', async () => {
      const chat = makeChat(backendWith(true));
      const panel = draftPanelOf(chat);
      const { rerender } = render(panel(demoContext.customer));
      await screen.findByText('草稿单', {}, settle);
      const store = chat.stores[chat.stores.length - 1];
      act(() => store.leavePurchaseSession());
      await act(() => store.startPurchaseSession());
      await act(() => flush());
      // Other customers shown drop the idle chat; its customer shown again makes it anew.
      for (const other of passedBy) {
        rerender(panel(other));
        await act(() => flush());
      }
      rerender(panel(demoContext.customer));
      expect(chat.stores[chat.stores.length - 1]).not.toBe(store);
      expect(await settled(chat)).toEqual({ open: own, entries: 1 });
      expect(screen.getByText('我自己的单')).toBeTruthy();
      expect(screen.queryByText(/【系统预生成草稿】/)).toBeNull();
    });

    // The page remembers the drafts its chats entered by service account, until the login ends:
    // the customer's chat under another account has entered none yet.
    type Panel = ReturnType<typeof draftPanelOf>;
    type Rerender = (ui: ReactNode) => void;
    it.each([
      ['another customer', (panel: Panel, rerender: Rerender) => rerender(panel(li)), demoContext.service, { open: null, entries: 1 }],
      ['another customer, back under another account', (panel: Panel, rerender: Rerender) => rerender(panel(li)), svc2, { open: sid, entries: 2 }],
      ['another account', (panel: Panel, rerender: Rerender) => rerender(panel(li, svc2)), demoContext.service, { open: null, entries: 1 }],
      [
        'a logout and login',
        (_panel: Panel, rerender: Rerender) => {
          rerender(<></>);
          resetPurchaseChats();
        },
        demoContext.service,
        { open: sid, entries: 2 },
      ],
    ])('a draft the operator went back from, its chat made anew after %s', async (_name, away, back, expected) => {
      const chat = makeChat(backendWith(false));
      const panel = draftPanelOf(chat);
      const { rerender } = render(panel(demoContext.customer));
      await screen.findByText('草稿单', {}, settle);
      const store = chat.stores[chat.stores.length - 1];
      fireEvent.click(screen.getByRole('button', { name: '返回 AI 助手' }));
      away(panel, rerender);
      await act(() => flush());
      rerender(panel(demoContext.customer, back));
      expect(chat.stores[chat.stores.length - 1]).not.toBe(store);
      expect(await settled(chat)).toEqual(expected);
    });

    // The account's number arriving with its record makes the chat anew, of the same account.
    it('a draft the operator went back from, its chat made anew as the account’s number arrives', async () => {
      const chat = makeChat(backendWith(false));
      const panel = draftPanelOf(chat);
      const { rerender } = render(panel(demoContext.customer, { wxId: 'svc', wxUin: '' }));
      await screen.findByText('草稿单', {}, settle);
      const store = chat.stores[chat.stores.length - 1];
      fireEvent.click(screen.getByRole('button', { name: '返回 AI 助手' }));
      await act(() => flush());
      rerender(panel(demoContext.customer));
      expect(chat.stores[chat.stores.length - 1]).not.toBe(store);
      expect(await settled(chat)).toEqual({ open: null, entries: 1 });
    });

    it('a draft made ready while the window is minimised is entered once, its chat kept while another customer is shown before the window is restored', async () => {
      const chat = makeChat(backendWith(false), {
        isHidden: () => document.visibilityState === 'hidden',
      });
      const drafts = shellRequest();
      const panel = draftPanelOf(chat, drafts);
      const { rerender } = render(panel(demoContext.customer));
      await act(() => flush());
      const store = chat.stores[chat.stores.length - 1];
      pageShown('hidden');
      act(() => answerReady(drafts));
      await waitFor(() => expect(store.getSnapshot().sessionId).toBe(sid), settle);
      rerender(panel(li));
      await act(() => flush());
      pageShown('visible');
      rerender(panel(demoContext.customer));
      await act(() => flush());
      expect(chat.stores.filter((made) => made.getSnapshot().sessionId === sid)).toEqual([store]);
      expect(screen.getByText(/【系统预生成草稿】/)).toBeTruthy();
      expect((await settled(chat)).entries).toBe(1);
    });
  });

  // A session closed by its order, or found closed when its draft is entered or when its chat made
  // anew reads it back, or a draft the operator ignored, no longer offers the shell's draft: not
  // beside the order or the start screen, nor entered again by itself once the page has forgotten
  // what it entered.
  interface Closing {
    chat: ReturnType<typeof makeChat>;
    backend: ReturnType<typeof fakeBackend>;
    show(customer: typeof demoContext.customer, service?: typeof svc2): void;
  }
  const closed = { session_status: 'closed', draft_status: 'submitted' };
  it.each([
    [
      'closed by its order',
      { session_status: 'active', order_items: [{ product_id: 'p' }] },
      async ({ chat, backend }: Closing) => {
        const store = chat.stores[chat.stores.length - 1];
        await act(() => store.submitConfirmedOrder({ confirmedTotalMoneyFen: 1200 }));
        await screen.findByText('代购成单成功', {}, settle);
        backend.routes[statePath] = () => ({ json: { session_status: 'closed' } });
      },
    ],
    ['found closed when entered', closed, async () => {}],
    [
      'closed elsewhere, found closed when another account was shown and back',
      { session_status: 'active' },
      async ({ backend, show }: Closing) => {
        show(li, svc2);
        await act(() => flush());
        backend.routes[statePath] = () => ({ json: closed });
        show(demoContext.customer);
      },
    ],
    [
      'left as the operator ignores its draft',
      { session_status: 'active' },
      async ({ chat }: Closing) => {
        vi.stubGlobal('fetch', vi.fn(async () => jsonResponse(200, { ok: true })));
        fireEvent.click(screen.getByRole('button', { name: '忽略该草稿' }));
        fireEvent.click(await screen.findByRole('button', { name: '忽 略' }, settle));
        const store = chat.stores[chat.stores.length - 1];
        await waitFor(() => expect(store.getSnapshot().sessionId).toBeNull(), settle);
      },
    ],
  ])('a ready local draft whose session is %s is offered no more', async (_name, state, close) => {
    const backend = fakeBackend({
      [statePath]: () => ({ json: state }),
      [historyPath]: () => ({ json: [userText(1, '草稿单')] }),
      [`POST ${base}/sessions/${sid}/tools/submit_purchase_form`]: () => ({
        json: { success: true, data: { order_no: 'D1', order_type: 700 } },
      }),
    });
    const chat = makeChat(backend);
    const drafts = shellDrafts();
    const panel = draftPanelOf(chat, drafts);
    const { rerender } = render(panel(demoContext.customer));
    await screen.findByText('草稿单', {}, settle);
    await close({ chat, backend, show: (customer, service) => rerender(panel(customer, service)) });
    const { entries } = await settled(chat);
    expect(drafts.draftView('cust').readyDraft).toBeNull();
    expect(screen.queryByRole('button', { name: '进入核对' })).toBeNull();
    rerender(<></>);
    resetPurchaseChats();
    rerender(panel(demoContext.customer));
    expect(await settled(chat)).toEqual({ open: null, entries });
    expect(screen.queryByText(/【系统预生成草稿】/)).toBeNull();
  });

  // One draft action at a time: an ignore landing while its draft was being entered left the
  // ignored draft open for review, stored as the customer's session.
  describe('ignoring the shell’s local draft', () => {
    const ignoreFetch = () => {
      const held: { answer?: () => void } = {};
      const fetchImpl = vi.fn(async (address: string) =>
        address.includes('/ignore')
          ? new Promise<Response>((resolve) => {
              held.answer = () => resolve(jsonResponse(200, { ok: true }));
            })
          : jsonResponse(200, { enabled: true, drafts: [] }),
      );
      vi.stubGlobal('fetch', fetchImpl);
      const ignores = () => fetchImpl.mock.calls.filter(([address]) => address.includes('/ignore'));
      return { held, ignores };
    };
    const localBackend = (gate: { slow: boolean; open?: () => void } = { slow: false }) =>
      fakeBackend({
        [statePath]: async () => {
          if (gate.slow) await new Promise<void>((resolve) => (gate.open = resolve));
          return { json: { session_status: 'active' } };
        },
        [historyPath]: () => ({ json: [userText(1, '本地草稿')] }),
      });
    const ignoreShown = async () => {
      fireEvent.click(screen.getByRole('button', { name: '忽略该草稿' }));
      fireEvent.click(await screen.findByRole('button', { name: '忽 略' }, settle));
    };
    const button = (name: string) =>
      screen.findByRole('button', { name }, settle) as Promise<HTMLButtonElement>;
    beforeEach(() => resetPregenCacheForTests());

    it.each([
      ['the operator enters it', true],
      ['it is entered by itself', false],
    ])('is not ignored while %s, and opens for review', async (_name, manual) => {
      const { ignores } = ignoreFetch();
      const gate: { slow: boolean; open?: () => void } = { slow: !manual };
      const chat = makeChat(localBackend(gate));
      const drafts = manual ? shellDrafts() : shellRequest();
      render(draftPanelOf(chat, drafts)(demoContext.customer));
      if (manual) {
        await screen.findByText('本地草稿', {}, settle);
        fireEvent.click(screen.getByRole('button', { name: '返回 AI 助手' }));
        gate.slow = true;
        fireEvent.click(await button('进入核对'));
      } else {
        await act(() => flush());
        act(() => answerReady(drafts));
      }
      await waitFor(() => expect(gate.open).toBeDefined(), settle);
      expect((await button('忽略该草稿')).disabled).toBe(true);
      await act(async () => gate.open!());
      expect(await settled(chat)).toMatchObject({ open: sid });
      expect(sessionStorage.getItem('dorl.purchase.session.svc_cust')).toBe(sid);
      expect(ignores()).toEqual([]);
    });

    it('is not entered while its ignore is out, and is gone once ignored', async () => {
      const { held } = ignoreFetch();
      const chat = makeChat(localBackend());
      const drafts = shellDrafts();
      render(draftPanelOf(chat, drafts)(demoContext.customer));
      await screen.findByText('本地草稿', {}, settle);
      fireEvent.click(screen.getByRole('button', { name: '返回 AI 助手' }));
      await button('进入核对');
      await ignoreShown();
      await waitFor(() => expect(held.answer).toBeDefined(), settle);
      expect((await button('进入核对')).disabled).toBe(true);
      await act(async () => held.answer!());
      expect(await settled(chat)).toEqual({ open: null, entries: 1 });
      expect(drafts.draftView('cust').readyDraft).toBeNull();
      expect(screen.queryByRole('button', { name: '进入核对' })).toBeNull();
    });

    // The chat outlives its view: the ignore's answer forgets its own customer's draft alone.
    it.each([
      ['another customer', demoContext.service],
      ['another account', svc2],
    ])('answered while %s is shown, forgets only its own draft, said on return only', async (_name, service) => {
      const { held } = ignoreFetch();
      const chat = makeChat(localBackend());
      const drafts = shellDrafts();
      drafts.requestDraft('li');
      const panel = draftPanelOf(chat, drafts);
      const { rerender } = render(panel(demoContext.customer));
      await screen.findByText('本地草稿', {}, settle);
      await ignoreShown();
      await waitFor(() => expect(held.answer).toBeDefined(), settle);
      rerender(panel(li, service));
      await act(() => flush());
      await act(async () => held.answer!());
      await act(() => flush());
      const said = () => chat.notices.filter(([, text]) => text === '草稿已忽略').length;
      expect(said()).toBe(0);
      expect(drafts.draftView('cust').readyDraft).toBeNull();
      expect(drafts.draftView('li').working).toBe(true);
      rerender(panel(demoContext.customer));
      await act(() => flush());
      expect(said()).toBe(service === svc2 ? 0 : 1);
      expect(screen.queryByRole('button', { name: '进入核对' })).toBeNull();
      expect(screen.queryByText(/【系统预生成草稿】/)).toBeNull();
    });

    // The draft's session goes with it wherever the chat stands when the answer comes: dropped
    // with its account or the login, or still reading the session back.
    type Away = (panel: ReturnType<typeof draftPanelOf>, rerender: (ui: ReactNode) => void) => void;
    it.each([
      ['another account is shown', ((panel, rerender) => rerender(panel(li, svc2))) as Away],
      ['the login ended', ((_panel, rerender) => {
        rerender(<></>);
        resetPurchaseChats();
      }) as Away],
    ])('answered after %s, its session is not opened again when the customer is back', async (_name, away) => {
      const { held } = ignoreFetch();
      const chat = makeChat(localBackend());
      const panel = draftPanelOf(chat);
      const { rerender } = render(panel(demoContext.customer));
      await screen.findByText('本地草稿', {}, settle);
      await ignoreShown();
      await waitFor(() => expect(held.answer).toBeDefined(), settle);
      away(panel, rerender);
      await act(() => flush());
      await act(async () => held.answer!());
      await act(() => flush());
      rerender(panel(demoContext.customer));
      expect(await settled(chat)).toEqual({ open: null, entries: 1 });
      expect(screen.queryByText('本地草稿')).toBeNull();
      expect(screen.queryByRole('button', { name: '返回 AI 助手' })).toBeNull();
    });

    it.each([
      ['before', true],
      ['after', false],
    ])('ignored while its stored session is read back, answered %s the read, leaves it', async (_name, answerFirst) => {
      sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
      const { held } = ignoreFetch();
      const gate: { slow: boolean; open?: () => void } = { slow: true };
      const chat = makeChat(localBackend(gate));
      render(draftPanelOf(chat)(demoContext.customer));
      await waitFor(() => expect(gate.open).toBeDefined(), settle);
      await ignoreShown();
      await waitFor(() => expect(held.answer).toBeDefined(), settle);
      if (answerFirst) await act(async () => held.answer!());
      await act(async () => gate.open!());
      if (!answerFirst) await act(async () => held.answer!());
      expect(await settled(chat)).toEqual({ open: null, entries: 0 });
      expect(sessionStorage.getItem('dorl.purchase.session.svc_cust')).toBeNull();
      expect(screen.queryByText('本地草稿')).toBeNull();
    });

    it('answered after a new generation began, keeps the running one', async () => {
      const { held } = ignoreFetch();
      const drafts = shellDrafts();
      render(draftPanelOf(makeChat(localBackend()), drafts)(demoContext.customer));
      await screen.findByText('本地草稿', {}, settle);
      await ignoreShown();
      await waitFor(() => expect(held.answer).toBeDefined(), settle);
      act(() => {
        drafts.forgetDraft('cust', null);
        drafts.requestDraft('cust');
      });
      await act(async () => held.answer!());
      await act(() => flush());
      expect(drafts.draftView('cust').working).toBe(true);
      expect(await screen.findByText('正在根据最近聊天生成草稿…', {}, settle)).toBeTruthy();
    });

    // The shell's draft made ready while the list's ignore of the same draft is out.
    const listFetch = (answer: () => Response, extra: unknown[] = []) => {
      const held: { answer?: () => void } = {};
      const fetchImpl = vi.fn(async (address: string) =>
        address.includes('/ignore')
          ? new Promise<Response>((resolve) => {
              held.answer = () => resolve(answer());
            })
          : jsonResponse(200, {
              enabled: true,
              drafts: [
                {
                  registry_id: 'R9',
                  session_id: sid,
                  customer_wx_id: 'cust',
                  status: 'generated',
                  signal_summary: '复购信号',
                },
                ...extra,
              ],
            }),
      );
      vi.stubGlobal('fetch', fetchImpl);
      return { held };
    };
    // The list's draft ignored and the answer held, while the shell still makes its draft.
    const ignoreHeld = async (answer: () => Response, service = demoContext.service) => {
      const { held } = listFetch(answer);
      const chat = makeChat(localBackend());
      const drafts = shellRequest();
      const panel = draftPanelOf(chat, drafts);
      const { rerender } = render(panel(demoContext.customer, service));
      await button('进入核对');
      await ignoreShown();
      await waitFor(() => expect(held.answer).toBeDefined(), settle);
      return { chat, drafts, held, panel, rerender };
    };
    // The shell's draft of it made ready meanwhile.
    const readyWhileIgnoreOut = async (answer: () => Response) => {
      const held = await ignoreHeld(answer);
      act(() => answerReady(held.drafts));
      await act(() => flush());
      return held;
    };
    it.each([
      ['in act', true],
      ['outside act', false],
    ])('made ready while its ignore is out, is not entered after it (answered %s)', async (_n, inAct) => {
      const { chat, drafts, held } = await readyWhileIgnoreOut(() => jsonResponse(200, { ok: true }));
      if (inAct) await act(async () => held.answer!());
      else held.answer!();
      await waitFor(() => expect(drafts.draftView('cust').readyDraft).toBeNull(), settle);
      expect(await settled(chat)).toEqual({ open: null, entries: 0 });
    });

    it.each([
      ['500', () => jsonResponse(500, { detail: '服务繁忙' })],
      ['refused', () => jsonResponse(200, { data: false, message: '不可忽略' })],
    ])('made ready while its ignore is out, is entered once after a failed (%s) ignore', async (_n, answer) => {
      const { chat, held } = await readyWhileIgnoreOut(answer);
      held.answer!();
      await waitFor(() => expect(chat.reports.length).toBeGreaterThan(0), settle);
      expect(await settled(chat)).toEqual({ open: sid, entries: 1 });
    });

    it('made ready after its ignore, is neither offered nor entered', async () => {
      const { chat, drafts, held } = await ignoreHeld(() => jsonResponse(200, { ok: true }));
      await act(async () => held.answer!());
      await act(() => flush());
      act(() => answerReady(drafts));
      await act(() => flush());
      expect(await settled(chat)).toEqual({ open: null, entries: 0 });
      expect(screen.queryByRole('button', { name: '进入核对' })).toBeNull();
    });

    it.each([
      ['another customer was shown', ((panel, rerender) => rerender(panel(li))) as Away],
      ['the login ended', ((_panel, rerender) => {
        rerender(<></>);
        resetPurchaseChats();
      }) as Away],
    ])('made ready after its ignore, is not entered by its chat made anew after %s', async (_name, away) => {
      const { chat, drafts, held, panel, rerender } = await ignoreHeld(() =>
        jsonResponse(200, { ok: true }),
      );
      await act(async () => held.answer!());
      await act(() => flush());
      act(() => answerReady(drafts));
      await act(() => flush());
      const first = chat.stores[chat.stores.length - 1];
      away(panel, rerender);
      await act(() => flush());
      rerender(panel(demoContext.customer));
      await act(() => flush());
      expect(chat.stores[chat.stores.length - 1]).not.toBe(first);
      expect(await settled(chat)).toEqual({ open: null, entries: 0 });
      expect(screen.queryByText(/【系统预生成草稿】/)).toBeNull();
    });

    it('ignored, answered once logged out, is not entered when made ready after the next login', async () => {
      const { chat, drafts, held, panel, rerender } = await ignoreHeld(() =>
        jsonResponse(200, { ok: true }),
      );
      rerender(<></>);
      resetPurchaseChats();
      localStorage.removeItem('token');
      localStorage.removeItem('uid');
      await act(() => flush());
      await act(async () => held.answer!());
      await act(() => flush());
      signIn();
      act(() => answerReady(drafts));
      rerender(panel(demoContext.customer));
      await act(() => flush());
      expect(await settled(chat)).toEqual({ open: null, entries: 0 });
      expect(screen.queryByRole('button', { name: '进入核对' })).toBeNull();
    });

    // The account's record loading makes the chat anew while the ignore is out.
    it('ignored from the list, goes from the list of the chat made meanwhile', async () => {
      const { held, panel, rerender } = await ignoreHeld(() => jsonResponse(200, { ok: true }), {
        wxId: 'svc',
        wxUin: '',
      });
      rerender(panel(demoContext.customer));
      await act(() => flush());
      await button('进入核对');
      await act(async () => held.answer!());
      await act(() => flush());
      expect(screen.queryByRole('button', { name: '进入核对' })).toBeNull();
    });

    // A confirmation left open as the entry begins would offer a button that does nothing.
    it('closes its open confirmation as its draft begins to be entered by itself', async () => {
      const { held } = listFetch(() => jsonResponse(200, { ok: true }));
      const gate: { slow: boolean; open?: () => void } = { slow: true };
      const chat = makeChat(localBackend(gate));
      const drafts = shellRequest();
      render(draftPanelOf(chat, drafts)(demoContext.customer));
      await button('进入核对');
      fireEvent.click(screen.getByRole('button', { name: '忽略该草稿' }));
      await button('忽 略');
      act(() => answerReady(drafts));
      await waitFor(() => expect(gate.open).toBeDefined(), settle);
      await waitFor(() => expect(screen.queryByRole('button', { name: '忽 略' })).toBeNull(), settle);
      await act(async () => gate.open!());
      expect(await settled(chat)).toMatchObject({ open: sid });
      await waitFor(async () => expect((await button('忽略该草稿')).disabled).toBe(false), settle);
      await ignoreShown();
      await waitFor(() => expect(held.answer).toBeDefined(), settle);
      await act(async () => held.answer!());
      await waitFor(
        () => expect(chat.notices.filter(([, text]) => text === '草稿已忽略')).toHaveLength(1),
        settle,
      );
    });

  });

  // The collector answered 王建国's draft request with a session of 林晓雨's: her order, phone
  // and address must not reach his chat, let alone with a submit button.
  it.each([
    ['her chat id and ERP record', false, { customer_wx_id: 'wxid_lin', customer_erp_id: 100238 }],
    ['her ERP record alone', false, { customer_erp_id: 100238 }],
    ['his own chat id and ERP record', true, { customer_wx_id: 'cust', customer_erp_id: 42 }],
    // A customer may write from a second chat account; the ERP record is the same customer.
    ['his ERP record under his other chat id', true, { customer_wx_id: 'wxid_wang2', customer_erp_id: '42' }],
  ])('a ready local draft whose session’s state names %s is entered: %s', async (_names, entered, owner) => {
    const backend = fakeBackend({
      [statePath]: () => ({
        json: {
          session_status: 'active',
          ...owner,
          order_confirm_card: {
            target_erp_customer: '林晓雨',
            address_display: '浙江省杭州市西湖区文三路 188 号 林晓雨 138****6620',
            total_money_fen: 25800,
            order_items: [{ product_id: 'p1', product_name: '水彩颜料 24 色套装', buy_count: 2 }],
          },
        },
      }),
      [historyPath]: () => ({ json: [{ seq: 1, role: 'assistant', content: '好的，为客户下单' }] }),
    });
    const { store } = renderPanel(backend, {
      customer: { wx_id: 'cust', remark_name: '王建国' },
      draftGenEnabled: true,
      draftGenView: shellReadyDraft,
    });
    if (entered) {
      await screen.findByRole('button', { name: '提交订单' }, settle);
      expect(sessionStorage.getItem('dorl.purchase.session.svc_cust')).toBe(sid);
      return;
    }
    await screen.findByText('无法加载该会话记录', {}, settle);
    expect(screen.queryByRole('button', { name: '提交订单' })).toBeNull();
    expect(screen.queryByText(/林晓雨|好的，为客户下单|【系统预生成草稿】/)).toBeNull();
    expect(store.getSnapshot()).toMatchObject({ sessionId: null, card: null, review: null });
    expect(sessionStorage.getItem('dorl.purchase.session.svc_cust')).toBeNull();
  });

  // The drafts list names these drafts; a draft generation asked for is refused for its cooldown.
  const listingWithCooldown = (drafts: unknown[]) => {
    resetPregenCacheForTests();
    vi.stubGlobal(
      'fetch',
      vi.fn(async (address: string) =>
        address.includes('/manual')
          ? jsonResponse(200, { confirm_required: true, last_generated_at: '2026-12-16T02:00:00Z' })
          : jsonResponse(200, { enabled: true, drafts }),
      ),
    );
  };
  // No draft listed; a draft generation asked for is answered when the test says.
  const holdingManual = (answer: () => Response) => {
    resetPregenCacheForTests();
    const held: { answer?: () => void } = {};
    vi.stubGlobal(
      'fetch',
      vi.fn(async (address: string) =>
        address.includes('/manual')
          ? new Promise<Response>((resolve) => {
              held.answer = () => resolve(answer());
            })
          : jsonResponse(200, { enabled: true, drafts: [] }),
      ),
    );
    return held;
  };
  // "从最近聊天生成" asked and held, then a session started from the start screen.
  const askThenStartSession = async (held: { answer?: () => void }) => {
    await userEvent.click(await screen.findByRole('button', { name: '从最近聊天生成' }, settle));
    await waitFor(() => expect(held.answer).toBeDefined(), settle);
    await userEvent.click(screen.getByRole('button', { name: '开始代购' }));
    expect(await screen.findByText('就绪', {}, settle)).toBeTruthy();
  };
  const cooldownAnswer = () =>
    jsonResponse(200, { confirm_required: true, last_generated_at: '2026-12-16T02:00:00Z' });

  // The answer to a draft generation asked for speaks of the session it was asked beside: the
  // stored session read back as the chat is shown is that one, a session started is another.
  it.each([
    [
      'goes when a session starts',
      false,
      async () => {
        await userEvent.click(screen.getByRole('button', { name: '开始代购' }));
        expect(await screen.findByText('就绪', {}, settle)).toBeTruthy();
      },
      false,
    ],
    [
      'stays as the stored session is read back',
      true,
      async (readBack: () => void) => {
        readBack();
        expect(await screen.findByText('我自己的单', {}, settle)).toBeTruthy();
      },
      true,
    ],
  ])('the answer of a draft generation asked for %s', async (_name, stored, next, stays) => {
    listingWithCooldown([]);
    if (stored) sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    const held: { readBack?: () => void } = {};
    renderPanel(
      fakeBackend({
        [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
        ...(stored && {
          [statePath]: () =>
            new Promise((resolve) => {
              held.readBack = () => resolve({ json: { session_status: 'active' } });
            }),
          [historyPath]: () => ({ json: [userText(1, '我自己的单')] }),
        }),
      }),
    );
    await userEvent.click(await screen.findByRole('button', { name: '从最近聊天生成' }, settle));
    expect(await screen.findByText(/24 小时内已生成过草稿/, {}, settle)).toBeTruthy();
    if (stored) await waitFor(() => expect(held.readBack).toBeDefined(), settle);
    await next(() => held.readBack!());
    await act(() => flush());
    expect(screen.queryByText(/24 小时内已生成过草稿/) !== null).toBe(stays);
  });

  // Asked on the start screen, answered once the session started from there is ready: a failure's
  // message is still said, once.
  it.each([
    ['a cooldown', cooldownAnswer, /24 小时内已生成过草稿/, 0],
    ['a failure', () => jsonResponse(500, { message: '取数坏了' }), '重试', 1],
  ])('leaves out %s answered after a session started', async (_name, answer, shown, said) => {
    const held = holdingManual(answer);
    const { notices } = renderPanel(
      fakeBackend({
        [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
      }),
    );
    await askThenStartSession(held);
    await act(async () => held.answer!());
    await act(() => flush());
    expect(screen.queryByText(shown)).toBeNull();
    expect(notices.filter((text) => text.includes('取数坏了'))).toHaveLength(said);
  });

  describe('the answer of a draft generation asked for, across chats and read-backs', () => {
    it.each([
      ['no session', false],
      ['the stored session read back meanwhile', true],
    ])('shows an answer landed while B was shown, A with %s', async (_name, stored) => {
      const held = holdingManual(cooldownAnswer);
      if (stored) sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
      const readBack: { go?: () => void } = {};
      const { showCustomer } = renderPanel(
        fakeBackend({
          [statePath]: () =>
            new Promise((resolve) => {
              readBack.go = () => resolve({ json: { session_status: 'active' } });
            }),
          [historyPath]: () => ({ json: [userText(1, '我自己的单')] }),
        }),
      );
      await userEvent.click(await screen.findByRole('button', { name: '从最近聊天生成' }, settle));
      await waitFor(() => expect(held.answer).toBeDefined(), settle);
      showCustomer({ wx_id: 'li', remark_name: '李哥' });
      await act(() => flush());
      if (stored) {
        await waitFor(() => expect(readBack.go).toBeDefined(), settle);
        await act(async () => readBack.go!());
        await act(() => flush());
      }
      await act(async () => held.answer!());
      await act(() => flush());
      showCustomer(demoContext.customer);
      await act(() => flush());
      if (stored) expect(await screen.findByText('我自己的单', {}, settle)).toBeTruthy();
      expect(await screen.findByText(/24 小时内已生成过草稿/, {}, settle)).toBeTruthy();
    });

    it('says a submitted answer landed while B was shown, after a session started, once on return', async () => {
      const held = holdingManual(() => jsonResponse(200, { message: '已触发测试' }));
      const { notices, showCustomer } = renderPanel(
        fakeBackend({
          [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
        }),
      );
      await askThenStartSession(held);
      showCustomer({ wx_id: 'li', remark_name: '李哥' });
      await act(() => flush());
      await act(async () => held.answer!());
      await act(() => flush());
      expect(notices.filter((text) => text === '已触发测试')).toHaveLength(0);
      showCustomer(demoContext.customer);
      await act(() => flush());
      showCustomer({ wx_id: 'li', remark_name: '李哥' });
      showCustomer(demoContext.customer);
      await act(() => flush());
      expect(notices.filter((text) => text === '已触发测试')).toHaveLength(1);
    });

    it('keeps the answer over the start screen when the stored session is found gone', async () => {
      const held = holdingManual(cooldownAnswer);
      sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
      const readBack: { go?: () => void } = {};
      renderPanel(
        fakeBackend({
          [statePath]: () =>
            new Promise((resolve) => {
              readBack.go = () => resolve({ status: 404, json: {} });
            }),
        }),
      );
      await userEvent.click(await screen.findByRole('button', { name: '从最近聊天生成' }, settle));
      await waitFor(() => expect(held.answer).toBeDefined(), settle);
      await act(async () => held.answer!());
      await act(() => flush());
      expect(await screen.findByText(/24 小时内已生成过草稿/, {}, settle)).toBeTruthy();
      await waitFor(() => expect(readBack.go).toBeDefined(), settle);
      await act(async () => readBack.go!());
      await act(() => flush());
      await waitFor(() => expect(document.body.textContent).toContain('开始代购'), settle);
      expect(screen.queryByText(/24 小时内已生成过草稿/)).not.toBeNull();
    });
  });

  // Hidden under the listed draft, then shown again once the entered draft's order closed it.
  it('clears the answer of a draft generation asked for when a listed draft is entered', async () => {
    listingWithCooldown([listedDraft(sid, Date.now() + 3_600_000)]);
    const backend = fakeBackend({
      [statePath]: () => ({ json: { session_status: 'active' } }),
      [historyPath]: () => ({ json: [userText(1, '草稿')] }),
    });
    const { store } = renderPanel(backend);
    await screen.findByRole('button', { name: '进入核对' }, settle);
    await userEvent.click(screen.getByRole('button', { name: '从最近聊天生成' }));
    await act(() => flush());
    await userEvent.click(screen.getByRole('button', { name: '进入核对' }));
    expect(await screen.findByText('草稿', {}, settle)).toBeTruthy();
    // The draft's order is submitted: its session reads read-only.
    backend.routes[statePath] = () => ({ json: { session_status: 'submitted' } });
    await act(() => store.refreshPurchaseState(sid, false));
    await act(() => flush());
    expect(store.getSnapshot().sessionStatus).toBe('submitted');
    expect(screen.queryByText(/24 小时内已生成过草稿/)).toBeNull();
  });

  describe('asking the shell for a local draft', () => {
    const idle = { entry: null, working: false, readyDraft: null, notice: null };
    const renderLocal = (
      backend: ReturnType<typeof fakeBackend>,
      draftGenView: Parameters<typeof PurchaseAgentPanel>[0]['draftGenView'],
    ) => {
      const request = vi.fn();
      const forget = vi.fn();
      renderPanel(backend, {
        draftGenEnabled: true,
        draftGenView,
        onDraftGenRequest: request,
        onDraftGenForget: forget,
      });
      return { request, forget };
    };

    // Only the cooldown's own confirmation may skip the 24-hour wait.
    it.each([
      ['the start screen', () => fakeBackend(), '从最近聊天生成'],
      [
        'the chat header',
        () => storedSession([{ seq: 1, role: 'assistant', message_type: 'text', content: '在' }]),
        '取数（从最近聊天生成订单草稿）',
      ],
    ])('from %s does not force a regeneration', async (_where, backend, name) => {
      const { request, forget } = renderLocal(backend(), idle);
      await userEvent.click(await screen.findByRole('button', { name }, settle));
      expect(forget).toHaveBeenCalledWith('cust', null);
      expect(request).toHaveBeenCalledWith('cust', { force: false });
    });

    it.each([
      ['a retryable failure offers 重试', 'render_failed', true],
      ['a draft already being made offers nothing', 'busy', false],
    ])('%s', async (_name, errorCode, retryable) => {
      const text = '当前客户草稿正在生成中';
      const notice = { type: 'error' as const, errorCode, text, retryable };
      const { request } = renderLocal(fakeBackend(), { ...idle, notice });
      await screen.findByText(text, {}, settle);
      const retry = screen.queryByRole('button', { name: '重试' });
      expect(Boolean(retry)).toBe(retryable);
      if (retry) {
        await userEvent.click(retry);
        expect(request).toHaveBeenCalledWith('cust', { force: false });
      }
    });
    // The shell's cooldown or failure speaks of the session it was asked beside, also one answering
    // after that session was left; a draft the shell makes ready is offered whenever it comes.
    const cooldownText = '24 小时内已生成过草稿（上次 12-16 10:00）';
    const cooldown = { phase: 'failed', detail: { errorCode: 'cooldown', text: cooldownText } };
    const failure = { phase: 'failed', detail: { errorCode: 'render_failed', text: '取数坏了' } };
    const ready = { phase: 'ready', detail: { registryId: 'R9', sessionId: 'S-R9' } };
    const startSession = async () => {
      await userEvent.click(screen.getByRole('button', { name: '开始代购' }));
      expect(await screen.findByText('就绪', {}, settle)).toBeTruthy();
    };
    const enterListed = async () => {
      await userEvent.click(await screen.findByRole('button', { name: '进入核对' }, settle));
      expect(await screen.findByText('草稿', {}, settle)).toBeTruthy();
    };
    // After the change the operator may look at other customers (the idle chat is dropped), or
    // log out and in again, and come back to the session read back, the shell answering while
    // away or once back.
    it.each([
      ['a cooldown goes when a session starts', cooldown, 'before', startSession, cooldownText, false],
      ['a cooldown goes when a listed draft is entered', cooldown, 'before', enterListed, cooldownText, false],
      ['a failure answered after a session started is not shown', failure, 'after', startSession, '取数坏了', false],
      ['a cooldown answered after a draft was entered is not shown', cooldown, 'after', enterListed, cooldownText, false],
      ['a draft made ready after a session started is kept', ready, 'after', startSession, null, true],
      ['a cooldown answered while B is shown after a session started is not shown', cooldown, 'away', startSession, cooldownText, false],
      ['a cooldown answered once back from B after a session started is not shown', cooldown, 'back', startSession, cooldownText, false],
      ['a draft made ready while B is shown after a session started is kept', ready, 'away', startSession, null, true],
      ['a failure answered while collapsed after a session started is not shown', failure, 'collapsed', startSession, '取数坏了', false],
      ['a cooldown answered after a logout and login after a session started is not shown', cooldown, 'new login', startSession, cooldownText, false],
    ] as const)('the shell’s answer across a session change: %s', async (_name, answer, when, change, text, kept) => {
      resetPregenCacheForTests();
      const listed = change === enterListed ? [listedDraft(sid, Date.now() + 3_600_000)] : [];
      vi.stubGlobal('fetch', vi.fn(async () => jsonResponse(200, { enabled: true, drafts: listed })));
      const backend = fakeBackend({
        [`POST ${base}/sessions`]: () => ({ json: { session_id: sid, created: false } }),
        [statePath]: () => ({ json: { session_status: 'active' } }),
        [historyPath]: () => ({ json: [userText(1, '草稿')] }),
      });
      const notices: string[] = [];
      const chat = makeChat(backend, { notify: (_kind, said) => notices.push(said) });
      const drafts = shellRequest();
      const shellAnswers = () =>
        act(() => {
          const reqId = drafts.registry.byCustomer.cust.reqId;
          drafts.applyPhase(normalizeDraftPhase({ reqId, ...answer })!);
        });
      const panel = (customer: typeof demoContext.customer) => (
        <ShellDraftPanel
          drafts={drafts}
          service={demoContext.service}
          customer={customer}
          erpCustomerId={customer === li ? '43' : demoContext.erpCustomerId}
          onOpenLink={vi.fn()}
          notify={(_kind, said) => notices.push(said)}
          createStore={chat.createStore}
        />
      );
      let { rerender } = render(panel(demoContext.customer));
      await act(() => flush());
      if (when === 'before') {
        shellAnswers();
        await waitFor(() => expect(notices).toContain(text), settle);
      }
      await change();
      if (when === 'after') shellAnswers();
      if (when === 'away' || when === 'back') {
        const made = chat.stores.length;
        for (const other of passedBy) {
          rerender(panel(other));
          await act(() => flush());
        }
        if (when === 'away') shellAnswers();
        rerender(panel(demoContext.customer));
        const again = made + passedBy.length;
        await waitFor(() => expect(chat.stores[again]?.getSnapshot().sessionId).toBe(sid), settle);
        if (when === 'back') shellAnswers();
      }
      if (when === 'collapsed') {
        rerender(<></>);
        shellAnswers();
        rerender(panel(demoContext.customer));
        expect(await screen.findByText('就绪', {}, settle)).toBeTruthy();
      }
      if (when === 'new login') {
        cleanup();
        resetPurchaseChats();
        ({ rerender } = render(panel(demoContext.customer)));
        expect(await screen.findByText('草稿', {}, settle)).toBeTruthy();
        shellAnswers();
      }
      await act(() => flush());
      // The entered draft's order closes its session: the review ends.
      if (change === enterListed) {
        backend.routes[statePath] = () => ({ json: { session_status: 'submitted' } });
        const store = chat.stores[chat.stores.length - 1];
        await act(() => store.refreshPurchaseState(sid, false));
        await act(() => flush());
      }
      expect(Boolean(drafts.registry.byCustomer.cust)).toBe(kept);
      if (text) {
        expect(screen.queryByText(text)).toBeNull();
        expect(notices.filter((said) => said === text)).toHaveLength(1);
      } else {
        expect(screen.getAllByRole('button', { name: '进入核对' })).not.toHaveLength(0);
      }
    });

    // The customer shown again (after another, or the sidebar collapsed and expanded) shows the
    // failure in its banner, but the message that came with it was said already.
    it('says a failed generation once, however often its customer is shown again', async () => {
      const text = '草稿生成失败，请稍后重试';
      const failed = {
        ...idle,
        entry: { reqId: 'R1' } as DraftView['entry'],
        notice: { type: 'error' as const, errorCode: 'render_failed', text, retryable: true },
      };
      const notices: string[] = [];
      const chat = makeChat(fakeBackend(), { notify: (_kind, said) => notices.push(said) });
      const panel = (customer: { wx_id: string; remark_name: string }, view: DraftView) => (
        <PurchaseAgentPanel
          service={demoContext.service}
          customer={customer}
          erpCustomerId={demoContext.erpCustomerId}
          onOpenLink={() => {}}
          notify={(_kind, said) => notices.push(said)}
          createStore={chat.createStore}
          draftGenEnabled
          draftGenView={view}
        />
      );
      const { rerender } = render(panel(demoContext.customer, failed));
      await screen.findByText(text, {}, settle);
      expect(notices).toEqual([text]);
      rerender(panel({ wx_id: 'other', remark_name: '李' }, idle));
      rerender(panel(demoContext.customer, failed));
      await screen.findByText(text, {}, settle);
      rerender(<></>);
      rerender(panel(demoContext.customer, failed));
      await screen.findByText(text, {}, settle);
      expect(notices).toEqual([text]);
    });
  });

  it('reads the drafts every 4 s after a superseded local generation until one is ready', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    resetPregenCacheForTests();
    const listed: unknown[] = [];
    const pageFetch = vi.fn(async (_address: string) =>
      jsonResponse(200, { enabled: true, drafts: listed }),
    );
    vi.stubGlobal('fetch', pageFetch);
    const reads = () =>
      pageFetch.mock.calls.filter(([address]) => String(address).includes('/pregen/drafts'))
        .length;
    const forget = vi.fn();
    const text = '已切到另一位客户继续生成。这一单还在后台做，切回去就能看到草稿。';
    const { notices, cover } = renderPanel(fakeBackend(), {
      draftGenEnabled: true,
      draftGenView: {
        entry: null,
        working: false,
        readyDraft: null,
        notice: { type: 'superseded', errorCode: 'superseded', text, retryable: false },
      },
      onDraftGenForget: forget,
    });
    await waitFor(() => expect(reads()).toBeGreaterThan(0), settle);
    for (let tick = 0; tick < 2; tick += 1) {
      const before = reads();
      act(() => vi.advanceTimersByTime(4000));
      await waitFor(() => expect(reads()).toBe(before + 1), settle);
    }
    expect(forget).not.toHaveBeenCalled();
    expect(notices).toEqual([text]);
    // Under a pane they wait, and are read again once it goes.
    cover(true);
    const covered = reads();
    act(() => vi.advanceTimersByTime(12_000));
    expect(reads()).toBe(covered);
    cover(false);
    await waitFor(() => expect(reads()).toBeGreaterThan(covered), settle);

    listed.push(listedDraft('S-R1', Date.now() + 3_600_000));
    act(() => vi.advanceTimersByTime(4000));
    await waitFor(() => expect(forget).toHaveBeenCalledWith('cust', null), settle);
    const settled = reads();
    act(() => vi.advanceTimersByTime(12_000));
    expect(reads()).toBe(settled);
  });
});
