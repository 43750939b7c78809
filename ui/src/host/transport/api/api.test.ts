import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeHostIpc } from '../../../test/fakeHostIpc';
import { Channel, invoke } from './core';
import { getCurrentWindowLabel, listen, type HostEvent } from './window';

let host: FakeHostIpc;

beforeEach(() => {
  host = new FakeHostIpc();
  window.__HOST_IPC__ = host;
});

afterEach(() => {
  delete window.__HOST_IPC__;
});

function channelId(argument: unknown): number {
  const match = /^__CHANNEL__:(\d+)$/.exec(String(argument));
  if (match === null) throw new Error(`not a channel argument: ${String(argument)}`);
  return Number(match[1]);
}

describe('invoke', () => {
  it('sends the command with its arguments as JSON, a channel as its id text', async () => {
    const channel = new Channel();
    await invoke('http_stream', { streamId: 'r1', body: null, onChunk: channel });
    await invoke('host_info');
    expect(host.sent).toEqual([
      {
        cmd: 'http_stream',
        args: { streamId: 'r1', body: null, onChunk: `__CHANNEL__:${channel.id}` },
      },
      { cmd: 'host_info', args: {} },
    ]);
  });

  it('settles with the answer value or the rejection text', async () => {
    host.respond = async (cmd) => {
      if (cmd === 'cred_clear') throw 'Command cred_clear not found';
      return { status: 200, json: { ok: true }, generation: 3 };
    };
    await expect(invoke('http_request', { path: '/api/x' })).resolves.toEqual({
      status: 200,
      json: { ok: true },
      generation: 3,
    });
    await expect(invoke('cred_clear')).rejects.toBe('Command cred_clear not found');
  });
});

describe('Channel', () => {
  it('hands messages to onmessage in arrival order, before the answer that follows them', async () => {
    const log: string[] = [];
    const channel = new Channel<string>();
    channel.onmessage = (message) => log.push(message);
    host.respond = async (_cmd, args) => {
      const id = channelId(args.onChunk);
      ['a', 'b', 'c'].forEach((chunk) => host.deliver(id, chunk));
      return 'done';
    };
    await invoke('http_stream', { onChunk: channel }).then((answer) => log.push(String(answer)));
    expect(log).toEqual(['a', 'b', 'c', 'done']);
  });

  it('gives each channel its own id and keeps the handler it was given', () => {
    const handler = () => {};
    const first = new Channel();
    const second = new Channel();
    first.onmessage = handler;
    expect(first.id).not.toBe(second.id);
    expect(first.onmessage).toBe(handler);
    expect(JSON.stringify(second)).toBe(`"__CHANNEL__:${second.id}"`);
  });
});

describe('listen', () => {
  it('registers the handler on its own window and stops on unlisten', async () => {
    host.respond = async (cmd) => (cmd === 'plugin:event|listen' ? 17 : null);
    const received: HostEvent<unknown>[] = [];
    const unlisten = await listen('toolbar:host', (event) => received.push(event));

    const [registration] = host.sent;
    const handlerId = (registration!.args as { handler: number }).handler;
    expect(registration).toEqual({
      cmd: 'plugin:event|listen',
      args: { event: 'toolbar:host', target: 'sidebar-4242', handler: handlerId },
    });

    const message = { event: 'toolbar:host', id: 17, payload: { type: 'toolbar.init' } };
    host.deliver(handlerId, message);
    expect(received).toEqual([message]);

    await unlisten();
    expect(host.sent[1]).toEqual({
      cmd: 'plugin:event|unlisten',
      args: { event: 'toolbar:host', eventId: 17 },
    });
    expect(host.deliver(handlerId, message)).toBe(false);
    expect(received).toHaveLength(1);
  });

  it('drops the handler when the shell refuses the listener', async () => {
    host.respond = async () => {
      throw 'event.listen not allowed';
    };
    await expect(listen('toolbar:host', () => {})).rejects.toBe('event.listen not allowed');
    const handlerId = (host.sent[0]!.args as { handler: number }).handler;
    expect(host.registered(handlerId)).toBe(false);
  });

  it('names the window the shell labelled', () => {
    expect(getCurrentWindowLabel()).toBe('sidebar-4242');
  });
});
