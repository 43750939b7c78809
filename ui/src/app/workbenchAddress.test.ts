import { describe, expect, it, vi } from 'vitest';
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
  it('hands the address and its target to the opener, only for the backend origin', () => {
    const open = vi.fn();
    expect(openWorkbench(open, origin, { wxId: 'wxid_a' }, 'order')).toBe(true);
    expect(open).toHaveBeenCalledWith(`${origin}/service/workbench?wx_id=wxid_a`, 'order');
    expect(openWorkbench(open, `${origin}:443`, {}, 'pay')).toBe(false);
    expect(open).toHaveBeenCalledTimes(1);
  });
});
