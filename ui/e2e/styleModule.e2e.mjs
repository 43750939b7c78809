// The frame's style module in a real engine: the pane-width and viewport-height rules, the
// sheet mask's delayed hiding and reduced motion. Elements carrying the module's classes are
// placed into the built page's root pane, inside a fixture element that every query is scoped to
// (the page's own views carry the same classes).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { installHostStandIn } from './support/hostStandIn.mjs';
import { pageUnderTest } from './support/pageUnderTest.mjs';

const dist = process.env.PAGE_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const fixture = `<div data-style-fixture>
  <div class="index-module__headerSub">
    <span class="index-module__headerSubText">text</span>
    <span class="index-module__headerPin">pin</span>
    <span class="index-module__headerSubTextPinned">pinned text</span>
    <span class="index-module__headerSubPinned">pinned</span>
  </div>
  <div class="index-module__stat3" style="width: 300px">
    <div class="index-module__stat">a</div><div class="index-module__stat">b</div><div class="index-module__stat">c</div>
  </div>
  <div class="index-module__card">card</div>
  <div class="index-module__fabBar"><button class="index-module__fab">fab</button></div>
  <div class="index-module__sheetMask index-module__sheetMaskOpen"></div>
  <div class="index-module__l1Pane"></div>
  <div class="index-module__menu"></div></div>`;

const session = pageUnderTest(dist, async (page) => {
  // Outside the shell the page would greet nobody; the stand-in keeps it quiet and identical.
  await page.addInitScript(installHostStandIn, { commands: [], init: null, storedToken: '', backend: {} });
});

async function openAt(width, height) {
  await session.page.setViewportSize({ width, height });
  await session.page.goto(`${session.origin}/`);
  await session.page.locator('.index-module__root').waitFor();
  await session.page.evaluate((html) => document.querySelector('.index-module__root').insertAdjacentHTML('beforeend', html), fixture);
}
const style = (selector, property) =>
  session.page.evaluate(([s, p]) => getComputedStyle(document.querySelector(`[data-style-fixture] ${s}`))[p], [selector, property]);
const shown = async (local) => (await style(`.index-module__${local}`, 'display')) !== 'none';

test('the narrow-pane rules apply up to 379px and not at 380px', async () => {
  for (const [width, narrow] of [[379, true], [380, false]]) {
    await openAt(width, 800);
    // A pin shows its chip and its note at every width; the note stands in for the line.
    const pinned = [await shown('headerPin'), await shown('headerSubTextPinned'), await shown('headerSubPinned')];
    assert.deepEqual(pinned, [true, false, true], `pin at ${width}`);
    const rows = await session.page.$$eval('[data-style-fixture] .index-module__stat', (cells) => new Set(cells.map((c) => c.offsetTop)).size);
    assert.equal(rows, narrow ? 2 : 1, `stat rows at ${width}`);
    assert.equal(await style('.index-module__card', 'padding'), narrow ? '8px 10px' : '10px 12px');
  }
});

test('cards widen their padding from 480px', async () => {
  await openAt(480, 800);
  assert.equal(await style('.index-module__card', 'padding'), '12px 16px');
});

test('a viewport under 480px high hides the whole sub-line and the action bar', async () => {
  await openAt(400, 479);
  assert.deepEqual([await shown('headerSub'), await shown('fabBar')], [false, false]);
  await openAt(400, 480);
  assert.deepEqual([await shown('headerSub'), await shown('fabBar')], [true, true]);
});

test('the sheet mask hides only once its fade-out has finished', { timeout: 20000 }, async () => {
  await openAt(400, 800);
  const states = await session.page.evaluate(
    () =>
      new Promise((resolve) => {
        const mask = document.querySelector('[data-style-fixture] .index-module__sheetMask');
        // The open state must be computed before it is left, or nothing transitions.
        getComputedStyle(mask).opacity;
        mask.addEventListener('transitionend', (event) => {
          if (event.propertyName === 'opacity') resolve([during, getComputedStyle(mask).visibility]);
        });
        mask.classList.remove('index-module__sheetMaskOpen');
        const during = getComputedStyle(mask).visibility;
      }),
  );
  assert.equal(states[0], 'visible');
  await session.page.waitForFunction(() => getComputedStyle(document.querySelector('[data-style-fixture] .index-module__sheetMask')).visibility === 'hidden');
});

test('reduced motion fades the pane in 80ms and opens the menu at once', async () => {
  await session.page.emulateMedia({ reducedMotion: 'reduce' });
  await openAt(400, 800);
  assert.match(await style('.index-module__l1Pane', 'animationName'), /db-toolbar-l1-fade-in/);
  assert.equal(await style('.index-module__l1Pane', 'animationDuration'), '0.08s');
  assert.equal(await style('.index-module__menu', 'animationName'), 'none');
  await session.page.emulateMedia({ reducedMotion: 'no-preference' });
  assert.match(await style('.index-module__l1Pane', 'animationName'), /db-toolbar-l1-in/);
});
