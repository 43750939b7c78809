// The purchase assistant of the built page in Chromium against the development backend: the
// operator asks for an order, the agent's turn streams in with its timeline and confirmation
// card, the operator confirms and submits, and the order's success card appears. The chat keeps
// within the sidebar's body throughout. Screenshots (the setup open in a short sidebar and the
// turn at 400 px, the result at 340 px) go to PAGE_SHOTS.
// Usage: node --test e2e/purchase.e2e.mjs (PAGE_DIST: the built page folder).
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { routeBackend } from './support/backendRoute.mjs';
import { demoAddress, demoBackend, demoCustomer, logIn } from './support/demoWorld.mjs';
import { pageUnderTest } from './support/pageUnderTest.mjs';
import { brokenMoney, frameShift } from './support/layoutProbe.mjs';
import { settledLayout, sizeOf, styleOf } from './support/settledStyle.mjs';

const dist = process.env.PAGE_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const shots = process.env.PAGE_SHOTS ?? join(dist, '..', 'screenshots');

const backend = demoBackend();
// The same world three times more: for orders that the tests hold at the door (holdOrders), and
// for an order made in a turn the page does not hear.
const ordersOverCollapse = demoBackend();
const ordersOverReload = demoBackend();
const ordersUnheard = demoBackend();
// The same world again, for an order answered while the operator looks at another customer.
const ordersAway = demoBackend();
// The same world again, with the demo customer's draft the only one the drafts bar offers.
const draftsWorld = demoBackend();

const session = pageUnderTest(dist, async (page) => {
  await page.addInitScript(() => localStorage.clear());
  // How far the message list's end stands below the view of the box that scrolls it: the list
  // itself, or the chat around it while an order is under review.
  await page.addInitScript(() => {
    window.listFromEnd = () => {
      let box = document.querySelector('[data-purchase-composer] [class*="messageArea"]');
      while (!/auto|scroll/.test(getComputedStyle(box).overflowY)) box = box.parentElement;
      return Math.round(box.scrollHeight - box.clientHeight - box.scrollTop);
    };
  });
  await page.setViewportSize({ width: 400, height: 820 });
  await routeBackend(page, backend.origin);
});

async function openPurchaseAssistant(switches = {}) {
  const { page } = session;
  await page.goto(demoAddress(session.origin, switches));
  await logIn(page);
  await page.getByText(demoCustomer.wxId, { exact: true }).first().waitFor();
  await page.getByRole('tab', { name: '代购助手' }).click();
  await page.getByRole('button', { name: '开始代购' }).waitFor();
  return page;
}

// Where the chat stands in the sidebar's scrolling body: the body should have nothing to scroll
// (the message list scrolls instead) and the composer should show whole.
function chatLayout() {
  const panel = document.querySelector('[data-purchase-composer]');
  let body = panel.parentElement;
  while (body && !/auto|scroll/.test(getComputedStyle(body).overflowY)) body = body.parentElement;
  const input = panel.querySelector('textarea').getBoundingClientRect();
  return {
    bodyOverflow: body.scrollHeight - body.clientHeight,
    composerShown: input.top >= 0 && input.bottom <= window.innerHeight,
  };
}

async function assertChatFits(page) {
  const layout = await page.evaluate(chatLayout);
  assert.ok(layout.bodyOverflow <= 1, `the body scrolls by ${layout.bodyOverflow} px`);
  assert.ok(layout.composerShown, 'the composer is out of sight');
}

test('a full turn: ask, stream, confirm and submit, success card', async () => {
  const page = await openPurchaseAssistant();
  await page.getByRole('button', { name: '开始代购' }).click();
  await page.getByText('就绪', { exact: true }).waitFor();
  await page.getByText(/代购助手已就绪（客户：/).waitFor();

  // A short sidebar with the setup open: the setup gives way, the composer stays in sight.
  await page.setViewportSize({ width: 400, height: 560 });
  const setup = page.getByRole('button', { name: '基础设置' });
  await setup.click();
  await page.getByText('订单类型:').waitFor();
  await assertChatFits(page);
  await mkdir(shots, { recursive: true });
  await page.screenshot({ path: join(shots, 'purchase-setup-400.png'), animations: 'disabled' });
  await setup.click();
  await page.setViewportSize({ width: 400, height: 820 });

  const input = page.getByPlaceholder('描述代购需求，Enter 发送');
  await input.fill('要两支勾线笔');
  await input.press('Enter');
  await page.getByText('要两支勾线笔', { exact: true }).waitFor();
  // The agent's words and its timeline arrive in the stream; the review pane holds the card.
  await page.getByText(/好的，为.*下单/).waitFor();
  const review = page.locator('[data-chat-review-pane="1"]');
  await review.waitFor();
  await page.getByText('就绪', { exact: true }).waitFor();
  await assertChatFits(page);
  await page.screenshot({ path: join(shots, 'purchase-chat-400.png') });

  const submit = await answerUntilSubmit(review);
  await page.setViewportSize({ width: 340, height: 640 });
  await submit.click();
  const success = page.locator('[data-order-no]');
  await success.first().waitFor();
  assert.match(await success.first().getAttribute('data-order-no'), /\S/);
  await page.getByRole('button', { name: '开始代购' }).waitFor();
  await page.screenshot({ path: join(shots, 'purchase-success-340.png') });

  // The success card stays whole and readable in the chat, also in a narrow, short sidebar,
  // until the operator moves on.
  await assertCardWhole(page);
  // Collapsing and expanding the sidebar shows the chat as it was; the card is still there, whole.
  await page.getByRole('button', { name: '收起侧边栏' }).click();
  await page.getByRole('button', { name: '展开侧边栏' }).click();
  await assertCardWhole(page);
  // Starting again is moving on: the new session shows its welcome alone.
  await page.setViewportSize({ width: 400, height: 820 });
  await page.getByRole('button', { name: '开始代购' }).click();
  await page.getByText('就绪', { exact: true }).waitFor();
  await page.getByText(/代购助手已就绪（客户：/).waitFor();
  assert.equal(await success.count(), 0, 'the earlier order’s card after a new start');
});

// Answers the card's confirmation steps until it offers the submission, which it answers.
async function answerUntilSubmit(review) {
  const submit = review.getByRole('button', { name: /^(确认提交|提交订单)$/ });
  for (let step = 0; step < 10 && !(await submit.isEnabled().catch(() => false)); step += 1) {
    const option = review.locator('[data-substep-option], [role="radio"]').first();
    if ((await option.count()) === 0) break;
    await option.click();
  }
  return submit;
}

// A session started and asked for an order, with its card under review and ready to submit;
// answers the card's submit button.
async function orderReadyToSubmit(page) {
  await page.getByRole('button', { name: '开始代购' }).click();
  await page.getByText('就绪', { exact: true }).waitFor();
  const input = page.getByPlaceholder('描述代购需求，Enter 发送');
  await input.fill('要两支勾线笔');
  await input.press('Enter');
  const review = page.locator('[data-chat-review-pane="1"]');
  await review.waitFor();
  await page.getByText('就绪', { exact: true }).waitFor();
  await decideDuplicateGuard(page);
  return answerUntilSubmit(review);
}

