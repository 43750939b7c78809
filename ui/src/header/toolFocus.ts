// Arrow-key movement in the tool switch: the next enabled tab in a direction, wrapping around.
export function nextEnabledIndex(
  enabled: readonly boolean[],
  from: number,
  step: 1 | -1,
): number | null {
  const count = enabled.length;
  for (let offset = 1; offset <= count; offset += 1) {
    const index = (((from + step * offset) % count) + count) % count;
    if (enabled[index]) return index;
  }
  return null;
}
