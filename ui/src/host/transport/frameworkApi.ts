import type { HostEvent, Unlisten } from './api/window';

export interface FrameworkApi {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<Unlisten>;
}

export function isInsideShell(window: Window): boolean {
  return typeof window.__HOST_IPC__ === 'object' && window.__HOST_IPC__ !== null;
}

// Outside the shell the API modules are never fetched.
export async function loadFrameworkApi(window: Window): Promise<FrameworkApi | undefined> {
  if (!isInsideShell(window)) return undefined;
  const [core, webviewWindow] = await Promise.all([import('./api/core'), import('./api/window')]);
  return { invoke: core.invoke, listen: webviewWindow.listen };
}