test('after an order, collapsing and expanding leaves the header in place', async () => {
  const page = await openPurchaseAssistant();
  await (await orderReadyToSubmit(page)).click();
  await page.locator('[data-order-no]').first().waitFor();
  // As in the shell: collapsed, the window is a 40 px square, and the page is back on its
  // working screen a moment before the window is back to its width.
  for (let round = 1; round <= 2; round += 1) {
    await page.getByRole('button', { name: '收起侧边栏' }).click();
    await page.setViewportSize({ width: 40, height: 40 });
    await page.getByRole('button', { name: '展开侧边栏' }).click();
    await page.getByText('代购成单成功').first().waitFor();
    await page.setViewportSize({ width: 400, height: 820 });
    assert.deepEqual(await frameShift(page), { headerTop: 0, scrolled: [] }, `round ${round}`);
  }
});

// Holds the page's order submissions at the door until the answer's `letThrough()`; then the
// backend at `origin` makes them, also those whose page has gone meanwhile. Each is noted in
// `calls`.
// `answered()` is called once the backend answered one.
async function holdOrders(page, origin, calls, answered = () => {}) {
  let letThrough;
  const through = new Promise((resolve) => {
    letThrough = resolve;
  });
  await page.route(/\/tools\/submit_purchase_form$/, async (route) => {
    const { pathname } = new URL(route.request().url());
    calls.push({ method: 'POST', path: pathname });
    await through;
    const response = await route.fetch({ url: `${origin}${pathname}` }).catch(() => null);
    if (response) await route.fulfill({ response }).catch(() => {});
    else await route.abort().catch(() => {});
    answered();
  });
  return letThrough;
}

// The host recognises the chat window the operator turned to: the sidebar shows its customer.
async function showCustomer(page, { wxId, name }) {
  await page.evaluate(([wxid, title]) => {
    window.recognitionSeq = (window.recognitionSeq ?? 1000) + 1;
    const payload = { seq: window.recognitionSeq, state: 'succeeded', title, isGroup: false, wxid };
    const envelope = { source: 'dorl-toolbar', v: 1, type: 'toolbar.recognition', payload };
    window.postMessage({ ...envelope, ts: Date.now() }, '*');
  }, [wxId, name]);
}

const anotherCustomer = { wxId: 'wxid_9wjg1987demo', name: '王建国（杭州）' };
// The other customer's name heads the sidebar, and the purchase assistant offers a start.
async function anotherCustomerShown(page) {
  await page.getByText(anotherCustomer.name, { exact: true }).first().waitFor();
  await page.getByRole('button', { name: '开始代购' }).waitFor();
}

test('an order answered while another customer is shown, the page reloaded there, shows once back on its customer, and its gift copy is sent as shown', async () => {
  const { page } = session;
  const calls = await routeBackend(page, ordersAway.origin);
  let answered;
  const landed = new Promise((resolve) => {
    answered = resolve;
  });
  const letThrough = await holdOrders(page, ordersAway.origin, calls, answered);
  await openPurchaseAssistant();
  await (await orderReadyToSubmit(page)).click();
  const submits = () => calls.filter((call) => call.path.endsWith('/tools/submit_purchase_form'));
  while (submits().length === 0) await page.waitForTimeout(50);

  // On to the next customer; the answer lands there, and the page reloads on that customer.
  await showCustomer(page, anotherCustomer);
  await anotherCustomerShown(page);
  letThrough();
  await landed;
  await page.waitForTimeout(500);
  const notice = page.getByText(/^订单已提交（DG\d+）$/);
  assert.equal(await notice.count(), 0, 'the order’s notice on another customer’s screen');
  const elsewhere = { mock_session: anotherCustomer.name, mock_wxid: anotherCustomer.wxId };
  await page.goto(demoAddress(session.origin, elsewhere));
  await logIn(page);
  await page.getByRole('tab', { name: '代购助手' }).click();
  await anotherCustomerShown(page);
  assert.equal(await page.locator('[data-order-no]').count(), 0, 'results on another customer');

  // Back on the customer: the result and its notice, once.
  await showCustomer(page, demoCustomer);
  await page.getByText('代购成单成功').first().waitFor();
  await notice.first().waitFor();
  const orderNo = await page.locator('[data-order-no]').first().getAttribute('data-order-no');
  assert.equal(await page.locator('[data-order-no]').count(), 1, 'result cards shown');
  assert.equal(await notice.count(), 1, 'notices of the order');
  assert.equal(submits().length, 1, 'submissions that reached the backend');

  // Its gift copy goes into a new session, whose card shows the gift from the click to the
  // answer, and whose result names it.
  await page.getByRole('button', { name: '补赠送' }).click();
  await page.getByText('补单草稿已生成，请核对确认卡后提交').first().waitFor();
  assert.equal(await page.getByText('会话已结束').count(), 0, 'an ended session took the copy');
  const review = page.locator('[data-chat-review-pane="1"]');
  await review.getByText('公司赠送').first().waitFor();
  await decideDuplicateGuard(page);
  const submit = await answerUntilSubmit(review);
  const shown = await review.innerText();
  let giftAnswered;
  const giftLanded = new Promise((resolve) => {
    giftAnswered = resolve;
  });
  const giftThrough = await holdOrders(page, ordersAway.origin, calls, giftAnswered);
  await submit.click();
  while (submits().length < 2) await page.waitForTimeout(50);
  await page.waitForTimeout(1000);
  assert.equal(await review.innerText(), shown, 'the card while its order is sent');
  giftThrough();
  await giftLanded;
  const result = page.locator(`[data-order-no]:not([data-order-no="${orderNo}"])`);
  await result.waitFor({ timeout: 15_000 });
  assert.match(await result.innerText(), /公司赠送/);
});

test('an order still being made when the sidebar collapses and expands is sent once, and its result shows', async () => {
  const calls = await routeBackend(session.page, ordersOverCollapse.origin);
  const letThrough = await holdOrders(session.page, ordersOverCollapse.origin, calls);
  const page = await openPurchaseAssistant();
  await (await orderReadyToSubmit(page)).click();
  const submits = () => calls.filter((call) => call.path.endsWith('/tools/submit_purchase_form'));
  while (submits().length === 0) await page.waitForTimeout(50);

  // Away and back while the order is being made: the card is still the one being submitted, and
  // the operator's second click sends nothing.
  await page.getByRole('button', { name: '收起侧边栏' }).click();
  await page.getByRole('button', { name: '展开侧边栏' }).click();
  // A button still loading reads "loading 提交订单".
  const again = page.getByRole('button', { name: /(确认提交|提交订单)$/ });
  await again.waitFor();
  await again.click({ force: true });
  letThrough();
  await page.getByText('代购成单成功').first().waitFor({ timeout: 15_000 });
  assert.match(await page.locator('[data-order-no]').first().getAttribute('data-order-no'), /\S/);
  await page.getByRole('button', { name: '开始代购' }).waitFor();
  assert.equal(submits().length, 1, 'submissions that reached the backend');
});

