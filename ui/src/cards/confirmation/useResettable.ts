import { useState } from 'react';

// Local edits of a value that the backend also sends: a new value from the backend replaces the
// operator's edit, an unchanged one keeps it.
export function useResettable<T>(source: T): [T, (value: T) => void] {
  const [state, setState] = useState({ source, value: source });
  if (!Object.is(state.source, source)) {
    const next = { source, value: source };
    setState(next);
    return [next.value, (value) => setState({ source, value })];
  }
  return [state.value, (value) => setState({ source, value })];
}
