// The built page in Chromium, outside the shell: the in-page mock host plays the shell (address
// switches) and the development backend answers the page's "/api/" calls on loopback. The
// operator logs in, meets a recognised customer, and works with the cards, orders, search,
// menus, collapse and the upgrade bar. Screenshots of the working screen go to PAGE_SHOTS.
// Usage: node --test e2e/workbench.e2e.mjs (PAGE_DIST: the built page folder).
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { routeBackend } from './support/backendRoute.mjs';
import { demoAccount, demoAddress, demoBackend, demoCustomer, logIn } from './support/demoWorld.mjs';
import { brokenCounts, frameShift } from './support/layoutProbe.mjs';
import { pageUnderTest } from './support/pageUnderTest.mjs';
import { settledLayout } from './support/settledStyle.mjs';

const dist = process.env.PAGE_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const shots = process.env.PAGE_SHOTS ?? join(dist, '..', 'screenshots');
const moneyPath = '/api/forward/erp/userCenterOrder/money/data';
const sellerAccountsPath = '/api/manager/workbench/getSellerWxNumbers';
const followListPath = '/api/forward/erp/serviceWorkbench/followup/v1/list';

const backend = demoBackend();
// Backend paths that answer 500 until the test lets them through.
const failing = new Set();

const session = pageUnderTest(dist, async (page) => {
  failing.clear();
  // The browser profile outlives a test; each one starts logged out.
  await page.addInitScript(() => localStorage.clear());
  await page.setViewportSize({ width: 400, height: 820 });
  await routeBackend(page, backend.origin, ({ path }) =>
    failing.has(path) ? { status: 500, json: { code: 500, message: 'down' } } : undefined,
  );
});

const address = (switches) => demoAddress(session.origin, switches);

// Opens the page, logs in and waits for the customer assistant of the recognised customer.
async function openWorking(switches) {
  const { page } = session;
  await page.goto(address(switches));
  await logIn(page);
  await page.getByText(demoCustomer.wxId, { exact: true }).first().waitFor();
  await page.getByText('客户专属只读 AI 咨询').waitFor();
  return page;
}

// The profile cards sit in the assistant's data and assets pane.
async function openProfile(page) {
  await page.getByRole('button', { name: '资料与资产', exact: true }).click();
  await page.getByRole('region', { name: '资料与资产' }).waitFor();
}

test('the login screen comes first and logs the operator in', async () => {
  const { page } = session;
  await page.goto(address());
  await page.getByText('登录 Dorl 工作台').waitFor();
  await page.getByPlaceholder('工作台账号').fill(demoAccount.username);
  await page.getByPlaceholder('密码').fill('wrong');
  await page.getByRole('button', { name: '登录', exact: true }).last().click();
  await page.getByText('账号或密码错误').waitFor();
  await page.getByPlaceholder('密码').fill(demoAccount.password);
  await page.getByPlaceholder('密码').press('Enter');
  await page.getByRole('tab', { name: '客户助手' }).waitFor();
});

test("a recognised customer's data pane shows the profile cards", async () => {
  const page = await openWorking();
  await openProfile(page);
  await page.getByText('￥8642.50').waitFor();
  for (const text of ['13812345678', '￥720.21', '86.5', '￥268.50', '3260', '默认地址', '2 位', '3 个']) {
    await page.getByText(text, { exact: true }).first().waitFor();
  }
  await page.getByText('上海市浦东新区张江路 665 弄 3 号楼 801').waitFor();
});

test("the assets pane's buttons take the assistant's button look, apart from their heading", async () => {
  const page = await openWorking();
  await openProfile(page);
  const look = (locator) =>
    locator.evaluate((button) => {
      const style = getComputedStyle(button);
      const box = button.getBoundingClientRect();
      return [Math.round(box.height), style.borderRadius, style.color, style.fontSize];
    });
  const assistantButton = [24, '8px', 'rgb(10, 80, 153)', '11px'];
  assert.deepEqual(await look(page.getByRole('button', { name: '继续问这位客户' })), assistantButton);
  await page.getByText('全部地址').first().click();
  const back = page.getByRole('button', { name: '返回资料与资产' });
  assert.deepEqual(await look(back), assistantButton);
  const heading = await page.getByText('全部地址', { exact: true }).first().boundingBox();
  const button = await back.boundingBox();
  const apart = button.y >= heading.y + heading.height || button.x - (heading.x + heading.width) >= 8;
  assert.ok(apart, 'the heading runs into the back button');
});

