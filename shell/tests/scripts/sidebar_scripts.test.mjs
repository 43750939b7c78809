import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { test } from 'node:test';

const require = createRequire(path.join(process.env.UI_DIR, 'package.json'));
const { JSDOM } = require('jsdom');

const script = (name) => readFileSync(path.join(process.env.SCRIPTS_DIR, name), 'utf8');

// A document with the scripts run as the webview runs them, and a bridge that records calls.
async function sidebarPage({ bridge = true, loading = false } = {}) {
  const { window } = new JSDOM('<!doctype html><html><head></head><body></body></html>', {
    runScripts: 'outside-only',
  });
  if (window.document.readyState === 'loading') {
    await new Promise((resolve) => window.addEventListener('DOMContentLoaded', resolve));
  }
  const calls = [];
  if (bridge) {
    window.__HOST_IPC__ = {
      invoke: (cmd, args) => {
        calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
        return Promise.reject(new Error('refused'));
      },
    };
  }
  if (loading) {
    Object.defineProperty(window.document, 'readyState', { value: 'loading', configurable: true });
  }
  window.eval(script('context_menu.js'));
  window.eval(script('edge_drag.js'));
  return { window, calls };
}

function strips(window) {
  return [...window.document.body.children].filter((el) => el.style.cursor === 'ew-resize');
}

function pointer(window, target, type, init) {
  const Event = window.PointerEvent ?? window.MouseEvent;
  target.dispatchEvent(new Event(type, { bubbles: true, cancelable: true, ...init }));
}

test('strips sit on both edges, left first, above everything', async () => {
  const { window } = await sidebarPage();
  const [left, right] = strips(window);
  assert.equal(left.style.left, '0px');
  assert.equal(right.style.right, '0px');
  for (const strip of [left, right]) {
    assert.equal(strip.style.position, 'fixed');
    assert.equal(strip.style.width, '6px');
    assert.equal(strip.style.zIndex, '2147483647');
    const line = strip.firstElementChild;
    assert.equal(line.style.width, '2px');
    assert.equal(line.style.opacity, '0');
  }
});

test('a drag starts once the pointer has moved three pixels', async () => {
  const cases = [
    { moves: [2], expected: [] },
    { moves: [3], expected: [{ phase: 'start', edge: 'left' }] },
    { moves: [-3, 10, 20], expected: [{ phase: 'start', edge: 'left' }] },
  ];
  for (const { moves, expected } of cases) {
    const { window, calls } = await sidebarPage();
    const [left] = strips(window);
    pointer(window, left, 'pointerdown', { button: 0, screenX: 100 });
    assert.equal(left.firstElementChild.style.opacity, '1');
    for (const dx of moves) pointer(window, left, 'pointermove', { screenX: 100 + dx });
    pointer(window, left, 'pointerup', { button: 0, screenX: 100 });
    await Promise.resolve();
    assert.deepEqual(
      calls.map((c) => c.args),
      expected,
      `moves ${moves}`,
    );
    assert.ok(calls.every((c) => c.cmd === 'sidebar_drag'));
  }
});

test('release, cancel and other buttons never start a drag', async () => {
  const { window, calls } = await sidebarPage();
  const [, right] = strips(window);
  pointer(window, right, 'pointerdown', { button: 2, screenX: 50 });
  pointer(window, right, 'pointermove', { screenX: 80 });
  pointer(window, right, 'pointerdown', { button: 0, screenX: 50 });
  pointer(window, right, 'pointercancel', {});
  pointer(window, right, 'pointermove', { screenX: 80 });
  assert.deepEqual(calls, []);
  pointer(window, right, 'pointerdown', { button: 0, screenX: 50 });
  pointer(window, right, 'pointermove', { screenX: 47 });
  assert.deepEqual(calls[0].args, { phase: 'start', edge: 'right' });
});

test('a double click asks for the reset, without an edge', async () => {
  const { window, calls } = await sidebarPage();
  for (const strip of strips(window)) {
    const event = new window.MouseEvent('dblclick', { bubbles: true, cancelable: true });
    strip.dispatchEvent(event);
    assert.equal(event.defaultPrevented, true);
  }
  assert.deepEqual(
    calls.map((c) => c.args),
    [{ phase: 'reset' }, { phase: 'reset' }],
  );
});

test('hovering shows the line faintly', async () => {
  const { window } = await sidebarPage();
  const [left] = strips(window);
  pointer(window, left, 'pointerenter', {});
  assert.equal(left.firstElementChild.style.opacity, '0.45');
  pointer(window, left, 'pointerleave', {});
  assert.equal(left.firstElementChild.style.opacity, '0');
});

test('without a bridge nothing is invoked and nothing throws', async () => {
  const { window } = await sidebarPage({ bridge: false });
  const [left] = strips(window);
  pointer(window, left, 'pointerdown', { button: 0, screenX: 0 });
  assert.doesNotThrow(() => pointer(window, left, 'pointermove', { screenX: 9 }));
});

test('a loading document gets its strips when the content is there', async () => {
  const { window } = await sidebarPage({ loading: true });
  assert.equal(strips(window).length, 0);
  window.document.dispatchEvent(new window.Event('DOMContentLoaded'));
  assert.equal(strips(window).length, 2);
});

test('the context menu is suppressed', async () => {
  const { window } = await sidebarPage();
  const event = new window.MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  window.document.body.dispatchEvent(event);
  assert.equal(event.defaultPrevented, true);
});
