// The customer assistant of the built page in Chromium, outside the shell: the in-page mock host
// plays the shell and the development backend answers on loopback. The operator reads the brief
// of the recognised demo customer, opens its change alert, confirms a proposed note and asks a
// question whose answer streams in. A screenshot at 400 px goes to PAGE_SHOTS.
// Usage: node --test e2e/assistant.e2e.mjs (PAGE_DIST: the built page folder).
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { routeBackend } from './support/backendRoute.mjs';
import { demoAddress, demoBackend, demoCustomer, logIn } from './support/demoWorld.mjs';
import { brokenCounts, brokenDates, overlappingControls, sidewaysOverflow, touchingButtons } from './support/layoutProbe.mjs';
import { pageUnderTest } from './support/pageUnderTest.mjs';

const dist = process.env.PAGE_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const shots = process.env.PAGE_SHOTS ?? join(dist, '..', 'screenshots');

const backend = demoBackend({ streamPauseMs: 0 });

const session = pageUnderTest(dist, async (page) => {
  await page.addInitScript(() => localStorage.clear());
  await page.setViewportSize({ width: 400, height: 820 });
  await routeBackend(page, backend.origin);
});

// Logs in with the demo customer recognised and waits for the assistant's brief.
async function openAssistant() {
  const { page } = session;
  await page.goto(demoAddress(session.origin));
  await logIn(page);
  await page.getByText('同期商品与服务消费与退款三值明细').waitFor();
  return page;
}

// The demo customer's notes as the backend keeps them.
function backendNote(id) {
  for (const context of backend.server.world.assistant.contexts.values()) {
    const { confirmed, candidates, archived } = context.brief.notes;
    const note = [...confirmed, ...candidates, ...archived].find((entry) => entry.id === id);
    if (note) return note;
  }
  return undefined;
}

test('the brief shows the tier, the change alert and the sources; opening the alert reads it', async () => {
  const page = await openAssistant();
  await page.getByText('业务档位 A1', { exact: true }).waitFor();
  const conclusion = '同期结论：同期商品与服务消费下降：同比下降约 23%（¥16,300 → ¥12,480.50）';
  await page.getByText(conclusion).waitFor();
  // Outside the shell the workstation's chat cannot be read: unavailable, never zero.
  await page.getByText('Windows近期采集：不可用', { exact: true }).waitFor();
  const alert = page.locator('[data-alert-key="period-decline-2026"]');
  assert.equal(await alert.getAttribute('data-alert-read'), '0');

  await alert.getByRole('button', { name: '查看分析与依据' }).click();
  const pane = page.getByRole('region', { name: '变化分析与依据' });
  await pane.getByText('事实、推断与待核实依据').waitFor();
  await pane.getByText('原文摘录：“最近先不囤了，用完再说”').waitFor();
  await page.getByRole('button', { name: '返回' }).click();
  await page.locator('[data-alert-read="1"]').waitFor();

  // The other tools carry the alert in the discover bar.
  await page.keyboard.press('Control+2');
  await page.getByText(`${demoCustomer.name}：同期商品与服务消费下降`).waitFor();
  await page.getByText('已知晓', { exact: true }).waitFor();
});

test('a proposed note is confirmed in the memory pane and at the backend', async () => {
  const page = await openAssistant();
  await page.getByRole('button', { name: '客户沉淀 (1+1)' }).click();
  const pane = page.getByRole('region', { name: '客户沉淀' });
  const candidate = pane.locator('[data-note-id="note-2001"]');
  assert.equal(await candidate.getAttribute('data-note-state'), 'candidate');
  await candidate.getByRole('button', { name: '确认写入' }).click();
  await pane.getByText('已确认生效（2 条）').waitFor();
  await pane.getByText('当前暂无待确认候选要点').waitFor();
  await pane.locator('[data-note-id="note-2001"][data-note-state="confirmed"]').waitFor();
  assert.equal(backendNote('note-2001')?.state, 'confirmed');
});

