// The purchase cards in Chromium, each with a payload as the purchase backend sends it, shown
// through the card host by a test-only gallery page (built here from e2e/gallery, never part of
// the page's dist); and the follow-up list opened from the header of the built page against the
// development backend. Screenshots at 340 and 480 px go to PAGE_SHOTS.
// Usage: node --test e2e/cards.e2e.mjs (PAGE_DIST: the built page folder).
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { mkdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { routeBackend } from './support/backendRoute.mjs';
import { demoAddress, demoBackend, demoCustomer, logIn } from './support/demoWorld.mjs';
import { pageUnderTest } from './support/pageUnderTest.mjs';
import { serveFolder } from './support/staticServer.mjs';
import { brokenMoney } from './support/layoutProbe.mjs';
import { settledLayout, sizeOf, styleOf } from './support/settledStyle.mjs';

const ui = fileURLToPath(new URL('..', import.meta.url));
const dist = process.env.PAGE_DIST ?? join(ui, 'dist');
const shots = process.env.PAGE_SHOTS ?? join(dist, '..', 'screenshots');
// Built for this run only, outside the page's dist and the source tree.
const gallery = mkdtempSync(join(tmpdir(), 'cards-gallery-'));
const widths = [340, 480];

before(async () => {
  await build({
    configFile: join(ui, 'vite.config.ts'),
    root: join(ui, 'e2e', 'gallery'),
    logLevel: 'warn',
    build: { outDir: gallery, emptyOutDir: true },
  });
  await mkdir(shots, { recursive: true });
});
after(() => rm(gallery, { recursive: true, force: true }));

const session = pageUnderTest(gallery);

const backend = demoBackend();
let pageServer;
before(async () => {
  pageServer = await serveFolder(dist);
});
after(() => pageServer?.close());

async function openCard(name, width = 400, { height = 900, pane = 0 } = {}) {
  await session.page.setViewportSize({ width, height });
  await session.page.goto(`${session.origin}/?card=${name}&pane=${pane}`);
  await session.page.locator(`[data-gallery-card="${name}"]`).waitFor();
  return session.page;
}
const events = (name) =>
  session.page.evaluate((wanted) => window.cardEvents.filter((e) => e.name === wanted), name);

// What each card must show once drawn.
const cards = [
  ['activity', '满 300 减 30'],
  ['exchange', '更换并发出产品'],
  ['guard', '这笔已有单，改原单还是另开？'],
  ['address', '补齐地址后可提交'],
  ['steps', '是否由客户承担顺丰运费 ¥23？'],
  ['final', '确认提交'],
  ['recharge', '预存款充值确认单'],
  ['success', 'DG202612130021'],
  ['candidate', '识别到复购意图，请确认是哪一单'],
  ['running', '第 2/8 步'],
  ['failed', '收货地址未找到'],
];

test('every card at 340 and 480 px', async () => {
  for (const [name, text] of cards) {
    for (const width of widths) {
      const shown = await openCard(name, width);
      await shown.getByText(text, { exact: false }).first().waitFor();
      await shown.screenshot({ path: join(shots, `card-${name}-${width}.png`), fullPage: true });
    }
  }
});

// The amount labels whose value leaves the label's line.
function labelsApart() {
  const root = document.querySelector('[data-gallery-card]');
  return [...root.querySelectorAll('span')]
    .filter((label) => ['支付金额', '实付'].includes(label.textContent))
    .filter((label) => {
      const value = label.nextElementSibling?.getBoundingClientRect();
      const own = label.getBoundingClientRect();
      return !value || value.top >= own.bottom || value.bottom <= own.top;
    })
    .map((label) => label.textContent);
}

test('a money value never wraps inside itself, and an amount stays beside its label', async () => {
  const faults = [];
  for (const [name, text] of cards) {
    for (const width of [340, 400, 480, 560]) {
      const shown = await openCard(name, width);
      await shown.getByText(text, { exact: false }).first().waitFor();
      const broken = await brokenMoney(shown, '[data-gallery-card]');
      const apart = await shown.evaluate(labelsApart);
      if (broken.length + apart.length > 0) faults.push({ name, width, broken, apart });
    }
  }
  assert.deepEqual(faults, []);
});

test('a double click on the confirmation submits one order', async () => {
  const shown = await openCard('activity');
  await shown.getByRole('button', { name: '提交订单' }).dblclick();
  await shown.getByRole('button', { name: /提交订单/ }).click({ force: true });
  const submits = await events('submit');
  assert.deepEqual(
    submits.map((e) => e.args[0]),
    [{ confirmedTotalMoneyFen: 41800, sessionId: 'chat-session' }],
  );
});

test('the dock follows the pane width: no modify button at 299 px, full-width submit up to 379 px, row amounts at every width', async () => {
  for (const [width, narrow] of [
    [299, true],
    [379, true],
    [380, false],
    [480, false],
  ]) {
    const shown = await openCard('activity', width);
    const submit = shown.getByRole('button', { name: '提交订单' });
    const dock = await shown.locator('[class*="confirmDockMain"]').boundingBox();
    const box = await submit.boundingBox();
    assert.equal(Math.round(box.width) === Math.round(dock.width), narrow, `submit at ${width}`);
    const amount = shown.locator('[data-product-row="1"] [class*="confirmProductAmount"]').first();
    assert.equal(await amount.isVisible(), true, `row amount at ${width}`);
    const modify = shown.getByRole('button', { name: '返回修改' });
    assert.equal(await modify.isVisible(), width > 299, `modify at ${width}`);
  }
});

// The dock's sub line and submit button as drawn: [width, height] each.
function dockBoxes() {
  const size = (part) => {
    const box = document.querySelector(`[class*="${part}"]`).getBoundingClientRect();
    return [Math.round(box.width), Math.round(box.height)];
  };
  return { sub: size('confirmDockSub'), submit: size('confirmSubmit') };
}

test('a submitting order keeps the dock as it was: the spinner takes no room from the sub line', async () => {
  for (const width of [340, 400, 480, 560]) {
    const shown = await openCard('activity', width);
    const idle = await settledLayout(shown, dockBoxes);
    await shown.getByRole('button', { name: '提交订单' }).click();
    // The spinner grows in over a motion, which ends by dropping its motion classes.
    const spinner = '[class*="confirmSubmit"] .ant-btn-loading-icon:not([class*="motion"])';
    await shown.locator(spinner).waitFor();
    assert.deepEqual(await settledLayout(shown, dockBoxes), idle, `at ${width}`);
  }
});

// Computed styles of the cards' module classes, by local name.
const moduleClass = (module, local) => `.${module}-module__${local}`;

test('the confirmation sizes its parts by the pane width, and only inside the pane', async () => {
  const confirm = (local) => moduleClass('OrderConfirmCard', local);
  // width, avatar, thumbnail, submit on a row of its own above modify, modify border visible
  const table = [
    [379, 28, 28, true, false],
    [380, 32, 28, false, true],
    [479, 32, 28, false, true],
    [480, 32, 32, false, true],
  ];
  for (const [width, avatar, thumb, submitFirst, modifyBorder] of table) {
    const shown = await openCard('activity', width);
    assert.deepEqual(await sizeOf(shown.locator(confirm('confirmInfoAvatar'))), [avatar, avatar], `avatar at ${width}`);
    assert.deepEqual(await sizeOf(shown.locator(confirm('confirmProductThumb')).first()), [thumb, thumb], `thumb at ${width}`);
    const submit = await shown.locator(confirm('confirmSubmit')).boundingBox();
    const modify = shown.locator(confirm('confirmModify'));
    assert.equal(submit.y + submit.height <= (await modify.boundingBox()).y, submitFirst, `submit first at ${width}`);
    if (submitFirst) assert.equal(Math.round(submit.height), 32);
    const { borderTopColor } = await styleOf(modify, 'borderTopColor');
    assert.equal(borderTopColor !== 'rgba(0, 0, 0, 0)', modifyBorder, `modify border at ${width}`);
  }
  // Outside the pane only the remark and the prepayment notice keep their looks.
  const outside = await session.page.evaluate(() => {
    const probe = (local, parent) => {
      const element = document.createElement('div');
      element.className = `OrderConfirmCard-module__${local}`;
      parent.append(element);
      const { paddingTop, paddingLeft, marginTop } = getComputedStyle(element);
      element.remove();
      return { paddingTop, paddingLeft, marginTop };
    };
    const pane = document.querySelector('[data-gallery-card]');
    return {
      scrollInside: probe('confirmScroll', pane),
      scrollOutside: probe('confirmScroll', document.body),
      remarkOutside: probe('confirmRemark', document.body),
      noticeOutside: probe('confirmPrepayNotice', document.body),
    };
  });
  assert.deepEqual(outside, {
    scrollInside: { paddingTop: '10px', paddingLeft: '12px', marginTop: '0px' },
    scrollOutside: { paddingTop: '0px', paddingLeft: '0px', marginTop: '0px' },
    remarkOutside: { paddingTop: '0px', paddingLeft: '0px', marginTop: '8px' },
    noticeOutside: { paddingTop: '6px', paddingLeft: '12px', marginTop: '8px' },
  });
});

test('a chosen repurchase candidate is marked, the others dim and stop reacting to the pointer', async () => {
  const shown = await openCard('candidate');
  const [first, second] = await shown.getByRole('radio').all();
  await first.click();
  await shown.locator(moduleClass('RepurchaseCandidateCard', 'candidateItemDim')).waitFor();
  await first.hover();
  assert.deepEqual(await styleOf(first, 'backgroundColor', 'borderLeftColor'), {
    backgroundColor: 'rgb(230, 244, 255)',
    borderLeftColor: 'rgb(24, 144, 255)',
  });
  const dot = await first
    .locator(moduleClass('RepurchaseCandidateCard', 'radioIndicatorSelected'))
    .evaluate((element) => {
      const { width, backgroundColor } = getComputedStyle(element, '::after');
      return { width, backgroundColor, border: getComputedStyle(element).borderTopColor };
    });
  assert.deepEqual(dot, { width: '6px', backgroundColor: 'rgb(24, 144, 255)', border: 'rgb(24, 144, 255)' });
  await second.hover();
  assert.deepEqual(await styleOf(second, 'opacity', 'cursor', 'backgroundColor'), {
    opacity: '0.45',
    cursor: 'not-allowed',
    backgroundColor: 'rgba(0, 0, 0, 0)',
  });
});

test('guards and links: a duplicate order decided in the chat, screenshots only over http(s)', async () => {
  let shown = await openCard('guard');
  assert.equal(await shown.getByRole('button', { name: '提交订单' }).isDisabled(), true);
  await shown.getByRole('button', { name: '修改原单' }).click();
  const [quick] = await events('quick');
  assert.match(
    quick.args[0],
    /^修改原单 DG202612130009（订单ID：880009）：请将备注「口红要 02 豆沙色」写入原单/,
  );

  // In a short pane the undecided guard, whose buttons are the only way on, stays in view above
  // the card's scrolling body.
  shown = await openCard('guard', 340, { height: 800, pane: 220 });
  const guardShown = await settledLayout(shown, () => {
    const view = document.querySelector('[data-gallery-pane]').getBoundingClientRect();
    return ['修改原单', '另开新单'].map((label) => {
      const box = [...document.querySelectorAll('button')]
        .find((button) => button.textContent === label)
        .getBoundingClientRect();
      return box.top >= view.top && box.bottom <= view.bottom;
    });
  });
  assert.deepEqual(guardShown, [true, true]);
  // Once it is decided the bar goes, and the body's view, which had no room beside it, shows the
  // first product row.
  await shown.getByRole('button', { name: '另开新单' }).click();
  await shown.evaluate(() => document.querySelector('[data-duplicate-guard]').remove());
  const productShown = await settledLayout(shown, () => {
    const view = document.querySelector('[class*="confirmScroll"]').getBoundingClientRect();
    const row = document.querySelector('[data-product-row]').getBoundingClientRect();
    return row.top >= view.top - 1 && row.bottom <= view.bottom + 1;
  });
  assert.equal(productShown, true);

  shown = await openCard('address');
  assert.equal(await shown.getByRole('button', { name: '补齐地址后可提交' }).isDisabled(), true);

  shown = await openCard('recharge');
  await shown.getByRole('button', { name: '截图 1' }).click();
  assert.deepEqual(
    (await events('openLink')).map((e) => e.args[0]),
    ['https://img.example.invalid/transfer-1.png'],
  );
  assert.equal(await shown.getByRole('button', { name: '截图 2' }).count(), 0);
});

test('the final step’s strip takes its own height and leaves the rest of the pane to the order', async () => {
  for (const width of [340, 380, 480]) {
    const shown = await openCard('final', width, { height: 800, pane: 362 });
    const confirm = (local) => moduleClass('OrderConfirmCard', local);
    const fit = await shown.locator('[data-gallery-pane]').evaluate((pane, classes) => {
      const strip = pane.querySelector(classes.strip);
      const stripBox = strip.parentElement.getBoundingClientRect();
      const { paddingTop, paddingBottom, marginBottom } = getComputedStyle(strip.parentElement);
      const stripContent =
        strip.getBoundingClientRect().height +
        parseFloat(getComputedStyle(strip).marginBottom) +
        parseFloat(paddingTop) +
        parseFloat(paddingBottom) +
        parseFloat(marginBottom);
      const body = [...pane.querySelectorAll(classes.scroll)].at(-1).getBoundingClientRect();
      const dock = pane.querySelector(classes.dock).getBoundingClientRect();
      const paneBox = pane.getBoundingClientRect();
      return {
        stripSlack: Math.round(stripBox.height - stripContent),
        bodyTakesRest: Math.round(paneBox.height - stripBox.height - dock.height - body.height),
        bodyHeight: Math.round(body.height),
      };
    }, { strip: confirm('confirmSubstepStrip'), scroll: confirm('confirmScroll'), dock: confirm('confirmDock') });
    assert.equal(fit.stripSlack, 0, `strip at ${width}: ${JSON.stringify(fit)}`);
    assert.equal(fit.bodyTakesRest, 0, `body at ${width}: ${JSON.stringify(fit)}`);
    assert.ok(fit.bodyHeight > 150, `body at ${width}: ${JSON.stringify(fit)}`);
    await shown.screenshot({ path: join(shots, `card-final-pane-${width}.png`) });
  }
});

test('a confirmation step takes one answer at a time', async () => {
  const shown = await openCard('steps');
  await shown.getByRole('button', { name: '是，客户付' }).click();
  assert.equal(await shown.getByRole('button', { name: '否，公司付' }).isDisabled(), true);
  const [step] = await events('substep');
  assert.deepEqual(step.args[0], {
    substepId: 's2',
    selectedOption: { label: '是，客户付', value: true },
    substepKind: 'sf_flag',
  });
});
test('the follow-up list opens from the header with the backend rows', async () => {
  const browserPage = session.page;
  await routeBackend(browserPage, backend.origin);
  for (const width of widths) {
    await browserPage.setViewportSize({ width, height: 820 });
    await browserPage.goto(demoAddress(pageServer.origin));
    if (width === widths[0]) {
      await logIn(browserPage);
    }
    // The recognised customer first: binding a customer closes any open pane.
    await browserPage.getByText(demoCustomer.wxId, { exact: true }).first().waitFor();
    await browserPage.getByRole('button', { name: '跟进清单' }).click();
    await browserPage.getByText(/本客服号 · 跨客户 · \d+ 项未处理/).waitFor();
    await browserPage.locator('[data-todo-row]').first().waitFor();
    // Pictured once the pane has slid in.
    await browserPage.locator('section[aria-label="跟进清单"][class*="l1PaneReady"]').waitFor();
    await browserPage.waitForFunction(() =>
      document.getAnimations().every((animation) => animation.playState !== 'running'),
    );
    await browserPage.screenshot({ path: join(shots, `follow-ups-${width}.png`) });
    // Each row spans the list's width inside its padding; its pill and urgency bar keep their size.
    const todo = (local) => moduleClass('TodoListPane', local);
    const fit = await browserPage.locator(todo('listBody')).evaluate((list, classes) => {
      const inner = list.getBoundingClientRect();
      const row = list.querySelector(classes.row).getBoundingClientRect();
      const pill = list.querySelector(classes.pill).getBoundingClientRect();
      const bar = list.querySelector(classes.bar).getBoundingClientRect();
      return {
        rowInset: [Math.round(row.left - inner.left), Math.round(inner.right - row.right)],
        pillHeight: Math.round(pill.height),
        bar: [Math.round(bar.width), Math.round(row.height - bar.height)],
      };
    }, { row: todo('row'), pill: todo('pill'), bar: todo('bar') });
    assert.deepEqual(fit, { rowInset: [12, 12], pillHeight: 16, bar: [3, 20] }, `rows at ${width}`);
  }
  const rows = browserPage.locator('[data-todo-row]');
  assert.match(await rows.first().getAttribute('aria-label'), /^待处理驳回 /);
  await browserPage.getByRole('button', { name: '超时未付提醒 王建国（杭州）' }).click();
  // The item's customer is on screen now, in the purchase assistant.
  await browserPage.getByRole('tab', { name: '代购助手', selected: true }).waitFor();
  await browserPage.screenshot({ path: join(shots, 'follow-up-located.png') });
  assert.equal(await rows.count(), 0);
  await browserPage.locator('header').getByText('王建国（杭州）').waitFor();

  // Another customer pinned through the search: nothing of 王建国's locate shows under her,
  // neither the notice nor his order's card, and the request is not taken again later.
  const located = browserPage.getByText(/已定位客户「王建国/);
  const hisCard = browserPage.locator('[data-order-no]', { hasText: '王建国' });
  await browserPage.getByRole('button', { name: '搜索客户' }).first().click();
  await browserPage.getByPlaceholder('姓名 / 手机号 / 微信号 / 微信ID').fill('林晓雨');
  await browserPage.getByText('林晓雨-老客户').first().click();
  await browserPage.locator('header').getByText('林晓雨-老客户').waitFor();
  await browserPage.getByRole('tab', { name: '代购助手' }).click();
  await browserPage.getByRole('button', { name: '开始代购' }).first().waitFor();
  // Past the chat's 400 ms before it rebuilds a located card.
  await browserPage.waitForTimeout(1000);
  assert.equal(await located.count(), 0, 'his locate notice under her');
  assert.equal(await hisCard.count(), 0, 'his order card under her');
});

// Logs in where needed, shows the recognised customer's purchase assistant, then the follow-up
// list over it.
async function openFollowUpsBesidePurchase(browserPage) {
  await browserPage.goto(demoAddress(pageServer.origin));
  const login = browserPage.getByPlaceholder('工作台账号');
  const recognised = browserPage.getByText(demoCustomer.wxId, { exact: true }).first();
  await login.or(recognised).first().waitFor();
  if (await login.isVisible()) await logIn(browserPage);
  await recognised.waitFor();
  await browserPage.getByRole('tab', { name: '代购助手' }).click();
  await browserPage.getByRole('button', { name: '开始代购' }).first().waitFor();
  await browserPage.getByRole('button', { name: '跟进清单' }).click();
  await browserPage.locator('[data-todo-row]').first().waitFor();
}

// The item of a customer other than the one on screen (whose ERP data is loaded at the click):
// that customer's chat shows the notice for its whole time and then the order, at either width.
test('locating another customer’s follow-up shows the notice for its time, then the order', async () => {
  const browserPage = session.page;
  await routeBackend(browserPage, backend.origin);
  for (const [width, height, name, orderNo] of [
    [340, 560, '王建国（杭州）', 'DG202612130009'],
    [480, 680, '林小宇', 'DG202612130021'],
  ]) {
    await browserPage.setViewportSize({ width, height });
    // The customer on screen has her ERP data at the click, as in daily use.
    await openFollowUpsBesidePurchase(browserPage);
    const item = browserPage.locator('[data-todo-row]', { hasText: name }).first();
    await item.click();
    const clicked = Date.now();
    const notice = browserPage.getByText(
      `已定位客户「${name}」· 微信会话未切换，请手动切到对应会话`,
    );
    await notice.waitFor();
    await browserPage.locator('header').getByText(name).first().waitFor();
    const outcome = browserPage
      .getByText(`按订单号为你恢复了这张卡（${orderNo}）`)
      .or(browserPage.getByText('未找到该订单的卡，可能已超出本机记录范围'));
    await outcome.first().waitFor();
    await browserPage.waitForTimeout(Math.max(0, 5000 - (Date.now() - clicked)));
    assert.equal(await notice.count(), 1, `notice of ${name} at ${width}`);
    await browserPage.screenshot({ path: join(shots, `follow-up-locate-${width}.png`) });
  }
});

test('locating the follow-up of a customer without an ERP record brings no notice after a later sync', async () => {
  const browserPage = session.page;
  await routeBackend(browserPage, backend.origin);
  await browserPage.setViewportSize({ width: 340, height: 560 });
  await openFollowUpsBesidePurchase(browserPage);
  await browserPage.locator('[data-todo-row]', { hasText: '思思' }).first().click();
  // Without an ERP record there is no purchase chat to carry the notice or the order.
  await browserPage.getByText('客户尚未同步到 ERP').waitFor();
  await browserPage.getByRole('button', { name: '同步用户信息' }).click();
  await browserPage.getByRole('button', { name: '开始代购' }).first().waitFor();
  await browserPage.waitForTimeout(1500);
  const late = browserPage
    .getByText('已定位客户「思思」· 微信会话未切换，请手动切到对应会话')
    .or(browserPage.getByText('未找到该订单的卡，可能已超出本机记录范围'));
  assert.equal(await late.count(), 0);
});
