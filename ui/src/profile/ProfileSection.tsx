import { keyStatusMap } from '../api/profileLoader';
import type { CustomerData, CustomerRecord, CustomerStatus } from '../session/customerTypes';
import { AddressSection } from './AddressSection';
import { BelongSection } from './BelongSection';
import { DetailSection } from './DetailSection';
import { isFields } from '../fields/readers';
import { StoreSection } from './StoreSection';
import type { ProfileSectionKey } from './texts';

export interface ProfileSectionProps {
  section: ProfileSectionKey;
  customer: CustomerRecord;
  data: CustomerData;
  status: CustomerStatus;
}

// The view of one section, opened from the summary's section rows.
export function ProfileSection({ section, customer, data, status }: ProfileSectionProps) {
  const statuses = keyStatusMap(status);
  switch (section) {
    case 'detail':
      return (
        <DetailSection
          customer={customer}
          detail={isFields(data.detail) ? data.detail : null}
          status={statuses.detail}
        />
      );
    case 'store':
      return <StoreSection stores={data.stores} status={statuses.stores} />;
    case 'belong':
      return (
        <BelongSection contacts={data.contacts} belong={data.belong} status={statuses.contacts} />
      );
    case 'address':
      return <AddressSection addresses={data.addresses} status={statuses.addresses} />;
  }
}