test('an order still being made when the page reloads is sent once, offered to no one, and its result shows', async () => {
  const { page } = session;
  const calls = await routeBackend(page, ordersOverReload.origin);
  // The page that sent it is gone before the answer: nobody hears it.
  const letThrough = await holdOrders(page, ordersOverReload.origin, calls);
  await openPurchaseAssistant();
  await (await orderReadyToSubmit(page)).click();
  const submits = () => calls.filter((call) => call.path.endsWith('/tools/submit_purchase_form'));
  while (submits().length === 0) await page.waitForTimeout(50);

  await page.reload();
  await logIn(page);
  await page.getByRole('tab', { name: '代购助手' }).click();
  // While the backend makes it, the card offers no submission, and a click sends nothing.
  const review = page.locator('[data-chat-review-pane="1"]');
  const submit = review.getByRole('button', { name: /(确认提交|提交订单)$/ });
  await submit.waitFor();
  assert.equal(
    await submit.evaluate((button) => button.disabled || button.classList.contains('ant-btn-loading')),
    true,
    'the order being made is offered again',
  );
  await submit.click({ force: true });
  letThrough();
  // Made, the order shows with its number, and the next purchase is offered.
  await page.getByText('代购成单成功').first().waitFor({ timeout: 30_000 });
  assert.match(await page.locator('[data-order-no]').first().getAttribute('data-order-no'), /^DG\d+$/);
  await page.getByRole('button', { name: '开始代购' }).waitFor();
  assert.equal(await review.count(), 0, 'the order is still offered for review');
  assert.equal(submits().length, 1, 'submissions that reached the backend');
  // The session that made it reads as ended: a copy of its result goes into a new one.
  const ended = page.getByText('此会话已结束，仅供查看历史记录，无法继续对话');
  await ended.waitFor();
  await page.getByRole('button', { name: '补自费' }).click();
  await page.getByText('补单草稿已生成，请核对确认卡后提交').first().waitFor();
  await review.waitFor();
  assert.equal(await page.getByText('会话已结束').count(), 0, 'an ended session took the copy');
  assert.equal(await ended.count(), 0, 'the ended session still shown');
});

test('an order the agent makes in a turn the page reloads from shows on the reloaded page and is offered no more', async () => {
  const { page } = session;
  const calls = await routeBackend(page, ordersUnheard.origin);
  // The backend runs the turn whole and makes the order; the page that asked is gone before it
  // hears a word of it.
  let turnMade;
  const made = new Promise((resolve) => {
    turnMade = resolve;
  });
  const chatting = /\/chat$/;
  const unheardTurn = async (route) => {
    if (!route.request().postData()?.includes('直接提交')) return route.fallback();
    const url = new URL(route.request().url());
    calls.push({ method: 'POST', path: url.pathname });
    await route.fetch({ url: `${ordersUnheard.origin}${url.pathname}` }).catch(() => null);
    turnMade();
    await route.abort().catch(() => {});
  };
  await page.route(chatting, unheardTurn);
  await openPurchaseAssistant();
  await orderReadyToSubmit(page);
  const input = page.getByPlaceholder('描述代购需求，Enter 发送');
  await input.fill('直接提交');
  await input.press('Enter');
  await made;

  await page.reload();
  await logIn(page);
  await page.getByRole('tab', { name: '代购助手' }).click();
  await page.getByText('代购成单成功').first().waitFor({ timeout: 30_000 });
  const orderNo = await page.locator('[data-order-no]').first().getAttribute('data-order-no');
  assert.match(orderNo, /^DG\d+$/);
  await page.getByRole('button', { name: '开始代购' }).waitFor();
  const review = page.locator('[data-chat-review-pane="1"]');
  assert.equal(await review.count(), 0, 'the order is still offered for review');
  const submits = calls.filter((call) => call.path.endsWith('/tools/submit_purchase_form'));
  assert.equal(submits.length, 0, 'submissions sent by the page');
  await page.unroute(chatting, unheardTurn);
});

// The order's success card inside the chat's message list: its title in sight and the list tall
// enough to hold the whole card.
async function assertCardWhole(page) {
  await page.getByText('代购成单成功').first().waitFor();
  const fit = await page.evaluate(() => {
    const card = document.querySelector('[data-order-no]');
    let list = card.parentElement;
    while (list && !/auto|scroll/.test(getComputedStyle(list).overflowY)) list = list.parentElement;
    const title = [...card.querySelectorAll('*')].find((element) => element.textContent === '代购成单成功');
    const listBox = list.getBoundingClientRect();
    const titleBox = title.getBoundingClientRect();
    return {
      listHeight: list.clientHeight,
      cardHeight: card.getBoundingClientRect().height,
      titleInList: titleBox.top >= listBox.top - 1 && titleBox.bottom <= listBox.bottom + 1,
    };
  });
  assert.ok(fit.listHeight >= fit.cardHeight, `the card (${fit.cardHeight} px) in a ${fit.listHeight} px list`);
  assert.ok(fit.titleInList, 'the card’s title is scrolled out of sight');
}

// Computed styles of the chat's parts at the pane widths where its module's rules switch.
const chatClass = (local) => `.PurchaseAgentChat-module__${local}`;

