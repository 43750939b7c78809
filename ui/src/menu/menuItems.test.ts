import { describe, expect, it, vi } from 'vitest';
import { menuAttributes, type MenuMarkers } from '../shared/menuMarkers';
import { buildMenuItems } from './menuItems';

function marked(markers: MenuMarkers, text = '') {
  const element = document.createElement('div');
  for (const [name, value] of Object.entries(menuAttributes(markers))) {
    element.setAttribute(name, String(value));
  }
  element.textContent = text;
  return element;
}

function menuOf(element: HTMLElement) {
  const actions = { copy: vi.fn(), search: vi.fn(), openWorkbench: vi.fn() };
  const items = buildMenuItems(element, actions);
  for (const item of items) item.onSelect();
  return {
    labels: items.map((item) => (item.disabled ? `${item.label} (disabled)` : item.label)),
    calls: [
      ...actions.copy.mock.calls.map(([value, label]) => `copy ${value} ${label}`),
      ...actions.search.mock.calls.map(([keyword]) => `search ${keyword}`),
      ...actions.openWorkbench.mock.calls.map(([target]) => `workbench ${target}`),
    ],
  };
}

describe('buildMenuItems', () => {
  it.each<[string, MenuMarkers, string, string[], string[]]>([
    [
      'a phone',
      { kind: 'phone', value: '138' },
      '',
      ['复制手机号', '用手机号搜索'],
      ['copy 138 手机号', 'search 138'],
    ],
    ['a phone without value', { kind: 'phone' }, '', [], []],
    [
      'a wx id',
      { kind: 'wxid', value: 'wx_9' },
      '',
      ['复制微信ID', '用微信ID搜索'],
      ['copy wx_9 微信ID', 'search wx_9'],
    ],
    ['an address', { kind: 'address', value: '杭州' }, '', ['复制地址'], ['copy 杭州 地址']],
    [
      'an address with a contact',
      { kind: 'address', value: '杭州', contact: '李四 139' },
      '',
      ['复制地址', '复制收件人+电话'],
      ['copy 杭州 地址', 'copy 李四 139 收件人+电话'],
    ],
    ['a bare order', { kind: 'order' }, '', ['查看详情', '去工作台查看'], ['workbench order']],
    [
      'an order with numbers',
      { kind: 'order', order: 'D1', express: 'SF2' },
      '',
      ['查看详情', '复制订单号', '复制快递单号', '去工作台查看'],
      ['copy D1 订单号', 'copy SF2 快递单号', 'workbench order'],
    ],
    ['a streaming bubble', { kind: 'ai-bubble', streaming: true }, '写', ['生成中 (disabled)'], []],
    ['a finished bubble', { kind: 'ai-bubble' }, '  回答  ', ['复制文本'], ['copy 回答 文本']],
    ['an empty bubble', { kind: 'ai-bubble' }, '   ', [], []],
    [
      'an AI card',
      { kind: 'ai-card', order: 'D1', amount: '12.50' },
      '',
      ['复制订单号', '复制金额'],
      ['copy D1 订单号', 'copy 12.50 金额'],
    ],
    ['an AI card without numbers', { kind: 'ai-card' }, '', [], []],
    ['labelled row', { kind: 'row', value: 'V3', label: '等级' }, '', ['复制等级'], ['copy V3 等级']],
    ['an unlabelled row', { kind: 'note', value: 'x' }, '', ['复制该行值'], ['copy x 文本']],
    ['a row without value', { kind: 'row', label: '等级' }, '', [], []],
  ])('%s', (_case, markers, text, labels, calls) => {
    expect(menuOf(marked(markers, text))).toEqual({ labels, calls });
  });

  it('"查看详情" clicks the order element itself', () => {
    const element = marked({ kind: 'order', order: 'D1' });
    const onClick = vi.fn();
    element.addEventListener('click', onClick);
    const actions = { copy: vi.fn(), search: vi.fn(), openWorkbench: vi.fn() };
    buildMenuItems(element, actions)[0].onSelect();
    expect(onClick).toHaveBeenCalledOnce();
  });
});
