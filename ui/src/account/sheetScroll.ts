export interface VerticalSpan {
  top: number;
  bottom: number;
}

// How far the sheet must scroll so that a focused button sticks out neither above nor below its
// visible part (whole pixels, rounded up).
export function sheetScrollDelta(visible: VerticalSpan, item: VerticalSpan): number {
  if (item.top < visible.top) return -Math.ceil(visible.top - item.top);
  if (item.bottom > visible.bottom) return Math.ceil(item.bottom - visible.bottom);
  return 0;
}
