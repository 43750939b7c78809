// The one global that the shell's init script defines in its own pages; its presence tells the
// page that it runs inside the shell.
export interface HostIpc {
  readonly label: string;
  // Arguments go out as JSON text; the promise settles with the parsed answer or rejection value.
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  transformCallback(callback: (message: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __HOST_IPC__?: HostIpc;
  }
}

export function hostIpc(): HostIpc {
  const ipc = window.__HOST_IPC__;
  if (ipc === undefined) throw new Error('not running inside the shell');
  return ipc;
}
