// The web workbench's address for the bound customer, and opening it through the shell.
import type { Bridge } from '../host/transport/bridge';
import { PageEventType } from '../host/transport/protocol';

export type WorkbenchTarget = 'order' | 'detail' | 'analyse' | 'pay';

const workbenchPath = '/service/workbench';

// Null when the address would leave the backend's origin: the link is opened only there.
export function workbenchAddress(
  backendOrigin: string,
  ids: { wxId?: string; wxUin?: string },
): string | null {
  const query = new URLSearchParams();
  if (ids.wxId) query.set('wx_id', ids.wxId);
  if (ids.wxUin) query.set('wx_uin', ids.wxUin);
  const search = query.toString();
  const address = `${backendOrigin}${workbenchPath}${search === '' ? '' : `?${search}`}`;
  let parsed: URL;
  try {
    parsed = new URL(address);
  } catch {
    return null;
  }
  return parsed.origin === backendOrigin ? parsed.href : null;
}

export interface WorkbenchOpener {
  bridge: Pick<Bridge, 'emit' | 'transport'> | undefined;
  open(url: string, target: string, features: string): unknown;
}

// The target travels only in the event; a page without a host also opens a browsing context.
export function openWorkbench(
  opener: WorkbenchOpener,
  backendOrigin: string,
  ids: { wxId?: string; wxUin?: string },
  target: WorkbenchTarget,
): boolean {
  const url = workbenchAddress(backendOrigin, ids);
  if (url === null) return false;
  opener.bridge?.emit(PageEventType.openExternal, { url, target });
  if (opener.bridge === undefined || opener.bridge.transport === 'none') {
    opener.open(url, '_blank', 'noopener');
  }
  return true;
}