test('the chat follows the pane width: draft bar, header actions, setup grid, fields and bubbles', async () => {
  const page = await openPurchaseAssistant();
  // The demo customer has a ready draft: the bar offers it with the ignore action.
  const ignore = page.getByRole('button', { name: '忽略该草稿' });
  for (const [width, iconOnly] of [
    [400, true],
    [401, false],
  ]) {
    await page.setViewportSize({ width, height: 820 });
    await ignore.locator(chatClass('draftBarIgnoreLabel')).waitFor({ state: iconOnly ? 'hidden' : 'visible' });
    assert.equal(await ignore.locator(chatClass('draftBarIgnoreIcon')).isVisible(), iconOnly, `ignore icon at ${width}`);
    if (iconOnly) assert.deepEqual(await sizeOf(ignore), [24, 24], `ignore button at ${width}`);
  }
  const meta = page.locator(chatClass('draftBarMeta')).first();
  assert.deepEqual(await styleOf(meta, 'display', 'whiteSpace'), { display: 'flex', whiteSpace: 'nowrap' });

  await page.setViewportSize({ width: 400, height: 820 });
  await page.getByRole('button', { name: '开始代购' }).click();
  await page.getByText('就绪', { exact: true }).waitFor();
  await page.getByText(/代购助手已就绪（客户：/).waitFor();
  await page.getByRole('button', { name: '基础设置' }).click();
  await page.getByText('订单类型:').waitFor();

  const end = page.getByRole('button', { name: '结束代购' });
  const fields = page.locator(chatClass('setupFields'));
  const label = page.locator(chatClass('setupLabel')).first();
  const select = page.locator(`${chatClass('setupFields')} .ant-select-single:not(.ant-select-sm)`).first();
  const bubble = page.locator('.ant-bubble-content').first();
  // width, header buttons icon-only, set-up columns, label size, select height, bubble width
  const table = [
    [379, true, 1, '12px', 28, '92%'],
    [380, false, 2, '13px', 30, '100%'],
    [479, false, 2, '13px', 30, '100%'],
    [480, false, 2, '13px', 32, '100%'],
  ];
  for (const [width, iconOnly, columns, labelSize, selectHeight, bubbleWidth] of table) {
    await page.setViewportSize({ width, height: 820 });
    await end.locator(chatClass('headerActionLabel')).waitFor({ state: iconOnly ? 'hidden' : 'visible' });
    if (iconOnly) assert.deepEqual(await sizeOf(end), [24, 24], `end button at ${width}`);
    const grid = await styleOf(fields, 'gridTemplateColumns', 'rowGap');
    assert.equal(grid.gridTemplateColumns.split(' ').length, columns, `set-up columns at ${width}`);
    assert.equal((await styleOf(label, 'fontSize')).fontSize, labelSize, `label at ${width}`);
    assert.equal((await sizeOf(select))[1], selectHeight, `select at ${width}`);
    assert.equal((await styleOf(bubble, 'maxWidth')).maxWidth, bubbleWidth, `bubble at ${width}`);
  }
  // From 480px the fields breathe: wider padding, 16px between rows, 32px lines.
  assert.deepEqual(await styleOf(page.locator(chatClass('setupFieldsScroll')), 'paddingTop', 'paddingLeft'), {
    paddingTop: '12px',
    paddingLeft: '16px',
  });
  assert.equal((await styleOf(fields, 'rowGap')).rowGap, '16px');
  assert.equal((await styleOf(label, 'minHeight')).minHeight, '32px');
  await page.setViewportSize({ width: 400, height: 820 });
  assert.equal((await styleOf(label, 'minHeight')).minHeight, '30px');

  // A card in the message list scrolls by itself only outside the pane.
  const wrapHeights = await page.evaluate(() => {
    const probe = (parent) => {
      const element = document.createElement('div');
      element.className = 'PurchaseAgentChat-module__cardScrollWrap';
      parent.append(element);
      const { maxHeight, overflowY } = getComputedStyle(element);
      element.remove();
      return { maxHeight, overflowY };
    };
    return { inside: probe(document.querySelector('[data-purchase-composer]')), outside: probe(document.body) };
  });
  assert.deepEqual(wrapHeights, {
    inside: { maxHeight: 'none', overflowY: 'visible' },
    outside: { maxHeight: `${0.45 * 820}px`, overflowY: 'auto' },
  });
});

// The shell's draft generation as the mock host plays it: the phases the development collector
// sends, ending with the draft whose session the development backend holds.
const generatedDraft = {
  mock_draftgen: 'generating',
  mock_draftgen_session: 'clientgen-session-1001',
  mock_draftgen_registry: 'clientgen-1001',
};

test('the demo customer’s pre-generated draft opens its session under review', async () => {
  const page = await openPurchaseAssistant();
  await page.getByRole('button', { name: '进入核对' }).click();
  await page.getByText('好的，为林晓雨下单：水彩颜料 24 色套装 ×2。').waitFor();
  await page.locator('[data-chat-review-pane="1"]').waitFor();
  assert.equal(await page.getByText('会话加载失败').count(), 0);
});

test('a draft made from the recent chat opens its session under review', async () => {
  const page = await openPurchaseAssistant(generatedDraft);
  await page.getByRole('button', { name: '从最近聊天生成', exact: true }).click();
  // The page opens the draft once it is ready.
  await page.getByText(/好的，为林晓雨下单：狼毫勾线笔三支装 ×2/).waitFor();
  await page.locator('[data-chat-review-pane="1"]').waitFor();
  assert.equal(await page.getByText('会话加载失败').count(), 0);
  await page.screenshot({ path: join(shots, 'purchase-generated-draft-400.png') });
});

// Sidebars share the page's local storage: the one that asked for a draft hears its phases, the
// others show it as being made only while that sidebar is there to finish it. The first phase
// comes long after the test.
test('a draft asked for in one sidebar shows in the others until the asker closes', async () => {
  const slowDraft = { ...generatedDraft, mock_draftgen_delay: '600000' };
  const other = await openPurchaseAssistant(slowDraft);
  const sidebar = async () => {
    const page = await other.context().newPage();
    await routeBackend(page, backend.origin);
    await page.goto(demoAddress(session.origin, slowDraft));
    await page.getByRole('tab', { name: '代购助手' }).click();
    return page;
  };
  const generate = (page) =>
    page.getByRole('button', { name: '从最近聊天生成', exact: true });
  const working = (page, shown) =>
    page.waitForFunction((shown) => {
      const button = [...document.querySelectorAll('button')].find(
        (element) => element.textContent.trim() === '从最近聊天生成',
      );
      return button !== undefined && button.classList.contains('ant-btn-loading') === shown;
    }, shown);

  const asker = await sidebar();
  await generate(asker).click();
  await working(asker, true);
  await working(other, true);
  // A reload is the same sidebar, which hears the phases still.
  await asker.reload();
  await asker.getByRole('tab', { name: '代购助手' }).click();
  await working(asker, true);
  await working(other, true);
  await asker.close();
  await working(other, false);
  const later = await sidebar();
  await generate(later).waitFor();
  await working(later, false);
  await later.close();
});

// The tooltip of "取数", which opens over the drafts bar.
const draftFetchTip = '根据当前客户最近微信聊天生成订单草稿';

