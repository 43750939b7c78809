import { useCallback, useEffect, useRef, useState } from 'react';

// A confirmation leaves the card at most once until the chat has answered it: a double click
// that lands before the chat's `submitting` flag would otherwise send two orders.
export function useSubmitOnce<T>(
  submitting: boolean,
  payload: unknown,
  onSubmit: (value: T) => unknown,
): { inFlight: boolean; submit: (value: T) => void } {
  const inFlight = useRef(false);
  const [shown, setShown] = useState(false);
  const release = useCallback(() => {
    inFlight.current = false;
    setShown(false);
  }, []);

  const wasSubmitting = useRef(submitting);
  useEffect(() => {
    if (wasSubmitting.current && !submitting) release();
    wasSubmitting.current = submitting;
  }, [submitting, release]);
  useEffect(release, [payload, release]);

  const submit = useCallback(
    (value: T) => {
      if (inFlight.current) return;
      inFlight.current = true;
      setShown(true);
      const answer = onSubmit(value);
      if (answer instanceof Promise) void answer.then(release, release);
    },
    [onSubmit, release],
  );
  return { inFlight: shown, submit };
}
