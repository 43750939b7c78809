import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Header, type HeaderPane, type HeaderProps, type HeaderStatusView } from './Header';

const status: HeaderStatusView = {
  mainText: '张三',
  level: 'V3',
  showPin: true,
  subText: '客服小王 · 已识别',
  subTextL1: '张三 · V3',
  subPinnedText: '',
  dotOn: true,
  canSearch: true,
  canMore: true,
  showLogin: false,
};

function renderHeader(props: Partial<HeaderProps> = {}) {
  const actions = {
    onOpenSearch: vi.fn(),
    onMore: vi.fn(),
    onLogin: vi.fn(),
    onCollapse: vi.fn(),
    onBack: vi.fn(),
  };
  render(
    <Header
      status={status}
      standalone={false}
      pane={null}
      search={{ keyword: '', onKeywordChange: () => {}, onSearch: () => {} }}
      collapseSupported={false}
      side="right"
      {...actions}
      {...props}
    />,
  );
  return actions;
}

const buttonNames = () =>
  Array.from(document.querySelectorAll('button'), (button) =>
    button.getAttribute('aria-label') ?? button.textContent,
  );

// Rendering is slow on a busy machine; the limit only guards against a hang.
describe('Header', { timeout: 60_000 }, () => {
  const todoPane = { key: 'todo-list', title: '跟进清单' };
  const searchPane = { key: 'search', title: '搜索客户' };
  const loggedOut = { canSearch: false, canMore: false, showLogin: true };
  const pageButtons = ['搜索客户', '跟进清单', '更多', '登录', '收起侧边栏'];
  it.each<[string, HeaderPane | null, Partial<HeaderStatusView>, string[]]>([
    ['the page', null, { showLogin: true }, pageButtons],
    ['a pane', todoPane, { showLogin: true }, ['返回', '更多', '收起侧边栏']],
    ['the search pane', searchPane, {}, ['返回', '收起侧边栏']],
    ['the page, logged out', null, loggedOut, ['跟进清单', '登录', '收起侧边栏']],
  ])('first row serving %s', (_case, pane, override, names) => {
    renderHeader({
      pane,
      status: { ...status, ...override },
      collapseSupported: true,
      onOpenFollowUps: () => {},
    });
    expect(buttonNames()).toEqual(names);
    const chipsShown = screen.queryByText('已固定') !== null;
    expect(chipsShown).toBe(pane === null);
  });

  it.each([
    [{ key: 'search', title: '搜索客户' }, 'textbox', '搜索客户'],
    [{ key: 'order-detail', title: '订单详情' }, 'button', '返回'],
  ])('moves the focus into the pane %j', (pane, role, name) => {
    renderHeader({ pane });
    expect(document.activeElement).toBe(screen.getByRole(role, { name }));
  });

  it.each([
    [0, null],
    [7, '7'],
    [99, '99'],
    [120, '99+'],
  ])('follow-up count %i shows the badge %s', (count, badge) => {
    renderHeader({ onOpenFollowUps: () => {}, followUpCount: count });
    const button = screen.getByRole('button', { name: '跟进清单' });
    expect(button.textContent === '' ? null : button.textContent).toBe(badge);
  });

  it.each([
    ['right', 'left'],
    ['left', 'right'],
  ] as const)('on the %s side the collapse arrow points %s', (side, arrow) => {
    renderHeader({ collapseSupported: true, side });
    const button = screen.getByRole('button', { name: '收起侧边栏' });
    expect(button.querySelector(`[aria-label="${arrow}"]`)).not.toBeNull();
  });

  it.each([
    ['a pinned customer without a pane', null, '客服小王 · 已识别', true],
    ['a pane', todoPane, '张三 · V3', false],
  ])('second row for %s', (_case, pane, line, pinnedNote) => {
    renderHeader({ pane, status: { ...status, subPinnedText: '已固定：张三' } });
    expect(screen.getByText(line)).toBeTruthy();
    expect(screen.queryByText('已固定：张三') !== null).toBe(pinnedNote);
  });
});

function SearchHeader({ initial }: { initial: string }) {
  const [keyword, setKeyword] = useState(initial);
  return (
    <Header
      status={status}
      standalone={false}
      pane={{ key: 'search', title: '搜索客户' }}
      search={{ keyword, onKeywordChange: setKeyword, onSearch: () => {} }}
      collapseSupported={false}
      side="right"
      onOpenSearch={() => {}}
      onMore={() => {}}
      onLogin={() => {}}
      onCollapse={() => {}}
      onBack={() => {}}
    />
  );
}

// Rendering is slow on a busy machine; the limit only guards against a hang.
describe('Header search field', { timeout: 60_000 }, () => {
  it.each([
    ['with text clears it and keeps Escape from the page', '138', '', 0],
    ['when empty lets Escape reach the page', '', '', 1],
  ])('Escape %s', async (_case, initial, after, pageEscapes) => {
    const pageKeys = vi.fn();
    window.addEventListener('keydown', pageKeys);
    render(<SearchHeader initial={initial} />);
    const field = screen.getByRole('textbox', { name: '搜索客户' });
    expect(screen.queryByRole('button', { name: '清除' }) !== null).toBe(initial !== '');
    await userEvent.keyboard('{Escape}');
    expect((field as HTMLInputElement).value).toBe(after);
    expect(pageKeys).toHaveBeenCalledTimes(pageEscapes);
    window.removeEventListener('keydown', pageKeys);
  });

  // The previous keyword is kept, but typing starts a new one rather than appending.
  it('opens with the kept keyword selected, so typing replaces it', async () => {
    render(<SearchHeader initial="林晓雨" />);
    const field = screen.getByRole('textbox', { name: '搜索客户' }) as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    await userEvent.keyboard('王');
    expect(field.value).toBe('王');
  });

  it('runs the search on Enter', () => {
    const onSearch = vi.fn();
    render(
      <Header
        status={status}
        standalone
        pane={{ key: 'search', title: '搜索客户' }}
        search={{ keyword: '张', onKeywordChange: () => {}, onSearch }}
        collapseSupported={false}
        side="right"
        onOpenSearch={() => {}}
        onMore={() => {}}
        onLogin={() => {}}
        onCollapse={() => {}}
        onBack={() => {}}
      />,
    );
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Enter' });
    expect(onSearch).toHaveBeenCalledOnce();
  });
});