test('after "取数" in a draft’s review, the operator’s next click on "返回" leaves the review', async () => {
  // The answer takes its time, so the review stays as it is while the operator moves on.
  const page = await openPurchaseAssistant({ ...generatedDraft, mock_draftgen_delay: '2000' });
  await page.getByRole('button', { name: '从最近聊天生成', exact: true }).click();
  const back = page.getByRole('button', { name: '返回 AI 助手' });
  const fetch = page.getByRole('button', { name: /取数/ });
  const centre = async (locator) => {
    const box = await locator.boundingBox();
    return [box.x + box.width / 2, box.y + box.height / 2];
  };
  const stayed = [];
  for (const width of [340, 400, 480]) {
    await page.setViewportSize({ width, height: 820 });
    await back.waitFor({ timeout: 15_000 });
    await page.getByText('就绪', { exact: true }).waitFor();
    // The list has followed the entered order to its end; the operator scrolls back up to the bar.
    await page.locator('[data-chat-review-pane="1"]').waitFor();
    await page.waitForFunction(() => window.listFromEnd() === 0);
    await page.waitForTimeout(300);
    await back.scrollIntoViewIfNeeded();
    // The generation the last round asked for has ended.
    while (!(await fetch.isEnabled())) await page.waitForTimeout(100);
    // The pointer rests on "取数" until its tooltip shows, clicks it, then goes up to "返回".
    await page.mouse.move(...(await centre(fetch)));
    await page.locator('.ant-tooltip:not(.ant-tooltip-hidden)').filter({ hasText: draftFetchTip }).waitFor();
    await page.mouse.down();
    await page.mouse.up();
    await page.mouse.move(...(await centre(back)), { steps: 10 });
    await page.mouse.down();
    await page.mouse.up();
    const left = await page
      .getByRole('button', { name: '开始代购' })
      .waitFor({ timeout: 2000 })
      .then(() => true, () => false);
    if (!left) {
      stayed.push(width);
      break;
    }
    await page.getByRole('button', { name: '进入核对' }).first().click();
  }
  assert.deepEqual(stayed, [], 'widths where the review stayed');
});

test('the agent’s own paths: a repurchase choice becomes the session’s draft, and it submits by itself', async () => {
  const page = await openPurchaseAssistant();
  await page.getByRole('button', { name: '开始代购' }).click();
  await page.getByText('就绪', { exact: true }).waitFor();
  const input = page.getByPlaceholder('描述代购需求，Enter 发送');
  await input.fill('老样子，再来一单');
  await input.press('Enter');
  await page.getByText('识别到复购意图，请确认是哪一单').waitFor();
  await page.getByRole('radio').first().click();
  await page.getByText('草稿已就绪').waitFor({ timeout: 30_000 });
  await page.getByRole('button', { name: '查看订单' }).click();
  const review = page.locator('[data-chat-review-pane="1"]');
  await review.waitFor();
  await page.screenshot({ path: join(shots, 'purchase-repurchase-400.png') });

  await page.getByText('就绪', { exact: true }).waitFor();
  await input.fill('直接提交');
  await input.press('Enter');
  const success = page.locator('[data-order-no]');
  await success.first().waitFor();
  assert.match(await success.first().getAttribute('data-order-no'), /^DG\d+$/);
  await page.getByText('代购成单成功').first().waitFor();
  await page.screenshot({ path: join(shots, 'purchase-auto-submit-400.png') });
});

// An order made earlier in this run puts a duplicate-order guard on the card, which holds the
// card's view until decided; deciding it leaves the order itself under review.
async function decideDuplicateGuard(page) {
  const createNew = page.getByRole('button', { name: '另开新单' });
  if (!(await createNew.isVisible())) return;
  await createNew.click();
  await createNew.waitFor({ state: 'detached' });
  await page.getByText('就绪', { exact: true }).waitFor();
}

// What the operator can read with a confirmation card under review: the height of the message
// list in view, the composer in view, the first product row within the card's own view and the
// opened pay detail on one line.
function reviewLayout() {
  const panel = document.querySelector('[data-purchase-composer]');
  const list = panel.querySelector('[class*="messageArea"]');
  let listView = list;
  while (!/auto|scroll/.test(getComputedStyle(listView).overflowY)) listView = listView.parentElement;
  const listBox = list.getBoundingClientRect();
  const viewBox = listView.getBoundingClientRect();
  const input = panel.querySelector('textarea').getBoundingClientRect();
  const pane = panel.querySelector('[data-chat-review-pane="1"]');
  const scroll = pane.querySelector('[class*="confirmScroll"]').getBoundingClientRect();
  const name = pane.querySelector('[class*="confirmProductName"]').getBoundingClientRect();
  const detailItems = [...pane.querySelectorAll('[class*="confirmDockDetailItem"]')];
  return {
    messages: Math.round(Math.min(listBox.bottom, viewBox.bottom) - Math.max(listBox.top, viewBox.top)),
    composerShown: input.top >= 0 && input.bottom <= window.innerHeight,
    productShown: name.top >= scroll.top && name.bottom <= scroll.bottom,
    detailLines: new Set(detailItems.map((item) => Math.round(item.getBoundingClientRect().top))).size,
  };
}

test('with a card under review the reply, the composer and the products stay readable from 340 to 560 px', async () => {
  const page = await openPurchaseAssistant();
  await page.setViewportSize({ width: 340, height: 820 });
  await page.getByRole('button', { name: '开始代购' }).click();
  await page.getByText('就绪', { exact: true }).waitFor();
  const input = page.getByPlaceholder('描述代购需求，Enter 发送');
  await input.fill('要两支勾线笔，三盒 24 色颜料，一个画架');
  await input.press('Enter');
  await page.locator('[data-chat-review-pane="1"]').waitFor();
  await page.getByText('就绪', { exact: true }).waitFor();
  await decideDuplicateGuard(page);
  // The demo customer's ready draft keeps the draft bar above the chat.
  await page.getByRole('button', { name: '进入核对' }).waitFor();
  const faults = [];
  const detail = page.getByRole('button', { name: '明细' });
  // Then with the pay detail open as well, whose figures must not cost the card's view its first
  // product row either.
  for (const detailOpen of [false, true]) {
    if (detailOpen) await detail.click();
    for (const width of [340, 380, 400, 480, 560]) {
      await page.setViewportSize({ width, height: 820 });
      await page.waitForFunction(
        (wanted) => document.documentElement.clientWidth === wanted,
        width,
      );
      const layout = await settledLayout(page, reviewLayout);
      layout.broken = await brokenMoney(page, '[data-purchase-composer]');
      const readable =
        layout.messages >= 120 &&
        layout.composerShown &&
        layout.productShown &&
        layout.detailLines <= 1 &&
        layout.broken.length === 0;
      if (!readable) faults.push({ width, detailOpen, ...layout });
      if (width === 340) {
        const name = detailOpen ? 'purchase-review-detail-340.png' : 'purchase-review-340.png';
        await page.screenshot({ path: join(shots, name) });
      }
    }
  }
  assert.deepEqual(faults, []);
});

test('the end-of-purchase confirmation keeps clear of the sidebar’s edges at 340 px', async () => {
  const page = await openPurchaseAssistant();
  await page.setViewportSize({ width: 340, height: 820 });
  await page.getByRole('button', { name: '开始代购' }).click();
  await page.getByText('就绪', { exact: true }).waitFor();
  await page.getByRole('button', { name: '结束代购' }).click();
  const confirm = page.locator('.ant-popover-container').filter({ hasText: '确认结束代购会话？' });
  await confirm.waitFor();
  await page.waitForFunction(() =>
    document.getAnimations().every((animation) => animation.playState !== 'running'),
  );
  const box = await confirm.boundingBox();
  const margins = [Math.round(box.x), Math.round(340 - box.x - box.width)];
  assert.ok(margins.every((margin) => margin >= 8), `margins ${margins}`);
  await page.screenshot({ path: join(shots, 'purchase-end-confirm-340.png') });
});

