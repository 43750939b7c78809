import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { ProfileKey } from '../api/profileLoader';
import type { CustomerData, CustomerRecord } from '../session/customerTypes';
import { ProfileSection } from './ProfileSection';
import { ProfileSummary, type ProfileSummaryProps } from './ProfileSummary';
import type { ProfileSectionKey } from './texts';

const customer: CustomerRecord = {
  wx_id: 'wx_c1',
  union_id: 'union-1',
  remark_name: '王先生',
  wx_alias: 'wang',
};

const readyData: CustomerData = {
  detail: { name: '王五', mobile: '13800000000', sex: '男', birthday: '1990-01-02' },
  money: { totalMoneySum: 1234.5, orderMoneyAvg: '88' },
  intimacy: 50,
  points: 120,
  coupon: { standByNum: 3 },
  balance: { balanceYuan: 10 },
  addresses: [
    { id: 1, receiver: '甲', address: '一号路' },
    { id: 2, is_default: 1, consignee: '乙', tel: '139', fullAddress: '二号路' },
    { id: 3, receiver: '丙', address: '三号路' },
  ],
  stores: { tintmoor: { worksOnCount: 4, worksCount: 9 }, quillNook: null },
  belong: { wx_id: 'k2', name: '客服二' },
  contacts: [
    { wx_id: 'k1', nickname: '客服一' },
    { wx_id: 'k2', remark_name: '二号' },
  ],
};

const status = (pending: ProfileKey[] = [], failed: ProfileKey[] = []) => ({ pending, failed });

function summary(props: Partial<ProfileSummaryProps> = {}) {
  const callbacks = { onOpenWorkbench: vi.fn(), onOpenSection: vi.fn(), onRetry: vi.fn() };
  render(
    <ProfileSummary
      customer={customer}
      data={readyData}
      status={status()}
      levelText="VIP3"
      {...callbacks}
      {...props}
    />,
  );
  return callbacks;
}

const stat = (label: string) => screen.getByText(label).nextElementSibling?.textContent;
const stats = (...labels: string[]) => labels.map(stat);
const card = (title: string) => within(screen.getByLabelText(title));

describe('profile summary', () => {
  it('shows every ready field', () => {
    summary();
    expect(screen.getByText('王五')).toBeTruthy();
    expect(screen.getByText('VIP3')).toBeTruthy();
    expect(screen.queryByText('部分信息加载失败')).toBeNull();
    expect(stats('实付', '客单价', '亲密度')).toEqual(['￥1234.50', '￥88.00', '0.5']);
    expect(stats('预收款余额', '优惠券', '积分')).toEqual(['￥10.00', '3', '120']);
    // The second address carries the flag; the summary counts all three.
    expect(card('默认地址').getByText('乙')).toBeTruthy();
    const addressLine = card('默认地址').getByText('二号路').closest('[data-menu]');
    expect(addressLine?.getAttribute('data-menu-contact')).toBe('乙 139');
    expect(screen.getByText('3 个')).toBeTruthy();
    expect(screen.getByText('染澜 4')).toBeTruthy();
    expect(screen.getByText('2 位')).toBeTruthy();
  });

  it('shows a failed source field by field and offers the retry', async () => {
    const data = { ...readyData, money: undefined };
    const { onRetry } = summary({ status: status([], ['money']), data });
    expect(stats('实付', '客单价', '亲密度')).toEqual(['加载失败', '加载失败', '0.5']);
    await userEvent.click(screen.getByText('重试'));
    expect(onRetry).toHaveBeenCalledOnce();
  });

  it.each([
    ['balanceYuan', { balanceYuan: 5 }, { preMoney: 7 }, '￥5.00'],
    ['preMoney without balanceYuan', { other: 1 }, { preMoney: '7' }, '￥7.00'],
    ['an empty balanceYuan', { balanceYuan: '' }, { preMoney: 7 }, '￥7.00'],
    ['neither', null, {}, '￥-'],
  ])('prepaid balance from %s', (_case, balance, detail, text) => {
    summary({ data: { ...readyData, balance, detail } });
    expect(stat('预收款余额')).toBe(text);
  });

  it('shows coupons and points as 0 and intimacy as "0" when absent', () => {
    summary({ data: { ...readyData, coupon: null, points: null, intimacy: undefined } });
    expect(stats('优惠券', '积分', '亲密度')).toEqual(['0', '0', '0']);
  });

  it.each([
    ['pending', status(['addresses']), '加载中…'],
    ['failed', status([], ['addresses']), '地址加载失败'],
    ['ready and empty', status(), '暂无默认收货地址'],
  ])('address hint while %s', (_case, keyStatus, text) => {
    summary({ status: keyStatus, data: { ...readyData, addresses: [] } });
    expect(card('默认地址').getByText(text)).toBeTruthy();
  });

  it.each([
    ['a phone from the detail', readyData.detail, status(), '13800000000'],
    ['a pending detail', undefined, status(['detail']), '加载中…'],
    ['a detail without phone', { name: '王五' }, status(), null],
  ])('identity card with %s', (_case, detail, keyStatus, phoneText) => {
    summary({ data: { ...readyData, detail }, status: keyStatus });
    const phoneRow = screen.queryByText('手机号')?.parentElement;
    expect(phoneRow?.textContent?.replace('手机号', '') ?? null).toBe(phoneText);
    const wxRow = screen.getByText('微信ID').parentElement!;
    expect(wxRow.getAttribute('data-menu')).toBe('wxid');
    expect(within(wxRow).getByLabelText('复制微信ID')).toBeTruthy();
  });

  it('names the customer by the remark without a detail name; the name is a phone target', () => {
    summary({ data: { ...readyData, detail: { mobile: '135' } } });
    const name = screen.getByText('王先生').parentElement!;
    expect(name.getAttribute('data-menu')).toBe('phone');
    expect(name.getAttribute('data-menu-value')).toBe('135');
  });

  it('opens sections and workbench targets', async () => {
    const { onOpenSection, onOpenWorkbench } = summary();
    await userEvent.click(screen.getByText('全部地址'));
    await userEvent.click(screen.getByText('消费统计'));
    expect(onOpenSection).toHaveBeenCalledWith('address');
    expect(onOpenWorkbench).toHaveBeenCalledWith('analyse');
  });

  it.each([
    ['store', { stores: { tintmoor: null, quillNook: null } }, status(), '暂无店铺记录'],
    ['store', {}, status(['stores']), '加载中…'],
    ['belong', { contacts: [] }, status(), '暂无归属记录'],
    ['belong', {}, status([], ['contacts']), '加载失败'],
  ])('the %s row summary reads as its data and status say', (section, patch, keyStatus, text) => {
    summary({ data: { ...readyData, ...patch }, status: keyStatus });
    const title = section === 'store' ? '店铺信息' : '归属客服';
    expect(screen.getByText(title).nextElementSibling?.textContent).toBe(text);
  });
});

