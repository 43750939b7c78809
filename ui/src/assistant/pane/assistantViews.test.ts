import { describe, expect, it } from 'vitest';
import { freshAssistantState } from './assistantState';
import { assistantViews } from './assistantViews';

const erpSources = (views: ReturnType<typeof assistantViews>) =>
  views.coverage.items
    .filter((item) => item.key === 'orders' || item.key === 'level')
    .map((item) => `${item.label}：${item.statusLabel}`);

describe('assistant views without a brief', () => {
  it.each([
    ['while it loads', { briefLoading: true }, '读取中', ['本年累计 读取中', '去年全年 读取中']],
    [
      'after it failed',
      { briefError: '简报读取失败' },
      '读取失败',
      ['本年累计 不可用', '上一年 全年 不可用'],
    ],
  ])('%s: the unread sources are never 正常', (_, change, label, tierTexts) => {
    const views = assistantViews({ ...freshAssistantState('a::1::me'), ...change }, true, 'me');
    expect(erpSources(views)).toEqual([`商品与服务消费汇总：${label}`, `业务档位记录：${label}`]);
    expect([views.tier.ytdText, views.tier.priorYearText]).toEqual(tierTexts);
  });

  it('with a brief that leaves the sources out, reads them as the brief says', () => {
    const state = { ...freshAssistantState('a::1::me'), brief: { identity: {} } };
    expect(erpSources(assistantViews(state, true, 'me'))).toEqual([
      '商品与服务消费汇总：正常',
      '业务档位记录：正常',
    ]);
  });
});
