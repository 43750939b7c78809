// The sessions as the root view reads them.
import { useMemo, useSyncExternalStore } from 'react';
import { sellerDisplayName } from '../api/sellerAccounts';
import type { CustomerSession, CustomerSessionSnapshot } from './customerSession';
import { headerStatus, type HeaderStatus } from './headerStatus';
import type { PageSession, PageSnapshot } from './pageSession';

export function usePageSnapshot(page: PageSession): PageSnapshot {
  return useSyncExternalStore(page.subscribe, page.getSnapshot);
}

export function useCustomerSnapshot(customer: CustomerSession): CustomerSessionSnapshot {
  return useSyncExternalStore(customer.subscribe, customer.getSnapshot);
}

export function selectHeaderStatus(
  page: PageSnapshot,
  customer: CustomerSessionSnapshot,
): HeaderStatus {
  const { session, serviceAccount } = customer;
  return headerStatus({
    loggedIn: page.authed,
    protoBlocked: page.hostView.incompatible,
    phase: session.phase,
    customer: session.customer,
    displayName: session.displayName,
    pinned: session.pinned,
    serviceName: sellerDisplayName(serviceAccount),
    online: page.authed && serviceAccount !== null,
    customerError: customer.customerError,
    recognizing: customer.recognizing,
    chatWxId: session.chatWxId,
  });
}

export function useHeaderStatus(page: PageSnapshot, customer: CustomerSessionSnapshot) {
  return useMemo(() => selectHeaderStatus(page, customer), [page, customer]);
}