describe('profile sections', () => {
  const section = (key: ProfileSectionKey, data: CustomerData = readyData, keyStatus = status()) =>
    render(<ProfileSection section={key} customer={customer} data={data} status={keyStatus} />);

  it.each([
    ['detail', status(['detail']), '加载中…'],
    ['detail', status([], ['detail']), '详细资料加载失败'],
    ['detail', status(), '暂无更多资料'],
    ['store', status([], ['stores']), '店铺信息加载失败'],
    ['belong', status([], ['contacts']), '归属信息加载失败'],
    ['address', status(['addresses']), '加载中…'],
    ['address', status([], ['addresses']), '地址加载失败'],
  ] as const)('%s shows its hint (%j)', (key, keyStatus, text) => {
    section(key, { ...readyData, detail: undefined }, keyStatus);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('lists the detail rows with dashes for missing values and copy icons where present', () => {
    const detail = { sex: '女', birthday: '1990-01-02', constellation: '摩羯座' };
    section('detail', { ...readyData, detail });
    const keys = screen.getAllByText(/./, { selector: 'span:first-child' });
    const rows = keys.map((key) => key.parentElement!);
    expect(rows.map((row) => row.textContent)).toEqual([
      '性别女',
      '生日1990-01-02（摩羯座）',
      '微信号wang',
      '微信昵称王先生',
      '籍贯-',
      'union_idunion-1',
    ]);
    expect(rows.every((row) => row.getAttribute('data-menu') === 'row')).toBe(true);
    const copyIcons = screen.getAllByLabelText(/^复制/);
    const copyNames = copyIcons.map((icon) => icon.getAttribute('aria-label'));
    expect(copyNames).toEqual(['复制微信号', '复制union_id']);
  });

  it('shows both store blocks with zeros for missing counts', () => {
    const stores = { tintmoor: { worksOnCount: 4 }, quillNook: { isVip: true } };
    section('store', { ...readyData, stores });
    expect(screen.getByText('上架作品数').textContent).toBe('上架作品数4');
    expect(screen.getByText('上传作品总数').textContent).toBe('上传作品总数0');
    expect(screen.getByText('是否会员').textContent).toBe('是否会员是');
    expect(screen.getByText('总金额').textContent).toBe('总金额0');
  });

  // Every count of the profile reads alike: what is no count shows as a missing one.
  it.each<[unknown, string]>([
    ['abc', '0'],
    [' 7 ', '7'],
    [3, '3'],
    [-2, '0'],
    [1.5, '0'],
  ])('reads the count %j as %s in the summary and the section', (count, shown) => {
    const stores = { tintmoor: { worksOnCount: count }, quillNook: { buyCourse: count } };
    const data = { ...readyData, stores, coupon: { standByNum: count } };
    summary({ data });
    expect(screen.getByText('店铺信息').nextElementSibling?.textContent).toBe(
      `知屿 ${shown} 课 · 染澜 ${shown}`,
    );
    expect(stat('优惠券')).toBe(shown);
    section('store', data);
    expect(screen.getByText('购买课程总数').textContent).toBe(`购买课程总数${shown}`);
    expect(screen.getByText('上架作品数').textContent).toBe(`上架作品数${shown}`);
  });

  it('badges the belonging agent only', () => {
    section('belong');
    expect(screen.getByText('客服一').textContent).toBe('客服一');
    expect(screen.getByText('二号').textContent).toBe('二号归属');
  });

  it('lists every address with the default tag on the flagged one', () => {
    section('address');
    const tags = screen.getAllByText('默认');
    expect(tags).toHaveLength(1);
    expect(tags[0].closest('div')?.textContent).toBe('乙 139默认');
    expect(screen.getAllByLabelText('复制地址')).toHaveLength(3);
  });

  it('says when there are no addresses or agents', () => {
    section('address', { ...readyData, addresses: [] });
    section('belong', { ...readyData, contacts: [] });
    expect(screen.getByText('暂无地址')).toBeTruthy();
    expect(screen.getByText('暂无数据')).toBeTruthy();
  });
});

// Entries that name nothing are no agent and no address: no empty chip, card or count.
describe('profile entries without words', () => {
  const wordless = {
    addresses: [
      { id: 5, is_default: 1, receiver: '  ' },
      null,
      { receiver: '甲', address: '一号路' },
    ],
    contacts: [{}, { nickname: '  ', wx_id: '' }, { wx_id: 'k1', nickname: '客服一' }],
  };

  it('counts and shows only the agents and addresses that say something', () => {
    summary({ data: { ...readyData, ...wordless } });
    expect(screen.getByText('归属客服').nextElementSibling?.textContent).toBe('1 位');
    expect(screen.getByText('全部地址').nextElementSibling?.textContent).toBe('1 个');
    expect(card('默认地址').getByText('一号路')).toBeTruthy();
  });

  it('lists no empty agent chip or address card', () => {
    const data = { ...readyData, ...wordless };
    const belong = render(
      <ProfileSection section="belong" customer={customer} data={data} status={status()} />,
    );
    const chips = belong.container.querySelectorAll('span[class*="serviceTag"]');
    expect(Array.from(chips, (chip) => chip.textContent)).toEqual(['客服一']);
    belong.unmount();
    render(<ProfileSection section="address" customer={customer} data={data} status={status()} />);
    expect(screen.getAllByLabelText('复制地址')).toHaveLength(1);
    expect(screen.queryByText('默认')).toBeNull();
  });
});

describe('addresses whose ids repeat', () => {
  const addresses = (...entries: [unknown, string][]) =>
    entries.map(([id, address]) => ({ id, receiver: '甲', address }));
  const shown = () => screen.queryAllByText(/号路$/).map((node) => node.textContent);

  it.each([
    [
      'an id given twice',
      addresses([7, '一号路'], [7, '二号路'], [8, '三号路']),
      addresses([8, '三号路'], [7, '一号路']),
    ],
    [
      'an id equal to a position',
      addresses([undefined, '一号路'], [0, '二号路'], [8, '三号路']),
      addresses([8, '三号路'], [0, '二号路']),
    ],
  ])('shows the next list as it is after %s', (_name, first, next) => {
    const view = (list: unknown[]) => (
      <ProfileSection
        section="address"
        customer={customer}
        data={{ ...readyData, addresses: list }}
        status={status()}
      />
    );
    const { rerender } = render(view(first));
    expect(shown()).toEqual(first.map((entry) => entry.address));
    rerender(view(next));
    expect(shown()).toEqual(next.map((entry) => entry.address));
  });
});

// An agent is one chat account: a list that names it twice counts and tags it once, while agents
// known by a name alone each stand for themselves.
describe('agents a list repeats', () => {
  const contacts = [
    { wx_id: 'k1', nickname: '客服一' },
    { name: '老王' },
    { wx_id: 'k1', remark_name: '一号' },
    { name: '老王' },
    { wx_id: 'k2', nickname: '客服二' },
  ];

  it('counts and tags each chat account once, as first listed', () => {
    summary({ data: { ...readyData, contacts } });
    expect(screen.getByText('归属客服').nextElementSibling?.textContent).toBe('4 位');
    const data = { ...readyData, contacts };
    render(<ProfileSection section="belong" customer={customer} data={data} status={status()} />);
    const tags = document.querySelectorAll('[class*="serviceTags"] > span');
    expect([...tags].map((tag) => tag.textContent)).toEqual(['客服一', '老王', '老王', '客服二归属']);
  });

  // The listing left out still names the chat account kept: what it says of the belonging holds.
  it('tags a chat account as belonging when only its repeat names the belonging agent', () => {
    const repeat = { wx_id: 'k2', name: '客服二号' };
    const data = { ...readyData, contacts: [...contacts, repeat], belong: { name: '客服二号' } };
    render(<ProfileSection section="belong" customer={customer} data={data} status={status()} />);
    const tags = document.querySelectorAll('[class*="serviceTags"] > span');
    expect([...tags].map((tag) => tag.textContent)).toEqual(['客服一', '老王', '老王', '客服二归属']);
  });
});
