import { fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { newTurn, type Turn } from '../consult/turn';
import { ConsultCard } from './ConsultCard';

// The first render of the component library is slow on a loaded machine.
vi.setConfig({ testTimeout: 20000 });

// A body 400 px tall whose last turn starts 300 px down its content and grows as it streams.
const viewHeight = 400;
const turnStart = 300;
let turnHeight = 50;
let top = 0;
let body: HTMLElement;

beforeEach(() => {
  turnHeight = 50;
  top = 0;
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (
    this: Element,
  ) {
    const [from, to] =
      this === body ? [0, viewHeight] : [turnStart - top, turnStart + turnHeight - top];
    return { top: from, bottom: to, left: 0, right: 300, width: 300, height: to - from } as DOMRect;
  });
});

afterEach(() => vi.restoreAllMocks());

const props = { editingTurnId: '', onEditTurn: () => {}, onAsk: () => {}, onNoteAction: () => {} };

function card(turns: Turn[], streaming: boolean) {
  return (
    <div data-body style={{ overflowY: 'auto' }}>
      <ConsultCard {...props} turns={turns} streaming={streaming} />
    </div>
  );
}

function mount(turns: Turn[], streaming: boolean) {
  const view = render(card(turns, streaming));
  body = view.container.querySelector('[data-body]') as HTMLElement;
  Object.defineProperty(body, 'scrollTop', {
    get: () => top,
    set: (value: number) => {
      top = Math.max(0, Math.min(value, turnStart + turnHeight - viewHeight));
    },
  });
  return view;
}

// The answer grows by some lines; the browser then reports whatever scroll that caused.
function grow(rerender: (ui: React.ReactElement) => void, turn: Turn, by: number) {
  turnHeight += by;
  rerender(card([{ ...turn }], true));
  fireEvent.scroll(body);
}

const endInView = () => turnStart + turnHeight - top <= viewHeight;

describe('following a new turn while its answer streams', () => {
  it('keeps the end in view through its own scrolls, and lets go at any other scroll', () => {
    const { rerender } = mount([], false);
    const turn = newTurn('t1', '问');
    rerender(card([turn], true));
    fireEvent.scroll(body);
    expect(endInView()).toBe(true);
    grow(rerender, turn, 100);
    grow(rerender, turn, 100);
    expect(endInView()).toBe(true);

    // The answer redrawn shorter pulls the body up by itself: that hands nothing over.
    turnHeight -= 60;
    top = Math.min(top, turnStart + turnHeight - viewHeight);
    fireEvent.scroll(body);
    grow(rerender, turn, 100);
    expect(endInView()).toBe(true);

    // The scrollbar dragged or a key pressed: the body moves with no wheel nor touch.
    top -= 150;
    fireEvent.scroll(body);
    const left = top;
    grow(rerender, turn, 100);
    expect(top).toBe(left);
  });

  // The browser reports a scroll with the next frame; an answer can grow before that.
  it('lets go at a scroll by hand that the answer grows before the browser reports', () => {
    const { rerender } = mount([], false);
    const turn = newTurn('t1', '问');
    rerender(card([turn], true));
    fireEvent.scroll(body);
    grow(rerender, turn, 200);
    top -= 150;
    const left = top;
    grow(rerender, turn, 100);
    grow(rerender, turn, 100);
    expect(top).toBe(left);
  });

  it('leaves a turn alone that was already streaming when the card came back', () => {
    const turn = newTurn('t1', '问');
    const { rerender } = mount([turn], true);
    // The tool puts the body back where the operator left it.
    top = 40;
    grow(rerender, turn, 300);
    expect(top).toBe(40);
  });

  it('follows the next question again after the operator let go of the previous answer', () => {
    const { rerender } = mount([], false);
    const first = newTurn('t1', '问');
    rerender(card([first], true));
    fireEvent.scroll(body);
    grow(rerender, first, 300);
    top -= 200;
    fireEvent.scroll(body);
    rerender(card([{ ...first, done: true }], false));
    const second = newTurn('t2', '再问');
    turnHeight = 50;
    rerender(card([first, second], true));
    fireEvent.scroll(body);
    grow(rerender, second, 200);
    expect(endInView()).toBe(true);
  });
});
