// Command invocation and byte channels: the framework's page API over `window.__HOST_IPC__`.
import { hostIpc } from './hostIpc';

export function transformCallback<T>(callback: (message: T) => void, once = false): number {
  return hostIpc().transformCallback(callback as (message: unknown) => void, once);
}

export function unregisterCallback(id: number): void {
  hostIpc().unregisterCallback(id);
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return hostIpc().invoke(cmd, args) as Promise<T>;
}

// A channel travels as the argument text "__CHANNEL__:<id>"; the shell then sends its messages
// to this callback, in order.
export class Channel<T = ArrayBuffer> {
  readonly id: number;
  #onmessage: (message: T) => void = () => {};

  constructor() {
    this.id = transformCallback<T>((message) => this.#onmessage(message));
  }

  set onmessage(handler: (message: T) => void) {
    this.#onmessage = handler;
  }

  get onmessage(): (message: T) => void {
    return this.#onmessage;
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}
