export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Rect {
  left: number;
  bottom: number;
}

// The menu keeps this far from the window's edges.
export const menuEdgePx = 8;

// Where a menu opened from the keyboard appears: just below the element's left edge.
export function menuAnchor(rect: Rect): Point {
  return { x: rect.left + menuEdgePx, y: rect.bottom + menuEdgePx };
}

// Moves a laid-out menu inside the window, keeping the edge margin on every side (the left and
// top margins win when the window is too small).
export function placeMenu(at: Point, menu: Size, window: Size): { left: number; top: number } {
  return {
    left: Math.max(menuEdgePx, Math.min(at.x, window.width - menuEdgePx - menu.width)),
    top: Math.max(menuEdgePx, Math.min(at.y, window.height - menuEdgePx - menu.height)),
  };
}
