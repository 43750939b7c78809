import { describe, expect, it } from 'vitest';
import { menuAnchor, placeMenu } from './menuPlacement';

const window = { width: 400, height: 600 };
const menu = { width: 180, height: 100 };

describe('menu placement', () => {
  it.each([
    ['where it was asked when it fits', { x: 20, y: 30 }, { left: 20, top: 30 }],
    ['left until it ends 8 px from the right edge', { x: 300, y: 30 }, { left: 212, top: 30 }],
    ['up until it ends 8 px from the bottom edge', { x: 20, y: 550 }, { left: 20, top: 492 }],
    ['not closer than 8 px to the left and top', { x: 2, y: -5 }, { left: 8, top: 8 }],
  ])('places the menu %s', (_case, at, place) => {
    expect(placeMenu(at, menu, window)).toEqual(place);
  });

  it('keeps the left and top margins when the window is narrower than the menu', () => {
    const small = { width: 150, height: 80 };
    expect(placeMenu({ x: 50, y: 50 }, menu, small)).toEqual({ left: 8, top: 8 });
  });

  it('anchors a keyboard menu 8 px right of the left edge and 8 px below the element', () => {
    expect(menuAnchor({ left: 12, bottom: 40 })).toEqual({ x: 20, y: 48 });
  });
});