// In a 680 px high sidebar with the draft bar shown: whether the card's first product row (name
// and quantity line) shows whole in the card's own view.
function firstProductShown() {
  const pane = document.querySelector('[data-chat-review-pane="1"]');
  const view = pane.querySelector('[class*="confirmScroll"]').getBoundingClientRect();
  const row = pane.querySelector('[data-product-row="1"]');
  return [row.querySelector('[class*="confirmProductName"]'), row.querySelector('[class*="confirmProductMeta"]')]
    .map((part) => part.getBoundingClientRect())
    .every((box) => box.height > 0 && box.top >= view.top - 1 && box.bottom <= view.bottom + 1);
}

// Records, from now on, the farthest the message list stands from its end once the page has
// settled after a change of the chat (two frames later, with no further change between).
function watchListEnd() {
  const chat = document.querySelector('[data-purchase-composer]');
  const seen = { farthest: 0 };
  let changes = 0;
  const settle = (change) =>
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        if (change !== changes) return;
        seen.farthest = Math.max(seen.farthest, window.listFromEnd());
      }),
    );
  window.__chatObserver?.disconnect();
  window.__chatObserver = new MutationObserver(() => settle(++changes));
  window.__chatObserver.observe(chat, { subtree: true, childList: true, characterData: true, attributes: true });
  window.__listEnd = seen;
}

test('in a short sidebar the reply is followed to its end and the first product row shows whole', async () => {
  const page = await openPurchaseAssistant();
  await page.setViewportSize({ width: 340, height: 680 });
  await page.getByRole('button', { name: '进入核对' }).waitFor();
  await page.getByRole('button', { name: '开始代购' }).click();
  await page.getByText('就绪', { exact: true }).waitFor();
  const input = page.getByPlaceholder('描述代购需求，Enter 发送');
  const faults = [];
  // The first reply gets the card's pane under the list while it streams; the later ones grow
  // above a pane already there.
  const turns = [
    [340, '要两支勾线笔'],
    [400, '再加一个画架'],
    [480, '再加三盒 24 色颜料'],
    [560, '再加一个调色盘'],
  ];
  for (const [width, ask] of turns) {
    await page.setViewportSize({ width, height: 680 });
    await page.evaluate(watchListEnd);
    await input.fill(ask);
    await input.press('Enter');
    await page.getByText(ask, { exact: true }).waitFor();
    await page.getByText('就绪', { exact: true }).waitFor();
    await page.locator('[data-chat-review-pane="1"]').waitFor();
    await decideDuplicateGuard(page);
    const listFromEnd = await page.evaluate(() => window.__listEnd.farthest);
    const productShown = await page.evaluate(firstProductShown);
    if (listFromEnd > 1 || !productShown) faults.push({ width, ask, listFromEnd, productShown });
  }
  // Narrowed again, the reply wraps onto more lines: the list keeps to its end, the card to its
  // first product.
  await page.setViewportSize({ width: 340, height: 680 });
  await page.waitForFunction(() => document.documentElement.clientWidth === 340);
  // The list comes back to its end within the frames that follow the resize; a loaded machine
  // may take a few more of them.
  const keptEnd = await page
    .waitForFunction(() => window.listFromEnd() <= 1, null, { timeout: 2000 })
    .then(() => true, () => false);
  const listFromEnd = await page.evaluate(() => window.listFromEnd());
  const productShown = await page.evaluate(firstProductShown);
  if (!keptEnd || !productShown) faults.push({ width: 340, narrowed: true, listFromEnd, productShown });
  await page.screenshot({ path: join(shots, 'purchase-review-short-340.png') });
  // The list shrinks and grows again before the next frame, as when a placeholder gives way to
  // the reply: the scroll the shrinking causes is not the operator's and the list keeps its end.
  const afterShrink = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const list = document.querySelector('[data-purchase-composer] [class*="messageArea"]');
        const frames = (count, then) => requestAnimationFrame(() => (count > 1 ? frames(count - 1, then) : then()));
        const last = list.lastElementChild.previousElementSibling;
        last.style.display = 'none';
        void list.scrollTop;
        last.style.display = '';
        const more = document.createElement('p');
        more.textContent = '续写的一行。'.repeat(8);
        last.append(more);
        frames(3, () => resolve(window.listFromEnd()));
      }),
  );
  if (afterShrink > 1) faults.push({ width: 340, shrunkAndGrown: true, listFromEnd: afterShrink });
  // With the pay detail open too, the card's view still shows its first product row.
  // (Dispatched: a pointer click would first centre the button by scrolling the whole page.)
  await page.getByRole('button', { name: '明细' }).dispatchEvent('click');
  const withDetail = await settledLayout(page, reviewLayout);
  withDetail.productShown = await page.evaluate(firstProductShown);
  await page.screenshot({ path: join(shots, 'purchase-review-short-detail-340.png') });
  if (!withDetail.productShown || withDetail.messages < 120 || !withDetail.composerShown)
    faults.push({ width: 340, detailOpen: true, ...withDetail });
  assert.deepEqual(faults, []);
});

// Every AI bubble of the chat that shows nothing but its avatar, and every quote tag whose label
// breaks across lines.
function emptyBubblesAndBrokenTags() {
  const list = document.querySelector('[data-purchase-composer] [class*="messageArea"]');
  const empty = [...list.querySelectorAll('.ant-bubble')]
    .filter((bubble) => bubble.querySelector('.ant-bubble-content')?.textContent.trim() === '')
    .map((bubble) => bubble.closest('[data-menu]').previousElementSibling?.textContent.slice(0, 24));
  const broken = [...list.querySelectorAll('button')]
    .filter((button) => button.textContent === '用原话作备注')
    .filter((button) => {
      const range = document.createRange();
      range.selectNodeContents(button);
      return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size > 1;
    })
    .map((button) => button.closest('[data-menu]').textContent.slice(0, 24));
  return { empty, broken };
}

test('a turn answered with a choice alone leaves no empty bubble, and the quote tag keeps to one line', async () => {
  const page = await openPurchaseAssistant();
  await page.setViewportSize({ width: 340, height: 820 });
  await page.getByRole('button', { name: '开始代购' }).click();
  await page.getByText('就绪', { exact: true }).waitFor();
  const input = page.getByPlaceholder('描述代购需求，Enter 发送');
  // A short request naming no product: the agent thinks, then asks which one without words of its
  // own; the request's bubble is just wide enough for its text and the quote tag.
  await input.fill('用顺丰');
  await input.press('Enter');
  await page.getByText('客户想要哪一款？').waitFor();
  await page.getByText('就绪', { exact: true }).waitFor();
  const faults = [];
  for (const width of [340, 400, 480]) {
    await page.setViewportSize({ width, height: 820 });
    await page.waitForFunction((wanted) => document.documentElement.clientWidth === wanted, width);
    const found = await settledLayout(page, emptyBubblesAndBrokenTags);
    if (found.empty.length + found.broken.length > 0) faults.push({ width, ...found });
  }
  await page.setViewportSize({ width: 340, height: 820 });
  await page.screenshot({ path: join(shots, 'purchase-choice-340.png') });
  assert.deepEqual(faults, []);
});