test('a question is answered as a stream of facts, inferences and a proposed note', async () => {
  const page = await openAssistant();
  const memory = page.getByRole('button', { name: /^客户沉淀/ });
  const candidates = async () => Number(/\+(\d+)\)$/.exec(await memory.innerText())?.[1] ?? 0);
  const before = await candidates();
  const input = page.getByPlaceholder('针对当前客户提问（支持连续追问，只读查证）…');
  await input.fill('最近买了什么');
  await input.press('Enter');
  await page.getByText('问：最近买了什么', { exact: true }).waitFor();
  const fact = '最近一单是 12 月 10 日的水彩颜料 24 色套装，实付 ¥129.00（问：最近买了什么）';
  await page.getByText(fact).waitFor();
  await page.getByText('水彩颜料 24 色套装约每月复购一次').waitFor();
  await page.getByText('待确认沉淀（确认前不写入档案）：').waitFor();
  // The answer ended: the input sends again, and the memory button counts the new candidate.
  await page.getByRole('button', { name: '发送', exact: true }).waitFor();
  assert.equal(await candidates(), before + 1);
  assert.equal(await page.locator('[data-turn-stopped="1"]').count(), 0);
});

test("an answer's proposed note is confirmed from its turn and kept by the backend", async () => {
  const page = await openAssistant();
  const input = page.getByPlaceholder('针对当前客户提问（支持连续追问，只读查证）…');
  await input.fill('有什么偏好');
  await input.press('Enter');
  const proposal = page.locator('[data-turn-stopped]').filter({ hasText: '待确认沉淀' });
  const confirmPath = /\/notes\/[^/]+\/confirm$/;
  const answered = page.waitForResponse((response) => confirmPath.test(response.url()));
  await proposal.getByRole('button', { name: '确认写入' }).click();
  const confirm = await answered;
  assert.equal(confirm.status(), 200);
  const { note } = await confirm.json();
  assert.equal(backendNote(note.id)?.state, 'confirmed');
  assert.equal(await page.getByText('找不到该要点，或它不属于当前客户与工作号').count(), 0);
  const text = '近期更关注护手霜类复购，适合在周末提醒';
  await page.getByRole('button', { name: /^客户沉淀/ }).click();
  const pane = page.getByRole('region', { name: '客户沉淀' });
  await pane.locator('[data-note-state="confirmed"]').filter({ hasText: text }).waitFor();
});

test("the progress pane lists only the open customer's follow-ups", async () => {
  const page = await openAssistant();
  await page.getByRole('button', { name: '进展与待办', exact: true }).click();
  const pane = page.getByRole('region', { name: '进展与待办' });
  await pane.getByText('跟进清单（1 项）').waitFor();
  await pane.getByText('DG202612130017', { exact: true }).waitFor();
  // Another customer's follow-up of the same work account stays out.
  assert.equal(await pane.getByText('DG202612130009').count(), 0);
  await pane.getByText('当前无进行中的代购草稿').waitFor();
});

// The coverage strip: the card that holds the data-source chips.
const coverageCard = 'div:has(> div > [data-coverage-status])';
// The ask bar and the bar of the purchase button, which nothing else may cover.
const bars = '[class*="assistantAskBar"], [class*="fabBar"]';

for (const width of [340, 400, 480, 560]) {
  test(`at ${width} px nothing covers a control, runs past its box or touches its neighbour`, async () => {
    const { page } = session;
    await page.setViewportSize({ width, height: 820 });
    await openAssistant();
    await page.locator('[data-coverage-status]').first().waitFor();
    assert.deepEqual(await overlappingControls(page, bars), []);
    assert.deepEqual(await sidewaysOverflow(page, coverageCard), []);
    assert.deepEqual(await touchingButtons(page), []);
    assert.deepEqual(await brokenDates(page, '[class*="index-module__body"]'), []);
    assert.deepEqual(await brokenCounts(page, `[class*="index-module__body"], ${bars}`), []);
    await page.getByRole('button', { name: '分析下单情况' }).scrollIntoViewIfNeeded();
    assert.deepEqual(await touchingButtons(page), []);

    await page.getByRole('button', { name: /^客户沉淀/ }).click();
    await page.getByRole('region', { name: '客户沉淀' }).getByText('人工补充要点').waitFor();
    assert.deepEqual(await touchingButtons(page), []);
    assert.deepEqual(await sidewaysOverflow(page, coverageCard), []);
  });
}

// Whether the element lies wholly within the visible part of the body that scrolls it.
function inView(element) {
  let scroller = element.parentElement;
  while (scroller && !['auto', 'scroll'].includes(getComputedStyle(scroller).overflowY)) {
    scroller = scroller.parentElement;
  }
  const view = scroller.getBoundingClientRect();
  const rect = element.getBoundingClientRect();
  return rect.top >= view.top - 1 && rect.bottom <= view.bottom + 1;
}

