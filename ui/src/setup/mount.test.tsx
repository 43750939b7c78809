import { act, render } from '@testing-library/react';
import { Button, DatePicker, Empty } from 'antd';
import type { Root } from 'react-dom/client';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { setUpDates } from './dates';
import { mountPage } from './mount';
import { PageProvider } from './PageProvider';

beforeAll(setUpDates);

// Rendering the component library in jsdom is slow on a busy machine.
const heavy = { timeout: 20_000 };

describe('mount', heavy, () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it('stops when the document has no #root', () => {
    document.body.innerHTML = '<div id="app"></div>';
    expect(() => mountPage(document)).toThrow(new Error('sidebar ui mount point #root not found'));
    expect(document.body.innerHTML).toBe('<div id="app"></div>');
  });

  it('renders the root in the toolbar pane and makes the body full-bleed while mounted', async () => {
    document.body.innerHTML = '<div id="root"></div>';
    let root: Root | undefined;
    await act(async () => {
      root = mountPage(document);
    });
    const pane = document.getElementById('root')!.firstElementChild!;
    expect([...pane.classList]).toEqual(['db-toolbar', 'index-module__root']);
    expect(document.body.classList.contains('db-toolbar-fullbleed')).toBe(true);

    act(() => root!.unmount());
    expect(document.body.classList.contains('db-toolbar-fullbleed')).toBe(false);
  });

  it('mounts when the page may not use its storage', async () => {
    const refused = vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    document.body.innerHTML = '<div id="root"></div>';
    let root: Root | undefined;
    try {
      await act(async () => {
        root = mountPage(document);
      });
      expect(document.querySelector('#root .db-toolbar')).not.toBeNull();
    } finally {
      act(() => root?.unmount());
      refused.mockRestore();
    }
  });
});

describe('PageProvider', heavy, () => {
  it('gives the components Chinese texts and the brand colour', () => {
    render(
      <PageProvider>
        <Empty />
        <Button type="primary">确定</Button>
      </PageProvider>,
    );
    expect(document.querySelector('.ant-empty-description')?.textContent).toBe('暂无数据');
    const styles = [...document.querySelectorAll('style')].map((style) => style.textContent);
    expect(styles.join('')).toContain('--ant-color-primary:#1890ff');
  });

  it('shows Sunday first in a date picker', () => {
    render(
      <PageProvider>
        <DatePicker open />
      </PageProvider>,
    );
    const weekdays = [...document.querySelectorAll('.ant-picker-content thead th')];
    expect(weekdays.map((cell) => cell.textContent)).toEqual([
      '日',
      '一',
      '二',
      '三',
      '四',
      '五',
      '六',
    ]);
  });
});
