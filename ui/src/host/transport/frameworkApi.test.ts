import { afterEach, describe, expect, it } from 'vitest';
import { FakeHostIpc } from '../../test/fakeHostIpc';
import { isInsideShell, loadFrameworkApi } from './frameworkApi';

afterEach(() => {
  delete window.__HOST_IPC__;
});

describe('framework API loading', () => {
  it('finds nothing outside the shell', async () => {
    expect(isInsideShell(window)).toBe(false);
    await expect(loadFrameworkApi(window)).resolves.toBeUndefined();
  });

  it('loads invoke and listen inside the shell', async () => {
    const host = new FakeHostIpc();
    host.respond = async (cmd) => (cmd === 'plugin:event|listen' ? 1 : { commands: [] });
    window.__HOST_IPC__ = host;
    expect(isInsideShell(window)).toBe(true);

    const api = await loadFrameworkApi(window);
    await expect(api!.invoke('host_info')).resolves.toEqual({ commands: [] });
    await api!.listen('toolbar:host', () => {});
    expect(host.sent.map((sent) => sent.cmd)).toEqual(['host_info', 'plugin:event|listen']);
  });
});