// Whether the card's essentials show whole with the sidebar's body at rest: the first product row
// and its amount, the undecided duplicate-order guard's buttons, and the submit button; each
// within the viewport and every box that clips it.
function reviewEssentials() {
  const whole = (element) => {
    if (!element?.checkVisibility()) return false;
    const box = element.getBoundingClientRect();
    const clips = [{ top: 0, bottom: window.innerHeight, left: 0, right: window.innerWidth }];
    for (let parent = element.parentElement; parent; parent = parent.parentElement) {
      const style = getComputedStyle(parent);
      if (style.overflowX !== 'visible' || style.overflowY !== 'visible')
        clips.push(parent.getBoundingClientRect());
    }
    return clips.every(
      (clip) =>
        box.top >= clip.top - 1 &&
        box.bottom <= clip.bottom + 1 &&
        box.left >= clip.left - 1 &&
        box.right <= clip.right + 1,
    );
  };
  const pane = document.querySelector('[data-chat-review-pane="1"]');
  const button = (label) =>
    [...pane.querySelectorAll('button')].find((element) => label.test(element.textContent));
  const row = pane.querySelector('[data-product-row]');
  const amount = row.querySelector('[class*="confirmProductAmount"]');
  let body = pane.parentElement;
  while (body && !/auto|scroll/.test(getComputedStyle(body).overflowY)) body = body.parentElement;
  return {
    row: whole(row),
    amount: whole(amount) ? amount.textContent : 'hidden',
    guard: [/^修改原单$/, /^另开新单$/].map((label) => whole(button(label))),
    submit: whole(button(/^(确认提交|提交订单)$/)),
    bodyScrolls: body.scrollHeight - body.clientHeight > 1,
  };
}

// The order asked for under review in a 340 px sidebar, with the duplicate-order guard undecided.
// The guard comes with an order of the customer's from the last day: one is placed unless an
// earlier test did.
async function orderUnderGuard(ask) {
  const page = await openPurchaseAssistant();
  await page.setViewportSize({ width: 340, height: 820 });
  const review = page.locator('[data-chat-review-pane="1"]');
  const input = page.getByPlaceholder('描述代购需求，Enter 发送');
  const order = async () => {
    await page.getByRole('button', { name: '开始代购' }).click();
    await page.getByText('就绪', { exact: true }).waitFor();
    await input.fill(ask);
    await input.press('Enter');
    await review.waitFor();
    await page.getByText('就绪', { exact: true }).waitFor();
  };
  await order();
  if (!(await page.getByRole('button', { name: '另开新单' }).isVisible())) {
    await (await answerUntilSubmit(review)).click();
    await page.locator('[data-order-no]').first().waitFor();
    await order();
  }
  await page.getByRole('button', { name: '另开新单' }).waitFor();
  return page;
}

test('with an order under review in a short sidebar, its guard, first product and submission show together', async () => {
  const page = await orderUnderGuard('要一盒 24 色颜料');
  // The demo customer's alert and ready draft stand above the chat all along.
  await page.locator('[data-alert-key]').waitFor();
  await page.getByRole('button', { name: '进入核对' }).waitFor();
  const faults = [];
  for (const [width, height] of [
    [340, 560],
    [400, 600],
    [480, 680],
  ]) {
    await page.setViewportSize({ width, height });
    await page.waitForFunction((wanted) => document.documentElement.clientWidth === wanted, width);
    const shown = await settledLayout(page, reviewEssentials);
    const wanted = { row: true, amount: '129.00', guard: [true, true], submit: true, bodyScrolls: false };
    if (JSON.stringify(shown) !== JSON.stringify(wanted)) faults.push({ width, height, ...shown });
    await page.screenshot({ path: join(shots, `purchase-review-guard-${width}x${height}.png`) });
  }
  assert.deepEqual(faults, []);
});

// Each product line of the card under review, scrolled to with the card's own scroll: its name,
// whether its name and amount show whole inside the card's view and every box that clips them,
// clear of the duplicate-order guard, and whether the group's next line shows whole beside it.
function linesReadable() {
  const pane = document.querySelector('[data-chat-review-pane="1"]');
  const scroller = pane.querySelector('[class*="confirmScroll"]');
  const guard = pane.querySelector('[data-duplicate-guard]')?.getBoundingClientRect();
  const clear = (box) => !guard || box.bottom <= guard.top + 1 || box.top >= guard.bottom - 1;
  const whole = (element) => {
    const box = element.getBoundingClientRect();
    const clips = [{ top: 0, bottom: window.innerHeight }];
    for (let parent = element.parentElement; parent; parent = parent.parentElement) {
      if (getComputedStyle(parent).overflowY !== 'visible') clips.push(parent.getBoundingClientRect());
    }
    const inside = clips.every((clip) => box.top >= clip.top - 1 && box.bottom <= clip.bottom + 1);
    // Text the element cuts off itself (a clamp to a few lines) is not read whole either.
    const uncut = element.scrollHeight <= element.clientHeight + 1;
    return box.height > 0 && inside && uncut && clear(box);
  };
  const readable = (row) =>
    whole(row.querySelector('[class*="confirmProductName"]')) &&
    whole(row.querySelector('[class*="confirmProductAmount"]'));
  const rows = [...pane.querySelectorAll('[data-product-row]')];
  return rows.map((row, index) => {
    scroller.scrollTop += row.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
    // The next line of the same group: a group's head stands between groups.
    const next = rows[index + 1]?.parentElement === row.parentElement ? rows[index + 1] : undefined;
    return {
      name: row.querySelector('[class*="confirmProductName"]').textContent,
      shown: readable(row),
      nextShown: next === undefined || readable(next),
    };
  });
}

test('a longer order under an undecided duplicate-order guard at 340×600: the card’s own scroll reads every line whole, two at a time', async () => {
  const page = await orderUnderGuard('要两支勾线笔，三盒 24 色颜料，一个画架');
  await page.setViewportSize({ width: 340, height: 600 });
  await page.waitForFunction(() => window.innerHeight === 600);
  await settledLayout(page, reviewEssentials);
  await page.screenshot({ path: join(shots, 'purchase-review-guard-lines-340x600.png') });
  const lines = await settledLayout(page, linesReadable);
  const names = lines.map((line) => line.name);
  for (const asked of ['狼毫勾线笔三支装', '水彩颜料 24 色套装', '折叠画架']) assert.ok(names.includes(asked), names.join());
  assert.deepEqual(lines.filter((line) => !line.shown || !line.nextShown), []);
  // A correction of several lines being written meanwhile keeps to a few rows of the composer,
  // so every line still reads whole, if one at a time.
  const correction = ['勾线笔改成三支', '画架不要了', '颜料换成 12 色', '地址不变', '运费到付', '尽快发货'];
  await page.getByPlaceholder('描述代购需求，Enter 发送').fill(correction.join('\n'));
  const writing = await settledLayout(page, linesReadable);
  await page.screenshot({ path: join(shots, 'purchase-review-guard-writing-340x600.png') });
  assert.deepEqual(writing.filter((line) => !line.shown), []);
});

