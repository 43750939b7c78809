// The component library's global messages open just below the sidebar's top block (header, tool
// switch, alert strip), so that they never cover its name and buttons.
import { message } from 'antd';

export const messageTopVariable = '--toolbar-message-top';
const gapPx = 8;

export function placeMessagesBelowTopBlock(): void {
  message.config({ top: `var(${messageTopVariable}, ${gapPx}px)` });
}

// Follows the block's bottom edge as it grows and shrinks; returns the stop.
export function followTopBlock(block: HTMLElement, root: HTMLElement): () => void {
  const place = () =>
    root.style.setProperty(messageTopVariable, `${block.getBoundingClientRect().bottom + gapPx}px`);
  place();
  if (typeof ResizeObserver === 'undefined') return () => {};
  const observer = new ResizeObserver(place);
  observer.observe(block);
  return () => observer.disconnect();
}