test('a card that failed says so and its retry loads it', async () => {
  failing.add(moneyPath);
  const { page } = session;
  await page.goto(address());
  await logIn(page);
  await openProfile(page);
  await page.getByText('部分信息加载失败').waitFor();
  assert.ok((await page.getByText('加载失败', { exact: true }).count()) >= 2);
  failing.delete(moneyPath);
  await page.getByRole('button', { name: '重试', exact: true }).click();
  await page.getByText('￥8642.50').waitFor();
  assert.equal(await page.getByText('部分信息加载失败').count(), 0);
});

test('a failed look-up of the service account is tried again and the held chat followed', async () => {
  failing.add(sellerAccountsPath);
  const { page } = session;
  await page.goto(address());
  await logIn(page);
  await page.getByText('未绑定客服号 · 等待识别').first().waitFor();
  failing.delete(sellerAccountsPath);
  await page.getByText(demoCustomer.wxId, { exact: true }).first().waitFor({ timeout: 10000 });
  await page.getByText('客户专属只读 AI 咨询').waitFor();
});

test('the orders tool lists the orders and opens a detail', async () => {
  const page = await openWorking();
  await page.keyboard.press('Control+2');
  const firstOrder = page.locator('[data-menu="order"]').first();
  await firstOrder.waitFor();
  await page.getByText('查看全部订单').waitFor();
  await firstOrder.click();
  await page.getByRole('region', { name: '订单详情' }).waitFor();
  await page.getByRole('button', { name: '返回' }).click();
  await page.getByRole('region', { name: '订单详情' }).waitFor({ state: 'detached' });
});

test('search finds a customer and choosing it pins it where the body stood', async () => {
  const page = await openWorking();
  await page.setViewportSize({ width: 400, height: 520 });
  const body = page.locator('.index-module__body');
  await body.evaluate((element) => (element.scrollTop = 120));
  await page.getByRole('button', { name: '搜索客户' }).first().click();
  await page.getByPlaceholder('姓名 / 手机号 / 微信号 / 微信ID').fill('王建国');
  await page.getByText('王建国（杭州）').click();
  await page.getByText('已固定').first().waitFor();
  await page.getByText('王建国（杭州）').first().waitFor();
  await page.waitForFunction(
    () => Math.abs(document.querySelector('.index-module__body').scrollTop - 120) <= 2,
  );
  // Reopened, the field offers the kept keyword for replacing.
  await page.getByRole('button', { name: '搜索客户' }).first().click();
  const field = page.getByPlaceholder('姓名 / 手机号 / 微信号 / 微信ID');
  await page.waitForFunction(
    () => document.activeElement?.getAttribute('aria-label') === '搜索客户',
  );
  await page.keyboard.type('林');
  assert.equal(await field.inputValue(), '林');
});

// What the header shows of a pinned customer, measured in the page: the chip's box, the note's
// line boxes and whether each stands inside the header's second line and the view.
function pinnedHeader() {
  const inside = (box, edge) =>
    box.width > 0 && box.left >= edge.left - 0.5 && box.right <= edge.right + 0.5 &&
    box.top >= edge.top - 0.5 && box.bottom <= edge.bottom + 0.5;
  const view = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  const chip = [...document.querySelectorAll('header *')].find((element) => element.textContent === '已固定');
  const note = '与当前会话不一致，切换会话后恢复跟随';
  const line = document.querySelector('[class*="index-module__headerSub"]');
  const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
  let lines = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const at = node.data.indexOf(note);
    if (at < 0) continue;
    const range = document.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + note.length);
    lines = [...range.getClientRects()].filter((box) => box.width > 0);
  }
  const lineBox = line.getBoundingClientRect();
  return {
    chip: chip !== undefined && inside(chip.getBoundingClientRect(), view) && chip.checkVisibility(),
    note: lines.length > 0 && lines.every((box) => inside(box, lineBox) && inside(box, view)),
  };
}

// The box of the tooltip now shown, once its entrance (a zoom) has run.
async function tooltipBox(page) {
  const tip = page.locator('.ant-tooltip:not(.ant-tooltip-hidden):not([class*="-appear"]):not([class*="-enter"])');
  await tip.waitFor();
  return tip.evaluate((element) => element.getBoundingClientRect().toJSON());
}

