// The web workbench's address for the bound customer, and opening it through the shell.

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

// The target travels only in the event that asks the shell to open the address.
export function openWorkbench(
  openExternal: (url: string, target: string) => unknown,
  backendOrigin: string,
  ids: { wxId?: string; wxUin?: string },
  target: WorkbenchTarget,
): boolean {
  const url = workbenchAddress(backendOrigin, ids);
  if (url === null) return false;
  openExternal(url, target);
  return true;
}
