import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { SearchResults, type SearchResultsProps } from './SearchResults';
import { resultRowKeys, resultSubLine } from './searchResultRows';
import { searchTexts } from './texts';

const view = (props: Partial<SearchResultsProps>) =>
  render(
    <SearchResults
      results={[]}
      searching={false}
      searched={false}
      boundCustomer={null}
      onChoose={() => {}}
      {...props}
    />,
  );

describe('search results', () => {
  it.each([
    ['searching', { searching: true, results: [{ wx_id: 'a' }] }, '正在搜索…'],
    ['after a search without rows', { searched: true }, '暂无搜索结果'],
    ['before any search', {}, '输入关键字后回车搜索'],
  ])('shows one state text %s, then the hint', (_case, props, text) => {
    view(props);
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryAllByRole('button')).toHaveLength(0);
    expect(screen.getByText(searchTexts.hint)).toBeTruthy();
  });

  it('tags only the row whose wx_id and union_id both match the bound customer', () => {
    view({
      results: [
        { wx_id: 'wx_1', union_id: 'other', nickname: '同号别人' },
        { wx_id: 'wx_1', union_id: 'u1', remark_name: '本人' },
      ],
      boundCustomer: { wx_id: 'wx_1', union_id: 'u1' },
    });
    const [other, bound] = screen.getAllByRole('button');
    expect(other.textContent).not.toContain('当前');
    expect(bound.textContent).toContain('本人当前');
  });

  it('names rows by the fallback chain and pins the chosen record', async () => {
    const onChoose = vi.fn();
    const rows = [{ remark_name: '', nickname: '小李', wx_id: 'x' }, { wx_alias: 'alias' }, {}];
    view({ results: rows, onChoose });
    const buttons = screen.getAllByRole('button');
    expect(buttons.map((button) => button.textContent)).toEqual([
      '小李',
      'alias微信号 alias',
      '未命名',
    ]);
    await userEvent.click(buttons[1]);
    expect(onChoose).toHaveBeenCalledWith(rows[1]);
  });

  it('joins the present parts of the second line', () => {
    expect(resultSubLine({ phone: '13800000000', wx_alias: 'li', union_id: 'abcdefghijk' })).toBe(
      '13800000000 · 微信号 li · union abcdefgh',
    );
    expect(resultSubLine({ union_id: 'u' })).toBe('union u');
  });

  it('gives distinct keys where the joined key collides or a row repeats', () => {
    const keys = resultRowKeys([
      { wx_id: 'a_b', union_id: 'c' },
      { wx_id: 'a', union_id: 'b_c' },
      { wx_id: 'a', union_id: 'b_c' },
    ]);
    expect(new Set(keys).size).toBe(3);
  });
});
