// The shell's web engine (WebKitGTK) driven over WebDriver: WebKitWebDriver on loopback runs
// the engine's MiniBrowser, one fresh session per call. Needs an X display (xvfb-run).
import { spawn } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';

const driverProgram = '/usr/bin/WebKitWebDriver';
const browserProgram = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

async function freePort() {
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

async function untilAnswers(origin) {
  for (let tries = 0; tries < 100; tries += 1) {
    const status = await fetch(`${origin}/status`).catch(() => undefined);
    if (status?.ok) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('WebKitWebDriver did not start');
}

export async function launchWebKit() {
  const port = await freePort();
  const driver = spawn(driverProgram, [`--port=${port}`, '--host=127.0.0.1'], { stdio: 'ignore' });
  // Not left behind by a suite that ends without closing it.
  process.once('exit', () => driver.kill());
  const origin = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const answer = await fetch(`${origin}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(60_000),
    });
    const { value } = await answer.json();
    if (!answer.ok) throw new Error(`${path}: ${value?.message ?? answer.status}`);
    return value;
  };
  try {
    await untilAnswers(origin);
    const options = { binary: browserProgram, args: ['--automation'] };
    const capabilities = { alwaysMatch: { 'webkitgtk:browserOptions': options } };
    const { sessionId } = await call('POST', '/session', { capabilities });
    const at = (path) => `/session/${sessionId}${path}`;
    let chrome;
    // Runs the body of an async function in the page and answers its result.
    const run = (body) => call('POST', at('/execute/async'), {
      script: `const done = arguments[arguments.length - 1];
        (async () => { ${body} })().then(done, (error) => done({ error: String(error) }));`,
      args: [],
    });
    return {
      go: (url) => call('POST', at('/url'), { url }),
      run,
      // Waits until the body answers true (at most `ms`).
      until: async (body, ms = 15_000) => {
        for (const end = Date.now() + ms; Date.now() < end; ) {
          if ((await run(body)) === true) return;
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
        throw new Error(`not seen in ${ms} ms: ${body.trim()}`);
      },
      // Sizes the window so that the page's view is width by height; the browser's toolbar takes
      // a few rows above it, and it keeps the window at least as wide as that toolbar.
      viewport: async (width, height) => {
        chrome ??= await run('return outerHeight - innerHeight;');
        await call('POST', at('/window/rect'), { width, height: height + chrome });
      },
      screenshot: async (path) =>
        writeFile(path, Buffer.from(await call('GET', at('/screenshot')), 'base64')),
      close: async () => {
        try {
          await call('DELETE', at(''));
        } finally {
          driver.kill();
        }
      },
    };
  } catch (error) {
    driver.kill();
    throw error;
  }
}
