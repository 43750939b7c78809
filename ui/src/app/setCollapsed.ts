// Asks the shell to collapse or expand the sidebar; the page follows the shell's answer only.
import type { Bridge } from '../host/transport/bridge';
import { PageEventType } from '../host/transport/protocol';

export function requestCollapsed(
  bridge: Pick<Bridge, 'emit'> | undefined,
  capabilities: readonly string[],
  collapsed: boolean,
): void {
  if (bridge === undefined || !capabilities.includes('collapse')) return;
  bridge.emit(PageEventType.setCollapsed, { collapsed });
}
