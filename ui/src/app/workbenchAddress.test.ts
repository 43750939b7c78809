import { describe, expect, it, vi } from 'vitest';
import type { TransportName } from '../host/transport/bridge';
import { openWorkbench, workbenchAddress } from './workbenchAddress';

const origin = 'https://erp.vornik.example';

describe('workbench address', () => {
  it.each([
    [{ wxId: 'wxid_a', wxUin: '1001' }, `${origin}/service/workbench?wx_id=wxid_a&wx_uin=1001`],
    [{ wxId: 'wxid_a' }, `${origin}/service/workbench?wx_id=wxid_a`],
    [{ wxId: 'wxid_a', wxUin: '' }, `${origin}/service/workbench?wx_id=wxid_a`],
    [{ wxUin: '1001' }, `${origin}/service/workbench?wx_uin=1001`],
    [{}, `${origin}/service/workbench`],
    [{ wxId: 'a b&c=d' }, `${origin}/service/workbench?wx_id=a+b%26c%3Dd`],
  ])('for %o is %s', (ids, address) => {
    expect(workbenchAddress(origin, ids)).toBe(address);
  });

  it.each([
    'https://erp.vornik.example:443',
    'HTTPS://erp.vornik.example',
    'https://erp.vornik.example@evil.example',
    'not an origin',
  ])('opens nothing when %s is not its own parsed origin', (backendOrigin) => {
    expect(workbenchAddress(backendOrigin, { wxId: 'wxid_a' })).toBeNull();
  });
});

describe('opening the workbench', () => {
  const opener = (transport: TransportName | undefined) => ({
    bridge: transport === undefined ? undefined : { transport, emit: vi.fn() },
    open: vi.fn(),
  });

  it.each([
    ['shell', false],
    ['postmessage', false],
    ['none', true],
  ] as const)('through the %s transport sends the event; a browsing context too: %s', (transport, opened) => {
    const context = opener(transport);
    expect(openWorkbench(context, origin, { wxId: 'wxid_a' }, 'order')).toBe(true);
    const url = `${origin}/service/workbench?wx_id=wxid_a`;
    expect(context.bridge!.emit).toHaveBeenCalledWith('toolbar.openExternal', { url, target: 'order' });
    expect(context.open).toHaveBeenCalledTimes(opened ? 1 : 0);
    if (opened) expect(context.open).toHaveBeenCalledWith(url, '_blank', 'noopener');
  });

  it('without a bridge opens a browsing context only; a foreign origin opens nothing', () => {
    const context = opener(undefined);
    openWorkbench(context, origin, {}, 'analyse');
    expect(context.open).toHaveBeenCalledWith(`${origin}/service/workbench`, '_blank', 'noopener');
    const shell = opener('shell');
    expect(openWorkbench(shell, `${origin}:443`, {}, 'pay')).toBe(false);
    expect(shell.bridge!.emit).not.toHaveBeenCalled();
    expect(shell.open).not.toHaveBeenCalled();
  });
});
