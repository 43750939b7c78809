// The built page served on 127.0.0.1 and a fresh browser page for every test of a file.
import { after, afterEach, before, beforeEach } from 'node:test';
import { launchBrowser } from './browser.mjs';
import { serveFolder } from './staticServer.mjs';

// Registers the file's hooks; `prepare` runs on each new page before its test. The answer's
// `page` belongs to the running test, `origin` is the server's.
export function pageUnderTest(dist, prepare = async () => {}) {
  const current = { page: undefined, origin: '' };
  let server;
  let browser;
  before(async () => {
    server = await serveFolder(dist);
    browser = await launchBrowser();
    current.origin = server.origin;
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  beforeEach(async () => {
    current.page = await browser.context.newPage();
    await prepare(current.page);
  });
  afterEach(async () => {
    await current.page.close();
  });
  return current;
}
