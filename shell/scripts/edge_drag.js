// Thin strips on both edges of the sidebar: dragging one hands the resize to the host, a double
// click asks it for the default width.
(() => {
  const EDGE = 6;
  const THRESHOLD = 3;

  const invoke = (args) => {
    const bridge = window.__HOST_IPC__;
    if (!bridge || typeof bridge.invoke !== 'function') return;
    try {
      Promise.resolve(bridge.invoke('sidebar_drag', args)).catch(() => {});
    } catch {
      // A bridge that throws is treated like a rejected invocation.
    }
  };

  const attach = (edge) => {
    const strip = document.createElement('div');
    Object.assign(strip.style, {
      position: 'fixed',
      top: '0',
      bottom: '0',
      [edge]: '0',
      width: `${EDGE}px`,
      zIndex: '2147483647',
      cursor: 'ew-resize',
      background: 'transparent',
    });
    const line = document.createElement('div');
    Object.assign(line.style, {
      position: 'absolute',
      top: '0',
      bottom: '0',
      [edge]: '0',
      width: '2px',
      background: '#1890FF',
      opacity: '0',
      transition: 'opacity 120ms ease',
    });
    strip.appendChild(line);

    let armed = false;
    let startX = 0;
    strip.addEventListener('pointerenter', () => {
      line.style.opacity = '0.45';
    });
    strip.addEventListener('pointerleave', () => {
      line.style.opacity = '0';
    });
    strip.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      line.style.opacity = '1';
      startX = event.screenX;
      try {
        strip.setPointerCapture(event.pointerId);
      } catch {
        // Capture is a nicety; the drag works without it.
      }
      armed = true;
    });
    strip.addEventListener('pointermove', (event) => {
      if (!armed || Math.abs(event.screenX - startX) < THRESHOLD) return;
      armed = false;
      invoke({ phase: 'start', edge });
    });
    const disarm = () => {
      armed = false;
    };
    strip.addEventListener('pointerup', disarm);
    strip.addEventListener('pointercancel', disarm);
    strip.addEventListener('dblclick', (event) => {
      event.preventDefault();
      invoke({ phase: 'reset' });
    });
    (document.body || document.documentElement).appendChild(strip);
  };

  const run = () => {
    attach('left');
    attach('right');
  };
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', run, { once: true });
  } else {
    run();
  }
})();
