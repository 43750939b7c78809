// The built page in the shell's own web engine (WebKitGTK, through WebKitWebDriver), with its
// in-page mock host and the development backend: what only this engine gets wrong.
// Usage: xvfb-run -a node --test e2e/webkit.e2e.mjs (PAGE_DIST: the built page folder; its
// screenshot goes to PAGE_SHOTS).
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { demoAccount, demoAddress, demoBackend, demoCustomer } from './support/demoWorld.mjs';
import { serveFolder } from './support/staticServer.mjs';
import { launchWebKit } from './support/webkitDriver.mjs';

const dist = process.env.PAGE_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const shots = process.env.PAGE_SHOTS ?? join(dist, '..', 'screenshots');
const backend = demoBackend();
let server;
let browser;
before(async () => {
  server = await serveFolder(dist, () => backend.origin);
  browser = await launchWebKit();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// Scripts that find a button or tab by its name: one answers whether it is there, the other
// clicks it when it is.
const findControl = (name) => `
  const control = [...document.querySelectorAll('button, [role="tab"]')].find((element) =>
    (element.getAttribute('aria-label') || element.textContent).trim() === ${JSON.stringify(name)});`;
const shows = (name) => `${findControl(name)} return control !== undefined;`;
const click = (name) => `${findControl(name)} control?.click(); return control !== undefined;`;

async function logIn() {
  // A browser's first start and load can take long on a busy machine.
  await browser.until(
    `return document.querySelector('input[placeholder="工作台账号"]') !== null;`,
    60_000,
  );
  await browser.run(`
    const type = (placeholder, value) => {
      const input = document.querySelector(\`input[placeholder="\${placeholder}"]\`);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    };
    type('工作台账号', ${JSON.stringify(demoAccount.username)});
    type('密码', ${JSON.stringify(demoAccount.password)});
    document.querySelector('button[type="submit"]').click();`);
  await browser.until(`return document.body.innerText.includes(${JSON.stringify(demoCustomer.wxId)});`);
}

// The header's status line as drawn: shown, its dot and its text inside the view.
const readStatusLine = `
  const line = document.querySelector('[class*="index-module__headerSub"]');
  const dot = line.querySelector('[class*="index-module__headerDot"]').getBoundingClientRect();
  const box = line.getBoundingClientRect();
  const drawn = {
    display: getComputedStyle(line).display,
    text: line.textContent,
    dotShown: dot.width > 0 && dot.top >= 0 && dot.bottom <= innerHeight,
    lineHeight: Math.round(box.height),
  };`;
const statusLine = `${readStatusLine} return drawn;`;

// The working screen comes back while the window is still short, and so first lays out with the
// short window's rules; the engine must drop them once the window is tall. (Its browser window
// is never narrower than its toolbar, about 450 px: the test runs at 480.)
test('after a collapse and an expand in a short window, the status line is back once the window is tall', async () => {
  const width = 480;
  await browser.viewport(width, 720);
  await browser.go(demoAddress(server.origin));
  await logIn();
  await browser.until(click('代购助手'));
  await browser.until(shows('开始代购'));
  const shown = await browser.run(statusLine);
  assert.equal(shown.display, 'flex');
  assert.ok(shown.dotShown, 'the dot before any collapse');
  // As in the shell: collapsed, the window is a small square; expanded, it is held at its least
  // height a moment before the follow pass gives it back its full one.
  for (let round = 1; round <= 3; round += 1) {
    await browser.until(click('收起侧边栏'));
    await browser.viewport(width, 40);
    await browser.until(click('展开侧边栏'));
    await browser.viewport(width, 200);
    await browser.until(shows('收起侧边栏'));
    await browser.viewport(width, 720);
    await browser.until(`return innerHeight === 720;`);
    // A busy engine may take a moment to lay the taller window out; the fault never does.
    await browser.until(`${readStatusLine} return drawn.lineHeight > 0;`, 3_000).catch(() => {});
    assert.deepEqual(await browser.run(statusLine), shown, `round ${round}`);
  }
  await mkdir(shots, { recursive: true });
  await browser.screenshot(join(shots, 'webkit-expanded-480.png'));
});
