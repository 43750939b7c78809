// Syncing the bound customer to the ERP, and identifying it again once the ERP knows it.
import { idOf } from '../fields/readers';
import type { Notice } from './upgradeRequests';
import { appTexts } from './texts';

export interface SyncAnswer {
  unionId: string;
  tip: string;
}

export interface SyncCustomerDeps {
  // The service account record's number; null while there is no record.
  serviceWxUin: string | null;
  customer: { wx_id?: unknown; union_id?: unknown } | null;
  syncing: boolean;
  setSyncing(on: boolean): void;
  sync(ids: { wxUin: string; wxid: string; unionId: string }): Promise<SyncAnswer>;
  identifyAgain(wxid: string): void;
  handleAuthError(error: unknown): void;
  notify(notice: Notice): void;
}

const isAuthError = (error: unknown) =>
  (error as { name?: unknown } | null)?.name === 'ToolbarAuthError';

export async function syncBoundCustomer(deps: SyncCustomerDeps): Promise<void> {
  const wxid = idOf(deps.customer?.wx_id);
  if (deps.serviceWxUin === null || deps.customer === null || wxid === '' || deps.syncing) return;
  deps.setSyncing(true);
  try {
    const answer = await deps.sync({
      wxUin: deps.serviceWxUin,
      wxid,
      unionId: idOf(deps.customer.union_id),
    });
    if (answer.unionId === '') {
      deps.notify({ kind: 'error', text: answer.tip === '' ? appTexts.syncFailed : answer.tip });
    } else {
      deps.notify({ kind: 'success', text: appTexts.syncSucceeded });
      deps.identifyAgain(wxid);
    }
  } catch (error) {
    deps.handleAuthError(error);
    if (!isAuthError(error)) deps.notify({ kind: 'error', text: appTexts.syncFailed });
  } finally {
    deps.setSyncing(false);
  }
}