test('a customer pinned away from the open chat: the chip and the note at every width, tooltips inside the sidebar', async () => {
  const page = await openWorking();
  await page.getByRole('button', { name: '搜索客户' }).first().click();
  await page.getByPlaceholder('姓名 / 手机号 / 微信号 / 微信ID').fill('王建国');
  await page.getByText('王建国（杭州）').click();
  await page.getByText('王建国（杭州）').first().waitFor();
  await mkdir(shots, { recursive: true });
  const seen = {};
  for (const width of [340, 400, 480]) {
    await page.setViewportSize({ width, height: 720 });
    await page.mouse.move(width / 2, 400);
    seen[width] = await settledLayout(page, pinnedHeader);
    await page.screenshot({ path: join(shots, `pinned-header-${width}.png`), clip: { x: 0, y: 0, width, height: 120 } });
    // The dot at the left edge and the collapse button at the right one.
    for (const [name, hovered] of [
      ['dotTip', page.locator('[class*="index-module__headerDot"]')],
      ['collapseTip', page.getByRole('button', { name: '收起侧边栏' })],
    ]) {
      await hovered.hover();
      const tip = await tooltipBox(page);
      seen[width][name] = tip.left >= 0 && tip.right <= width;
      await page.mouse.move(width / 2, 400);
      await page.locator('.ant-tooltip:not(.ant-tooltip-hidden)').waitFor({ state: 'hidden' });
    }
  }
  const whole = { chip: true, note: true, dotTip: true, collapseTip: true };
  assert.deepEqual(seen, { 340: whole, 400: whole, 480: whole });
});

test('the context menu of the phone row copies the number', async () => {
  const page = await openWorking();
  const permissions = ['clipboard-read', 'clipboard-write'];
  await page.context().grantPermissions(permissions, { origin: session.origin });
  await openProfile(page);
  await page.locator('[data-menu="phone"]').first().click({ button: 'right' });
  await page.getByRole('menuitem', { name: '复制手机号' }).click();
  await page.getByRole('status').getByText('手机号已复制').waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '13812345678');
});

test('collapsing leaves one expand button, which brings the sidebar back', async () => {
  const page = await openWorking();
  await page.getByRole('button', { name: '收起侧边栏' }).click();
  await page.getByRole('button', { name: '展开侧边栏' }).click();
  await page.getByRole('tab', { name: '客户助手' }).waitFor();
});

// Collapsed, the sidebar is a 40 px square that no tooltip of the page fits in: one pushed into
// it would cover the arrow. The square's tooltip is its own, drawn outside the page.
test('the collapsed square, hovered, keeps its arrow clear and its tooltip', async () => {
  const page = await openWorking();
  await page.getByRole('button', { name: '收起侧边栏' }).click();
  await page.setViewportSize({ width: 40, height: 40 });
  const expand = page.getByRole('button', { name: '展开侧边栏' });
  await expand.hover();
  // Long enough for the page's tooltips to show and finish their entrance.
  await page.waitForTimeout(800);
  const seen = await expand.evaluate((button) => {
    const covered = [];
    for (const [x, y] of [[20, 20], [20, 30], [10, 34], [30, 34]]) {
      const top = document.elementFromPoint(x, y);
      if (!button.contains(top)) covered.push(`${x},${y}: ${top?.textContent}`);
    }
    const root = document.scrollingElement;
    return {
      covered,
      scrolls: root.scrollHeight > root.clientHeight || root.scrollWidth > root.clientWidth,
      tip: button.title,
    };
  });
  assert.deepEqual(seen, { covered: [], scrolls: false, tip: '展开侧边栏' });
  await expand.click();
  await page.getByRole('tab', { name: '客户助手' }).waitFor();
});

test('locating a follow-up whose order card is already on screen leaves the header in place', async () => {
  const page = await openWorking();
  await page.setViewportSize({ width: 480, height: 560 });
  await page.getByRole('button', { name: '搜索客户' }).first().click();
  await page.getByPlaceholder('姓名 / 手机号 / 微信号 / 微信ID').fill('王建国');
  await page.getByText('王建国（杭州）').click();
  await page.getByRole('tab', { name: '代购助手' }).click();
  const locate = async () => {
    await page.getByRole('button', { name: '跟进清单' }).click();
    await page.getByRole('button', { name: '超时未付提醒 王建国（杭州）' }).click();
  };
  // The first locate brings his order card into the chat, the second finds it on screen and
  // centres it (a card is outlined once scrolled to).
  await locate();
  const card = page.locator('[data-order-no]', { hasText: '王建国' });
  await card.waitFor();
  assert.deepEqual(await frameShift(page), { headerTop: 0, scrolled: [] }, 'card shown');
  await locate();
  await page.locator('[data-order-no][style*="outline"]', { hasText: '王建国' }).waitFor();
  assert.deepEqual(await frameShift(page), { headerTop: 0, scrolled: [] }, 'card on screen');
});

