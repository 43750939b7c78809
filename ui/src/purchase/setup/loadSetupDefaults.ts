// Reads the ERP's defaults for the customer; each look-up that fails leaves its part to the
// fallbacks.
import { apiPaths } from '../../api/paths';
import type { BackendRequestOptions } from '../../host/fetch/backendRequest';
import { setupFromLookups, type PurchaseSetup } from './setupModel';

export type BackendCall = (path: string, options?: BackendRequestOptions) => Promise<unknown>;

export async function loadSetupDefaults(
  request: BackendCall,
  { wxId, erpCustomerId }: { wxId: string; erpCustomerId: string | number | null },
): Promise<PurchaseSetup | null> {
  if (!wxId || erpCustomerId === null || erpCustomerId === '') return null;
  const get = (path: string, params: Record<string, unknown>) =>
    request(path, { method: 'GET', params }).catch(() => null);
  const customerId = erpCustomerId;
  const [pageInfo, customer, chains, tempOrders] = await Promise.all([
    get(apiPaths.createOrderPageInfo, { wxid: wxId }),
    get(apiPaths.queryCustomerById, { customerId, wxid: wxId }),
    get(apiPaths.chainList, { customerId, wxid: wxId }),
    get(apiPaths.tempSaveOrder, { customerId }),
  ]);
  return setupFromLookups({ pageInfo, customer, chains, tempOrders });
}
