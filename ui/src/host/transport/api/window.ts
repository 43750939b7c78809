// The page's own webview window and the events addressed to it.
import { invoke, transformCallback, unregisterCallback } from './core';
import { hostIpc } from './hostIpc';

export interface HostEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type Unlisten = () => Promise<void>;

export function getCurrentWindowLabel(): string {
  return hostIpc().label;
}

export async function listen<T = unknown>(
  event: string,
  handler: (event: HostEvent<T>) => void,
): Promise<Unlisten> {
  const handlerId = transformCallback(handler);
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', {
      event,
      target: getCurrentWindowLabel(),
      handler: handlerId,
    });
  } catch (error) {
    unregisterCallback(handlerId);
    throw error;
  }
  return async () => {
    // No event reaches the handler once stopping has begun.
    unregisterCallback(handlerId);
    await invoke('plugin:event|unlisten', { event, eventId });
  };
}
