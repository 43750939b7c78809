// Whether the setup card is open, per customer for the page's life, so that the chat shown
// again looks as it was left.
const expanded = new Map<string, boolean>();

export const setupExpandedOf = (customerKey: string) => expanded.get(customerKey) ?? false;

export function rememberSetupExpanded(customerKey: string, open: boolean): void {
  expanded.set(customerKey, open);
}
