// The development backend's demo world for a browser suite: the backend on loopback for the
// file's tests, and the page opened through its in-page mock host as the chat window of the demo
// customer.
import { after, before } from 'node:test';
import { createDevBackend } from '../../../dev/backend/dev_backend.mjs';

export const demoAccount = { username: 'demo', password: 'demo-pass-2026', serviceWxId: 'wxid_kefu01demo' };
export const demoCustomer = { wxId: 'wxid_7lxy2024demo', name: '林晓雨-老客户' };

// Registers the file's hooks; the answer holds the backend server and its `origin` once it
// listens.
export function demoBackend(options) {
  const current = { server: undefined, origin: '' };
  before(async () => {
    current.server = createDevBackend(demoAccount, options);
    await new Promise((resolve) => current.server.listen(0, '127.0.0.1', resolve));
    current.origin = `http://127.0.0.1:${current.server.address().port}`;
  });
  after(async () => {
    current.server?.closeAllConnections();
    await new Promise((resolve) => current.server?.close(resolve));
  });
  return current;
}

// The page at `pageOrigin` with the mock host reporting the demo customer's chat.
export function demoAddress(pageOrigin, switches = {}) {
  const query = new URLSearchParams({
    toolbar_mock: '1',
    mock_service_wxid: demoAccount.serviceWxId,
    mock_session: demoCustomer.name,
    mock_wxid: demoCustomer.wxId,
    ...switches,
  });
  return `${pageOrigin}/?${query}`;
}

// The operator's login on the login screen.
export async function logIn(page) {
  await page.getByPlaceholder('工作台账号').fill(demoAccount.username);
  await page.getByPlaceholder('密码').fill(demoAccount.password);
  await page.getByRole('button', { name: '登录', exact: true }).last().click();
}
