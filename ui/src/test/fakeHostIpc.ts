// Plays the shell's init script: arguments leave as JSON text, answers and channel or event
// messages come back through the registered callbacks, in the order the shell sends them.
import type { HostIpc } from '../host/transport/api/hostIpc';

export interface SentInvocation {
  cmd: string;
  args: unknown;
}

type Responder = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

export class FakeHostIpc implements HostIpc {
  readonly label: string;
  readonly sent: SentInvocation[] = [];
  respond: Responder = async () => null;
  private readonly callbacks = new Map<number, (message: unknown) => void>();
  private nextId = 1;

  constructor(label = 'sidebar-4242') {
    this.label = label;
  }

  invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    const parsed = JSON.parse(JSON.stringify(args)) as Record<string, unknown>;
    this.sent.push({ cmd, args: parsed });
    return this.respond(cmd, parsed);
  }

  transformCallback(callback: (message: unknown) => void, once = false): number {
    const id = this.nextId++;
    this.callbacks.set(id, (message) => {
      if (once) this.callbacks.delete(id);
      callback(message);
    });
    return id;
  }

  unregisterCallback(id: number): void {
    this.callbacks.delete(id);
  }

  // What the shell's delivery does with a channel or event message; false when nobody listens.
  deliver(id: number, message: unknown): boolean {
    const callback = this.callbacks.get(id);
    callback?.(message);
    return callback !== undefined;
  }

  registered(id: number): boolean {
    return this.callbacks.has(id);
  }
}
