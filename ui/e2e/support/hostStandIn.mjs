// The shell's side of the page API, played inside the page: an init script that defines
// `window.__HOST_IPC__`, records every invocation in `window.__standIn.calls`, answers the
// commands from the scenario given, and delivers host events to the page's listeners, noting
// in `window.__standIn.delivered` how many invocations came before each.
export function installHostStandIn(scenario) {
  const callbacks = new Map();
  const listeners = new Map();
  let nextId = 1;
  const calls = [];
  const delivered = [];
  const later = (action) => setTimeout(action, 0);
  const envelope = (type, payload) => ({ source: 'dorl-toolbar', v: 1, type, payload, ts: Date.now() });

  const hostEvent = (type, payload) => {
    delivered.push({ type, afterCalls: calls.length });
    for (const [eventId, { event, handler }] of listeners) {
      if (event === 'toolbar:host') {
        callbacks.get(handler)?.({ event, id: eventId, payload: envelope(type, payload) });
      }
    }
  };

  const answers = {
    host_info: () => ({ crateVersion: '1.7.23', commands: scenario.commands, hostEvent: 'toolbar:host' }),
    'plugin:event|listen': (args) => {
      const eventId = nextId++;
      listeners.set(eventId, args);
      return eventId;
    },
    'plugin:event|unlisten': (args) => listeners.delete(args.eventId) && null,
    toolbar_emit: ({ envelope: sent }) => {
      // Like the shell, every "toolbar.ready" is answered with "toolbar.init".
      if (sent.type === 'toolbar.ready' && scenario.init) later(() => hostEvent('toolbar.init', scenario.init));
      return null;
    },
    cred_set: () => ({ ok: true, generation: 3 }),
    http_request: (args) => scenario.backend[args.path] ?? { status: 404, json: null, generation: 3 },
  };

  window.__standIn = { calls, delivered, hostEvent };
  localStorage.clear();
  if (scenario.storedToken) localStorage.setItem('token', scenario.storedToken);
  window.__HOST_IPC__ = {
    label: 'sidebar-7',
    invoke(cmd, args = {}) {
      const parsed = JSON.parse(JSON.stringify(args));
      calls.push({ cmd, args: parsed });
      const answer = answers[cmd];
      return new Promise((resolve, reject) =>
        later(() => (answer ? resolve(answer(parsed)) : reject(`Command ${cmd} not found`))),
      );
    },
    transformCallback(callback, once = false) {
      const id = nextId++;
      callbacks.set(id, (message) => {
        if (once) callbacks.delete(id);
        callback(message);
      });
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  };
}
