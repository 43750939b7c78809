// The operator's upgrade requests to the shell: check, install and retry, and the outcome
// message of a check while it is pending.
import type { Bridge } from '../host/transport/bridge';
import { PageEventType } from '../host/transport/protocol';
import {
  upgradeStatusText,
  type UpgradeState,
  type UpgradeStateName,
} from '../upgrade/upgradeState';

export type UpgradeAction = 'check' | 'install';
export type NoticeKind = 'success' | 'info' | 'error';
export interface Notice {
  kind: NoticeKind;
  text: string;
}

const outcomeKinds = new Map<UpgradeStateName, NoticeKind>([
  ['uptodate', 'success'],
  ['available', 'info'],
  ['failed', 'error'],
]);

// The message that ends a pending check, worded as the status text, or null while the check
// goes on.
export function checkOutcome(upgrade: UpgradeState): Notice | null {
  const kind = outcomeKinds.get(upgrade.state);
  return kind === undefined ? null : { kind, text: upgradeStatusText(upgrade) };
}

const sameWatched = (a: UpgradeState, b: UpgradeState) =>
  a.state === b.state && a.latest === b.latest && a.error === b.error;

export interface UpgradeRequests {
  request(action: UpgradeAction): void;
  retry(): void;
  // Each new upgrade state from the shell.
  observe(upgrade: UpgradeState): void;
}

export function createUpgradeRequests(options: {
  bridge(): Pick<Bridge, 'emit'> | undefined;
  notify(notice: Notice): void;
  initial: UpgradeState;
}): UpgradeRequests {
  let lastAction: UpgradeAction | null = null;
  let pending: UpgradeAction | null = null;
  let seen = options.initial;

  const request = (action: UpgradeAction) => {
    const bridge = options.bridge();
    if (bridge === undefined) return;
    lastAction = action;
    pending = action;
    bridge.emit(PageEventType.upgrade, { action });
  };
  return {
    request,
    retry: () => request(lastAction ?? 'check'),
    observe(upgrade) {
      const changed = !sameWatched(seen, upgrade);
      seen = upgrade;
      if (!changed || pending !== 'check') return;
      const notice = checkOutcome(upgrade);
      if (notice === null) return;
      pending = null;
      options.notify(notice);
    },
  };
}
