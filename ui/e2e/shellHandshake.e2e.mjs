// The built page in a real browser, with a host stand-in behind the page API: it probes the
// host, greets it until "toolbar.init", hands a stored login over and proxies a backend call.
// Usage: node --test e2e/shellHandshake.e2e.mjs (PAGE_DIST: the built page folder).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { installHostStandIn } from './support/hostStandIn.mjs';
import { pageUnderTest } from './support/pageUnderTest.mjs';

const dist = process.env.PAGE_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));
const contract = JSON.parse(readFileSync(new URL('../src/host/contract.json', import.meta.url)));
const allCommands = contract.commands.map((command) => command.name);
const sellersPath = '/api/manager/workbench/getSellerWxNumbers';

const scenario = (overrides = {}) => ({
  commands: allCommands,
  init: { protoVersion: '0.1', hostVersion: '1.7.23', hostBootId: 'boot-1', serviceWxId: 'wx_service_1', capabilities: ['collapse'] },
  storedToken: 'tok-stored',
  backend: {
    [sellersPath]: {
      status: 200,
      json: { wx_numbers: { wx_number_info: [{ wxId: 'wx_other' }, { wxId: 'wx_service_1', wxName: '客服小王' }] } },
      generation: 3,
    },
  },
  ...overrides,
});

const session = pageUnderTest(dist);

// Opens the page behind a stand-in; answers a function that waits for a console text.
async function open(address, setup) {
  await session.page.addInitScript(installHostStandIn, setup);
  const messages = [];
  const waiters = [];
  session.page.on('console', (message) => {
    messages.push(message.text());
    waiters.forEach((waiter) => waiter());
  });
  await session.page.goto(`${session.origin}${address}`);
  return (text) =>
    new Promise((resolve) => {
      const check = () => messages.some((message) => message.includes(text)) && resolve();
      waiters.push(check);
      check();
    });
}
const calls = () => session.page.evaluate(() => window.__standIn.calls);
const emitted = async () =>
  (await calls()).filter((call) => call.cmd === 'toolbar_emit').map((call) => call.args.envelope);

test('probes, greets until init, hands the stored login over and proxies the account look-up', async () => {
  await open('/', scenario());
  await session.page.getByText('客服小王').waitFor();
  const seen = await calls();
  const order = seen.map((call) => call.cmd);
  assert.ok(order.indexOf('host_info') < order.indexOf('plugin:event|listen'));
  assert.ok(order.indexOf('plugin:event|listen') < order.indexOf('toolbar_emit'));
  assert.deepEqual(seen.find((call) => call.cmd === 'plugin:event|listen').args.event, 'toolbar:host');
  assert.deepEqual(seen.find((call) => call.cmd === 'cred_set').args, {
    token: 'tok-stored',
    user: { user_uid: null, username: null, nickname: null, token: 'tok-stored', isChangPwd: null, uid: null },
  });
  const request = seen.find((call) => call.cmd === 'http_request').args;
  assert.equal(request.path, sellersPath);
  assert.deepEqual(request.query, { user_token: 'tok-stored' });
  assert.equal(request.method, 'GET');
  // A loaded machine may let the 1.5 s greeting interval pass before the first init lands; what
  // matters is that the greeting stops once it has.
  await session.page.waitForTimeout(2000);
  const { calls: all, delivered } = await session.page.evaluate(() => window.__standIn);
  const firstInit = delivered.find((event) => event.type === 'toolbar.init').afterCalls;
  const isReady = (call) => call.cmd === 'toolbar_emit' && call.args.envelope.type === 'toolbar.ready';
  assert.equal(all.slice(firstInit).filter(isReady).length, 0);
  const readies = all.filter(isReady).map((call) => call.args.envelope);
  assert.ok(readies.length >= 1);
  assert.deepEqual(readies[0].payload, {
    protoVersion: '0.1',
    capabilities: ['openExternal', 'recognition.wxid', 'collapse', 'selfUpgrade', 'perf.report', 'media.read'],
  });
});

test('repeats the greeting three times when no init comes', async () => {
  await session.page.clock.install();
  await open('/', scenario({ init: null, storedToken: '' }));
  await session.page.waitForFunction(() => window.__standIn.calls.some((call) => call.cmd === 'toolbar_emit'));
  await session.page.clock.runFor(25000);
  const readies = (await emitted()).filter((envelope) => envelope.type === 'toolbar.ready');
  assert.equal(readies.length, 3);
  assert.equal((await calls()).some((call) => call.cmd === 'cred_set'), false);
});

test('a host lacking toolbar_emit is refused and never greeted', async () => {
  const consoleSays = await open('/', scenario({ commands: allCommands.filter((name) => name !== 'toolbar_emit') }));
  await consoleSays('host contract mismatch: toolbar_emit');
  assert.deepEqual(await emitted(), []);
  assert.equal((await calls()).some((call) => call.cmd === 'plugin:event|listen'), false);
});

test('a token in the address is stored, removed from the address and handed over', async () => {
  await open('/?wx_id=w1&token=tok-address#/home', scenario({ storedToken: '' }));
  await session.page.waitForFunction(() => window.__standIn.calls.some((call) => call.cmd === 'cred_set'));
  assert.equal(new URL(session.page.url()).search + new URL(session.page.url()).hash, '?wx_id=w1#/home');
  assert.equal(await session.page.evaluate(() => localStorage.getItem('token')), 'tok-address');
  assert.equal((await calls()).find((call) => call.cmd === 'cred_set').args.token, 'tok-address');
});