test("a follow-up row's separators stand between two parts on one line; counts keep their units; no part loses a character", async () => {
  // The overdue payment's note is long enough to wrap inside its own part at every width, and
  // ends in a link wider than the narrow column, with nowhere to break.
  await session.page.route(`**${followListPath}*`, async (route) => {
    const { pathname, search } = new URL(route.request().url());
    const answer = await (await route.fetch({ url: `${backend.origin}${pathname}${search}` })).json();
    for (const row of answer.data.list) {
      if (row.payment_overdue) {
        row.detail +=
          '，请尽快电话联系客户确认是否还需要这笔订单，或改约其他时间再付款' +
          '，付款链接 https://pay.example.com/order/DG202612130009?token=7f3a9c0e5b2d4e81';
      }
    }
    await route.fulfill({ json: answer });
  });
  const page = await openWorking();
  await page.getByRole('button', { name: '跟进清单' }).click();
  await page.locator('[data-todo-row]').first().waitFor();
  for (const width of [340, 400, 480, 560]) {
    await page.setViewportSize({ width, height: 820 });
    const separators = await page.locator('[data-todo-row] [data-separator]').count();
    assert.ok(separators > 0, 'no separators to check');
    // A separator drawn in the row's text column has the part before it on its own line (it
    // starts no line) and the part it leads into as well (it ends none). One left of the column
    // is not drawn.
    const stranded = await page.locator('[data-todo-row]').evaluateAll((rows) =>
      rows.flatMap((row) =>
        [...row.querySelectorAll('[data-separator]')].flatMap((dot) => {
          const column = dot.closest('[data-todo-row] > span:nth-child(2)').getBoundingClientRect();
          const box = dot.getBoundingClientRect();
          if (box.right <= column.left + 0.5) return [];
          // Text on the separator's line: its box shares most of the separator's height.
          const onLine = (rect) =>
            rect.width > 0 && Math.min(rect.bottom, box.bottom) - Math.max(rect.top, box.top) > box.height / 2;
          const before = document.createRange();
          before.setStartBefore(dot.parentElement.parentElement.firstChild);
          before.setEndBefore(dot);
          const after = document.createRange();
          after.setStartAfter(dot);
          after.setEndAfter(dot.parentElement.lastChild);
          const starts = ![...before.getClientRects()].some((rect) => onLine(rect) && rect.left >= column.left - 0.5);
          const ends = ![...after.getClientRects()].some(onLine);
          return starts || ends ? [`${row.textContent} (${starts ? 'starts' : 'ends'})`] : [];
        }),
      ),
    );
    assert.deepEqual(stranded, [], `at ${width} px`);
    // Every character of a second line is drawn in the text column: none in the clipped margin
    // that hides the separators opening a line, none past the column's end.
    const cut = await page.locator('[data-todo-row]').evaluateAll((rows) =>
      rows.flatMap((row) => {
        const column = row.querySelector(':scope > span:nth-child(2)').getBoundingClientRect();
        const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
        const lost = [];
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          if (node.parentElement.closest('[data-separator]')) continue;
          for (let at = 0; at < node.data.length; at += 1) {
            const range = document.createRange();
            range.setStart(node, at);
            range.setEnd(node, at + 1);
            const box = range.getBoundingClientRect();
            const outside = box.left < column.left - 0.5 || box.right > column.right + 0.5;
            if (box.width > 0 && outside) lost.push(node.data[at]);
          }
        }
        return lost.length > 0 ? [`${row.textContent}: ${lost.join('')}`] : [];
      }),
    );
    assert.deepEqual(cut, [], `at ${width} px`);
    assert.deepEqual(await brokenCounts(page, '[data-todo-row]'), [], `at ${width} px`);
    await page.screenshot({ path: join(shots, `followups-${width}.png`) });
  }
});

test('the upgrade bar offers the new version and the check says what it found', async () => {
  const page = await openWorking({ mock_upgrade: 'available' });
  await page.getByRole('button', { name: /升级到 v1\.5\.13/ }).waitFor();
  await page.getByRole('button', { name: '更多' }).click();
  await page.getByRole('button', { name: '检查更新' }).click();
  // The library's global message, not the sheet's own status line.
  await page.locator('.ant-message').getByText('发现新版本 v1.5.13', { exact: true }).waitFor();
});

