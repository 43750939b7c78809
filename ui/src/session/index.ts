// The session area's surface for the root view and the views it feeds.
//
// The root starts both sessions once, with its pane closer, and stops them on unmount:
//   const workbench = startWorkbench(window, { closePaneNow, onPageReset });
// and reads them with `usePageSnapshot(workbench.page)`, `useCustomerSnapshot(workbench.customer)`
// and `useHeaderStatus(page, customer)`. Operations: `page.login`, `page.logOut`,
// `page.handleAuthError` (every backend failure first), `page.openExternal`;
// `customer.pinCustomer`, `customer.retryRecognition`, `customer.reloadCustomerData`,
// `customer.identifyByWxid` (after a sync). Host events reach both sessions by themselves.
export type { CustomerData, CustomerError, CustomerRecord, CustomerStatus } from './customerTypes';
export type { SessionPhase, SessionState, BindingSource } from './sessionState';
export { initialSessionState } from './sessionState';
export type { CustomerSession, CustomerSessionSnapshot } from './customerSession';
export type { PageSession, PageSnapshot } from './pageSession';
export type { HeaderStatus } from './headerStatus';
export type { HostView } from './hostInit';
export type { LastRecognition } from './recognitionPayload';
export { customerDisplayName, customerLevelText, customerWxId } from './customerRecord';
export { headerStatus } from './headerStatus';
export { startWorkbench, type Workbench, type WorkbenchOptions } from './workbench';
export {
  selectHeaderStatus,
  useCustomerSnapshot,
  useHeaderStatus,
  usePageSnapshot,
} from './useSession';
