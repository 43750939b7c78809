import type { OrderCard } from '../api/orderRows';
import { OrderDetailPane } from '../orders/OrderDetailPane';
import type { PaneEntry } from '../panes/paneNavigation';
import { ProfileSection } from '../profile/ProfileSection';
import { profileSections, type ProfileSectionKey } from '../profile/texts';
import { SearchResults } from '../search/SearchResults';
import type { SearchState } from '../search/searchStore';
import type { CustomerData, CustomerRecord, CustomerStatus } from '../session/customerTypes';
import { ComingView } from './ComingView';

export interface PaneContentProps {
  entry: PaneEntry;
  search: SearchState;
  customer: CustomerRecord | null;
  customerData: CustomerData | null;
  customerStatus: CustomerStatus;
  onChooseCustomer(record: CustomerRecord): void;
  onAuthError(error: unknown): void;
}

const isSection = (item: unknown): item is ProfileSectionKey =>
  profileSections.some((section) => section.key === item);

// What each pane shows. The data and assets pane holds a profile section when one was opened
// from the cards; the assistant's other panes come later.
export function PaneContent(props: PaneContentProps) {
  const { entry, customer } = props;
  switch (entry.key) {
    case 'search':
      return (
        <SearchResults
          results={props.search.results}
          searching={props.search.searching}
          searched={props.search.searched}
          boundCustomer={customer}
          onChoose={props.onChooseCustomer}
        />
      );
    case 'order-detail':
      return <OrderDetailPane card={entry.item as OrderCard} onAuthError={props.onAuthError} />;
    case 'assistant-assets':
      if (isSection(entry.item) && customer !== null) {
        return (
          <ProfileSection
            section={entry.item}
            customer={customer}
            data={props.customerData ?? {}}
            status={props.customerStatus}
          />
        );
      }
      return <ComingView />;
    default:
      return <ComingView />;
  }
}
