// An id put into a request path as one segment. "", "." and ".." are no ids: the shell's proxy,
// and a browser's fetch even when they are escaped, resolve "." and ".." into another address.
export const isPathId = (id: string) => id !== '' && id !== '.' && id !== '..';

export function idSegment(id: string): string | null {
  return isPathId(id) ? encodeURIComponent(id) : null;
}
