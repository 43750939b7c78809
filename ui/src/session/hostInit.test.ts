import { describe, expect, it } from 'vitest';
import { applyCollapsed, applyInit, initialHostView } from './hostInit';

describe('toolbar.init', () => {
  const inside = { insideShell: true, addressWxId: 'wx_addr' };
  it.each([
    [
      'ftp origin keeps the old one',
      { backendOrigin: 'ftp://x' },
      { backendOrigin: initialHostView.backendOrigin },
    ],
    ['trailing slashes go', { backendOrigin: 'https://a.b//' }, { backendOrigin: 'https://a.b' }],
    [
      'collapsed needs the capability',
      { collapsed: true, capabilities: ['selfUpgrade'] },
      { collapsed: false },
    ],
    [
      'collapsed with it',
      { collapsed: true, capabilities: ['collapse', 7, ''] },
      { collapsed: true, capabilities: ['collapse'] },
    ],
    [
      'protoVersion 1.0 is incompatible',
      { protoVersion: '1.0' },
      { incompatible: true, telemetryVersion: '1.0' },
    ],
    [
      'protoVersion 0.9 is not',
      { protoVersion: '0.9', hostVersion: '1.7.23' },
      { incompatible: false, telemetryVersion: '1.7.23' },
    ],
    ['service account trimmed', { serviceWxId: ' wx1 ' }, { serviceWxId: 'wx1' }],
    ['no service account inside', {}, { serviceWxId: '' }],
    ['bad side ignored', { side: 'top' }, { side: undefined }],
  ])('%s', (_name, payload, expected) => {
    expect(applyInit(initialHostView, payload, inside).view).toMatchObject(expected);
  });

  it('falls back to the address account outside the shell', () => {
    expect(
      applyInit(initialHostView, {}, { insideShell: false, addressWxId: ' wx2 ' }).view.serviceWxId,
    ).toBe('wx2');
  });

  it('reports a changed boot id, including the first one', () => {
    const first = applyInit(initialHostView, { hostBootId: 'b1' }, inside);
    expect(first.bootChanged).toBe(true);
    expect(applyInit(first.view, { hostBootId: 'b1' }, inside).bootChanged).toBe(false);
    expect(applyInit(first.view, { hostBootId: 'b2' }, inside).bootChanged).toBe(true);
  });
});

describe('the collapsed switch from the shell', () => {
  const inside = { insideShell: true, addressWxId: '' };
  const canCollapse = applyInit(initialHostView, { capabilities: ['collapse'] }, inside).view;
  it.each([
    [true, true],
    ['true', true],
    [1, true],
    [false, false],
    ['false', false],
    ['0', false],
    [0, false],
    [null, false],
    [' true ', true],
    [' 0 ', false],
    ['  ', false],
    ['', false],
  ])('%j reads as collapsed %s, at start and when told', (collapsed, expected) => {
    const init = { capabilities: ['collapse'], collapsed };
    expect(applyInit(canCollapse, init, inside).view.collapsed).toBe(expected);
    const told = applyCollapsed({ ...canCollapse, collapsed: !expected }, { collapsed });
    expect(told.collapsed).toBe(expected);
  });
});