// Whether a one-line text shows whole: no part of it runs past its box.
const readsWhole = (locator) =>
  locator.evaluate((element) => element.scrollWidth <= element.clientWidth);

test('the search field takes the header row; result lines end in an ellipsis', async () => {
  const page = await openWorking();
  await page.getByRole('button', { name: '搜索客户' }).first().click();
  const field = page.getByPlaceholder('姓名 / 手机号 / 微信号 / 微信ID');
  await field.fill('林');
  await page.locator('.index-module__searchResultSub').first().waitFor();
  for (const width of [340, 400, 480, 560]) {
    await page.setViewportSize({ width, height: 820 });
    const [fieldWidth, placeholderWidth] = await field.evaluate((input) => {
      const context = document.createElement('canvas').getContext('2d');
      context.font = getComputedStyle(input).font;
      return [input.clientWidth, context.measureText(input.placeholder).width];
    });
    if (width >= 480) assert.ok(fieldWidth >= placeholderWidth, `placeholder cut at ${width} px`);
    assert.ok(fieldWidth >= width / 2, `field ${fieldWidth} px wide at ${width} px`);
    for (const line of await page.locator('.index-module__searchResultSub').all()) {
      const cut = await line.evaluate((element) => ({
        overflows: element.scrollWidth > element.clientWidth,
        ellipsis: getComputedStyle(element).textOverflow === 'ellipsis',
        inside:
          element.getBoundingClientRect().right <=
          element.closest('.index-module__searchResult').getBoundingClientRect().right,
      }));
      assert.ok(cut.inside && (!cut.overflows || cut.ellipsis), `result line at ${width} px`);
    }
  }
});

test('the pinned status reads whole at 340 px; a short window shows no blank status line', async () => {
  const page = await openWorking();
  await page.getByRole('button', { name: '搜索客户' }).first().click();
  await page.getByPlaceholder('姓名 / 手机号 / 微信号 / 微信ID').fill('王建国');
  await page.getByText('王建国（杭州）').click();
  await page.setViewportSize({ width: 340, height: 820 });
  await page.getByText('与当前会话不一致，切换会话后恢复跟随', { exact: false }).waitFor();
  const statusLine = page.locator('.index-module__headerSub');
  assert.ok(await readsWhole(statusLine), 'the pinned note is cut');
  await page.setViewportSize({ width: 340, height: 470 });
  assert.equal(await statusLine.evaluate((element) => getComputedStyle(element).display), 'none');
});

test('the category chips hold their labels in the middle', async () => {
  const page = await openWorking();
  await page.keyboard.press('Control+2');
  await page.locator('[data-menu="order"]').first().waitFor();
  for (const chip of await page.locator('.index-module__chip').all()) {
    const offset = await chip.evaluate((element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      const text = range.getBoundingClientRect();
      const box = element.getBoundingClientRect();
      return text.height === 0 ? 0 : text.top + text.height / 2 - (box.top + box.height / 2);
    });
    assert.ok(Math.abs(offset) <= 1, `chip text ${offset} px off centre`);
  }
});

test('messages of the component library stay clear of the header', async () => {
  const page = await openWorking({ mock_upgrade: 'uptodate' });
  await page.getByRole('button', { name: '更多' }).click();
  await page.getByRole('button', { name: '检查更新' }).click();
  const notice = page.locator('.ant-message-notice').getByText('已是最新版本', { exact: true });
  await notice.waitFor();
  // The notice slides in: measure where it comes to rest, not a frame of its way there.
  await page.waitForFunction(() =>
    document.getAnimations().every((animation) => animation.playState !== 'running'),
  );
  let box = await notice.boundingBox();
  for (let previous = null; previous?.y !== box.y; ) {
    await page.waitForTimeout(100);
    [previous, box] = [box, await notice.boundingBox()];
  }
  const header = await page.locator('.index-module__topblk').boundingBox();
  const headerEnd = header.y + header.height;
  assert.ok(box.y >= headerEnd, `message at ${box.y}, header ends ${headerEnd}`);
});

test('screenshots of the working screen at 340, 400 and 480 px', async () => {
  const page = await openWorking();
  await mkdir(shots, { recursive: true });
  for (const width of [340, 400, 480]) {
    await page.setViewportSize({ width, height: 820 });
    const file = join(shots, `working-${width}.png`);
    await page.screenshot({ path: file });
    assert.equal(await page.evaluate(() => document.documentElement.clientWidth), width);
  }
});
