// Layout faults an operator sees at a given pane width, measured in the page: controls that
// cover each other, and content that runs past its box sideways.
import { settledLayout } from './settledStyle.mjs';

const controlSelector =
  'button, input, textarea, select, a[href], [role="button"], [role="tab"], [role="link"]';

// The visible part of every control (clipped by its scrolling or clipping ancestors), with a
// name to report. Runs in the page.
function visibleControls(selector) {
  const clipped = (element) => {
    let { left, top, right, bottom } = element.getBoundingClientRect();
    for (let box = element.parentElement; box; box = box.parentElement) {
      const style = getComputedStyle(box);
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
      const edge = box.getBoundingClientRect();
      left = Math.max(left, edge.left);
      top = Math.max(top, edge.top);
      right = Math.min(right, edge.right);
      bottom = Math.min(bottom, edge.bottom);
    }
    return right - left > 0.5 && bottom - top > 0.5 ? { left, top, right, bottom } : null;
  };
  const shown = { opacityProperty: true, visibilityProperty: true };
  return [...document.querySelectorAll(selector)]
    .filter((element) => element.checkVisibility(shown))
    .map((element) => ({ element, rect: clipped(element) }))
    .filter((entry) => entry.rect !== null);
}

// Pairs of controls (and of the given bars), neither inside the other, whose visible boxes share
// more than a pixel.
export async function overlappingControls(page, bars = '') {
  return page.evaluate(
    ([selector, source]) => {
      const controls = new Function(`return ${source}`)()(selector);
      const name = (element) =>
        (element.getAttribute('aria-label') || element.textContent || element.placeholder || '')
          .trim()
          .slice(0, 24) || element.tagName;
      const found = [];
      controls.forEach((a, i) => {
        for (const b of controls.slice(i + 1)) {
          if (a.element.contains(b.element) || b.element.contains(a.element)) continue;
          const width = Math.min(a.rect.right, b.rect.right) - Math.max(a.rect.left, b.rect.left);
          const height = Math.min(a.rect.bottom, b.rect.bottom) - Math.max(a.rect.top, b.rect.top);
          if (width > 1 && height > 1) found.push(`${name(a.element)} × ${name(b.element)}`);
        }
      });
      return found;
    },
    [bars === '' ? controlSelector : `${controlSelector}, ${bars}`, visibleControls.toString()],
  );
}

// Buttons next to each other, on one line or one above the other, with no room between them.
// The tabs of a tab list sit edge to edge by design.
export async function touchingButtons(page) {
  return page.evaluate(
    ([source]) => {
      const buttons = new Function(`return ${source}`)()('button:not([role="tab"])');
      const name = (element) => (element.textContent ?? '').trim().slice(0, 16) || element.tagName;
      const touch = (a, b, start, end) => {
        const [first, second] = a[start] <= b[start] ? [a, b] : [b, a];
        const gap = second[start] - first[end];
        return gap > -1 && gap < 2;
      };
      const found = [];
      buttons.forEach((a, i) => {
        for (const b of buttons.slice(i + 1)) {
          const rows = Math.min(a.rect.bottom, b.rect.bottom) - Math.max(a.rect.top, b.rect.top);
          const columns = Math.min(a.rect.right, b.rect.right) - Math.max(a.rect.left, b.rect.left);
          const sideBySide = rows > 1 && touch(a.rect, b.rect, 'left', 'right');
          const stacked = columns > 1 && touch(a.rect, b.rect, 'top', 'bottom');
          if (sideBySide || stacked) found.push(`${name(a.element)} | ${name(b.element)}`);
        }
      });
      return found;
    },
    [visibleControls.toString()],
  );
}

// Containers whose content is wider than they are (a sideways scroll bar or clipped text), and
// elements that stick out of the right edge of their card.
export async function sidewaysOverflow(page, cardSelector) {
  return page.evaluate((cards) => {
    const found = [];
    const root = document.documentElement;
    if (root.scrollWidth > root.clientWidth) found.push(`page ${root.scrollWidth}px`);
    for (const element of document.querySelectorAll('body *')) {
      const style = getComputedStyle(element);
      const scrolls = ['auto', 'scroll'].includes(style.overflowX);
      if (scrolls && element.scrollWidth > element.clientWidth + 1) {
        const { className, scrollWidth, clientWidth } = element;
        found.push(`${className} scrolls ${scrollWidth}px in ${clientWidth}px`);
      }
    }
    for (const card of document.querySelectorAll(cards)) {
      const edge = card.getBoundingClientRect().right;
      for (const inner of card.querySelectorAll('*')) {
        const right = inner.getBoundingClientRect().right;
        const text = (inner.textContent ?? '').slice(0, 24);
        if (right > edge + 1) found.push(`${text} past ${edge}px`);
      }
    }
    return found;
  }, cardSelector);
}

// Runs of text under the root that match the pattern and break across lines inside themselves.
async function brokenRuns(page, rootSelector, pattern) {
  return page.evaluate(
    ([selector, source]) => {
      const broken = [];
      for (const root of document.querySelectorAll(selector)) {
        const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          for (const match of node.data.matchAll(new RegExp(source, 'g'))) {
            const range = document.createRange();
            range.setStart(node, match.index);
            range.setEnd(node, match.index + match[0].length);
            const tops = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
            if (tops.size > 1) broken.push(match[0]);
          }
        }
      }
      return broken;
    },
    [rootSelector, pattern.source],
  );
}

// Money values (¥1,234.50, 12.50) under the root that break across lines inside themselves.
export async function brokenMoney(page, rootSelector) {
  return brokenRuns(page, rootSelector, /[¥￥]?\d{1,3}(?:,\d{3})+(?:\.\d+)?|[¥￥]?\d+\.\d+/);
}

// Dates with their times (2026-12-15 00:47) under the root that break across lines inside.
export async function brokenDates(page, rootSelector) {
  return brokenRuns(page, rootSelector, /\d{4}-\d{1,2}-\d{1,2}(?:[ T]\d{1,2}:\d{2}(?::\d{2})?)?/);
}

// Where the header stands and which parts of the page's frame have scrolled, once the page has
// held still: the document, the root and the frame around the panes never scroll, so the
// header's top stays at 0.
export async function frameShift(page) {
  return settledLayout(page, () => {
    const part = (local) => [...document.querySelectorAll(`[class*="index-module__${local}"]`)];
    const header = part('topblk')[0];
    const frame = [document.scrollingElement, ...part('root'), ...part('shell'), ...part('bodyWrap')];
    return {
      headerTop: Math.round(header.getBoundingClientRect().top),
      scrolled: frame
        .filter((element) => element.scrollTop !== 0)
        .map((element) => `${element.className || element.tagName} by ${element.scrollTop} px`),
    };
  });
}

// Counts with their units (3条, 57 分钟) under the root that break across lines between them.
export async function brokenCounts(page, rootSelector) {
  return brokenRuns(page, rootSelector, /\d+ ?(?:条|张|单|件|笔|项|步|个|次|天|小时|分钟)/);
}