// A line with a long name beside a long amount: the whole name shows, however many rows it takes.
test('at 340×600 under the guard, a long product name beside a long amount reads whole', async () => {
  const longName = '温莎牛顿歌文系列固体水彩颜料 24 色半块装 便携铁盒套装（附自来水笔一支）';
  // The backend's easel goes by a catalogue name of the length real ones have.
  await session.page.route(/\/ai-api\//, async (route) => {
    const url = new URL(route.request().url());
    const response = await route.fetch({ url: `${backend.origin}${url.pathname}${url.search}` });
    const body = (await response.text()).replaceAll('折叠画架', longName);
    await route.fulfill({ response, body });
  });
  // 48 easels come to ¥12,432.00, an amount that takes its room beside the name.
  const page = await orderUnderGuard('要 48 个画架');
  await page.setViewportSize({ width: 340, height: 600 });
  await page.waitForFunction(() => window.innerHeight === 600);
  await settledLayout(page, reviewEssentials);
  const lines = await settledLayout(page, linesReadable);
  await page.screenshot({ path: join(shots, 'purchase-review-guard-long-line-340x600.png') });
  assert.ok(lines.some((line) => line.name === longName), lines.map((line) => line.name).join());
  assert.deepEqual(lines.filter((line) => !line.shown), []);
});

// The dock's parts that overlap another of them ("实付" and the figure, the sub line, "明细" and
// the two buttons), and those that run past the dock's edges. Text that its box does not clip is
// measured by its own extent, which may run past the box.
function dockClashes() {
  const dock = document.querySelector('[data-chat-review-pane="1"] [class*="confirmDockMain"]');
  const extent = (element) => {
    if (element.tagName === 'BUTTON' || getComputedStyle(element).overflowX !== 'visible')
      return element.getBoundingClientRect();
    const range = document.createRange();
    range.selectNodeContents(element);
    return range.getBoundingClientRect();
  };
  const parts = [...dock.querySelectorAll('[class*="confirmDockTotal"] > span, [class*="confirmDockSub"], button')]
    .map((element) => ({ name: element.textContent.trim(), box: extent(element) }));
  const edge = dock.getBoundingClientRect();
  const clashes = parts
    .filter(({ box }) => box.left < edge.left - 1 || box.right > edge.right + 1)
    .map(({ name }) => `${name} past the edge`);
  parts.forEach((a, index) => {
    for (const b of parts.slice(index + 1)) {
      const across = Math.min(a.box.right, b.box.right) - Math.max(a.box.left, b.box.left);
      const down = Math.min(a.box.bottom, b.box.bottom) - Math.max(a.box.top, b.box.top);
      if (across > 1 && down > 1) clashes.push(`${a.name} × ${b.name}`);
    }
  });
  return clashes;
}

// A customer without an address (the submit button reads "补齐地址后可提交") orders 48 easels,
// ¥12,432.00: at every width the total, "明细" and the buttons stand clear of each other.
test('a long total beside the dock’s longest submit button keeps clear of the buttons from 340 to 560 px', async () => {
  const { page } = session;
  await page.goto(demoAddress(session.origin, { mock_session: '林小宇', mock_wxid: 'wxid_5lxy0303demo' }));
  await logIn(page);
  await page.getByRole('tab', { name: '代购助手' }).click();
  await page.getByRole('button', { name: '开始代购' }).click();
  await page.getByText('就绪', { exact: true }).waitFor();
  const input = page.getByPlaceholder('描述代购需求，Enter 发送');
  await input.fill('要 48 个画架');
  await input.press('Enter');
  await page.getByRole('button', { name: '补齐地址后可提交' }).waitFor();
  await page.getByText('就绪', { exact: true }).waitFor();
  await page.getByText('12,432.00').first().waitFor();
  const faults = [];
  for (const width of [340, 380, 400, 440, 480, 560]) {
    await page.setViewportSize({ width, height: 820 });
    await page.waitForFunction((wanted) => document.documentElement.clientWidth === wanted, width);
    const clashes = await settledLayout(page, dockClashes);
    if (clashes.length > 0) faults.push({ width, clashes });
    if (width === 400) await page.screenshot({ path: join(shots, 'purchase-dock-long-total-400.png') });
  }
  assert.deepEqual(faults, []);
});

// After a reload the chat reads the draft's session back from storage while the drafts bar
// already offers the draft. An ignore asked for meanwhile must not leave the ignored draft's order
// open for review, submission and all.
test('a draft ignored while its session is being read back after a reload is not left open for review', async () => {
  const { page } = session;
  const calls = await routeBackend(page, draftsWorld.origin);
  const ignores = () => calls.filter((call) => call.path.endsWith('/ignore'));
  const restore = { holding: false, held: 0 };
  let letRestoreOn;
  const restoreHeld = new Promise((resolve) => (letRestoreOn = resolve));
  await page.route(/\/sessions\/pregen-session-1001\/state/, async (route) => {
    if (restore.holding) {
      restore.held += 1;
      await restoreHeld;
    }
    await route.fallback();
  });
  await openPurchaseAssistant();
  await page.getByRole('button', { name: '进入核对' }).click();
  const review = page.locator('[data-chat-review-pane="1"]');
  await review.waitFor();

  restore.holding = true;
  await page.reload();
  await logIn(page);
  await page.getByRole('tab', { name: '代购助手' }).click();
  const ignore = page.getByRole('button', { name: '忽略该草稿' });
  await ignore.waitFor();
  assert.equal(restore.held, 1, 'the stored session is being read back');
  // The read ends answered, or dropped by the page.
  const isRead = (request) => /\/sessions\/pregen-session-1001\/state/.test(request.url());
  const restored = Promise.race([
    page.waitForEvent('requestfinished', isRead),
    page.waitForEvent('requestfailed', isRead),
  ]);
  await ignore.click();
  await page.locator('.ant-popover').filter({ hasText: '忽略该草稿？' }).getByRole('button', { name: '忽 略' }).click();
  await page.getByText('草稿已忽略').waitFor();
  assert.equal(ignores().length, 1);
  letRestoreOn();
  await restored;
  await page.waitForTimeout(500);
  assert.equal(await review.count(), 0, 'the ignored draft’s order is open for review');
  await page.getByRole('button', { name: '开始代购' }).waitFor();
});
