import { Bubble, Sender } from '@ant-design/x';
import { act, render } from '@testing-library/react';
import { Button, DatePicker, Empty } from 'antd';
import { useState, type ReactNode } from 'react';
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

  // The chat's bubbles and input come from a second library drawing with the same theme; as they
  // come and go, the buttons keep the theme's sheets (sizes, borders, colours).
  it.each<{ order: string; before: ReactNode; after: ReactNode }>([
    {
      order: 'the chat input leaves, the buttons stay',
      before: (
        <>
          <Button>取数</Button>
          <Sender />
        </>
      ),
      after: <Button>取数</Button>,
    },
    {
      order: 'in one change the header gains a button, the last bubble leaves and the input comes',
      before: [<div key="buttons" />, <Bubble key="list" content="好的" />, <div key="input" />],
      after: [
        <Button key="buttons">取数</Button>,
        <div key="list" />,
        <Sender key="input" />,
      ],
    },
  ])('keeps the theme of the buttons that stay when $order', ({ before, after }) => {
    // The theme's own variables and the button's, each in a sheet of the theme.
    const themeDefines = () => {
      const text = [...document.querySelectorAll('style[data-token-hash]')]
        .map((sheet) => sheet.textContent)
        .join('');
      return {
        sizesAndBorders: ['--ant-control-height:', '--ant-line-width:'].every((name) =>
          text.includes(name),
        ),
        button: text.includes('--ant-button-default-border-color:'),
      };
    };
    let change: () => void = () => {};
    function View() {
      const [changed, setChanged] = useState(false);
      change = () => setChanged(true);
      return changed ? after : before;
    }
    render(
      <PageProvider>
        <Button>结束代购</Button>
        <View />
      </PageProvider>,
    );
    expect(themeDefines()).toEqual({ sizesAndBorders: true, button: true });
    act(change);
    expect(themeDefines()).toEqual({ sizesAndBorders: true, button: true });
  });
});