for (const width of [340, 400, 480]) {
  test(`at ${width} px a sent question comes into view and the chip row stays put`, async () => {
    const { page } = session;
    await page.setViewportSize({ width, height: 820 });
    await openAssistant();
    // No candidates left: the memory button reads "(n)" and grows to "(n+1)" with the answer.
    for (const context of backend.server.world.assistant.contexts.values()) {
      context.brief.notes.candidates = [];
    }
    await openAssistant();
    const memory = page.getByRole('button', { name: /^客户沉淀/ });
    // The count arrives after the chip itself; the row is measured only once it shows.
    await page.getByRole('button', { name: /^客户沉淀 \(\d+\)$/ }).waitFor();
    assert.match(await memory.innerText(), /^客户沉淀 \(\d+\)$/);
    // Where the line under the chip row sits in its card.
    const card = page.locator('[class*="assistantIdentityCard"]');
    const meta = card.getByText(/^当前工作号：/);
    const offset = async () => (await meta.boundingBox()).y - (await card.boundingBox()).y;
    const before = await offset();

    const input = page.getByPlaceholder('针对当前客户提问（支持连续追问，只读查证）…');
    await input.fill('最近买了什么');
    await page.getByRole('button', { name: '发送', exact: true }).click();
    await page.getByText('待确认沉淀（确认前不写入档案）：').waitFor();
    assert.match(await memory.innerText(), /^客户沉淀 \(\d+\+1\)$/);
    const question = page.getByText('问：最近买了什么', { exact: true }).last();
    assert.equal(await question.evaluate(inView), true);
    assert.equal(Math.round(await offset()), Math.round(before));
  });
}

test('at 340 px a scope line too long for two lines keeps its link whole beside it', async () => {
  const { page } = session;
  await page.setViewportSize({ width: 340, height: 820 });
  await openAssistant();
  // The workstation's chat as the backend sees it makes the scope line run to three lines.
  for (const context of backend.server.world.assistant.contexts.values()) {
    context.brief.coverage.chat.windows_local = {
      status: 'ok',
      analyzable_count: 12,
      non_text: { by_type: { image: 3 }, system_notice_count: 2 },
    };
  }
  await openAssistant();
  const link = page.getByRole('button', { name: '查看分析范围' });
  await page.getByText(/；Windows/).waitFor();
  const clipped = await link.evaluate((element) => {
    const whole = element.getBoundingClientRect();
    for (let box = element.parentElement; box; box = box.parentElement) {
      if (getComputedStyle(box).overflow === 'visible') continue;
      const edge = box.getBoundingClientRect();
      if (whole.top < edge.top || whole.bottom > edge.bottom || whole.right > edge.right) {
        return true;
      }
    }
    return false;
  });
  assert.equal(clipped, false);
  await link.click();
  await page.getByRole('region', { name: '资料与资产' }).waitFor();
});

test('screenshot of the assistant at 400 px', async () => {
  const page = await openAssistant();
  await page.getByText('业务档位 A1', { exact: true }).waitFor();
  await mkdir(shots, { recursive: true });
  await page.screenshot({ path: join(shots, 'assistant-400.png'), fullPage: true });
  assert.equal(await page.evaluate(() => document.documentElement.clientWidth), 400);
});

test('a note added by hand is then marked expired at the backend', async () => {
  const page = await openAssistant();
  await page.getByRole('button', { name: /^客户沉淀/ }).click();
  const pane = page.getByRole('region', { name: '客户沉淀' });
  const text = '下周三回访，确认护手霜收货';
  await pane.getByPlaceholder('补充经你核实的客户跟进要点…').fill(text);
  const added = page.waitForResponse((response) => /\/notes$/.test(new URL(response.url()).pathname));
  await pane.getByRole('button', { name: '添加' }).click();
  const { note } = await (await added).json();
  const expirePath = /\/notes\/[^/]+\/invalidate$/;
  const expired = page.waitForResponse((response) => expirePath.test(response.url()));
  const shown = pane.locator('[data-note-state="confirmed"]').filter({ hasText: text });
  await shown.getByRole('button', { name: '标过期' }).click();
  assert.equal((await expired).status(), 200);
  assert.equal(backendNote(note.id)?.state, 'invalidated');
  await pane.locator('[data-note-state="invalidated"]').filter({ hasText: text }).waitFor();
  assert.equal(await page.getByText('找不到该要点，或它不属于当前客户与工作号').count(), 0);
});
