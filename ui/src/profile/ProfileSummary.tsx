import { keyStatusMap } from '../api/profileLoader';
import type { CustomerData, CustomerRecord, CustomerStatus } from '../session/customerTypes';
import { DefaultAddressCard } from './DefaultAddressCard';
import { asFields, idOf, amountOf } from '../fields/readers';
import { formatIntimacy, formatMoney } from './formats';
import { IdentityCard } from './IdentityCard';
import { byStatus } from './keyStatus';
import { PartialFailureCard } from './PartialFailureCard';
import {
  addressesOf,
  agentsOf,
  countText,
  customerName,
  customerPhone,
  storesSummary,
} from './profileFields';
import { SectionsCard } from './SectionsCard';
import { StatsCard, type Stat } from './StatsCard';
import { profileTexts, type ProfileSectionKey } from './texts';
import { WorkbenchLinks, type ProfileWorkbenchTarget } from './WorkbenchLinks';

export interface ProfileSummaryProps {
  customer: CustomerRecord;
  data: CustomerData;
  status: CustomerStatus;
  levelText: string;
  onRetry?: () => void;
  onOpenWorkbench(target: ProfileWorkbenchTarget): void;
  onOpenSection(key: ProfileSectionKey): void;
}

// The bound customer's profile, each field showing its own loading and failure state.
export function ProfileSummary({
  customer,
  data,
  status,
  levelText,
  onRetry,
  onOpenWorkbench,
  onOpenSection,
}: ProfileSummaryProps) {
  const statuses = keyStatusMap(status);
  const detail = asFields(data.detail);
  const money = asFields(data.money);
  const balance = asFields(data.balance);
  const name = customerName(detail, customer);
  const addresses = addressesOf(data.addresses);
  const contacts = agentsOf(data.contacts);
  const t = profileTexts;
  const valueStats: Stat[] = [
    { label: t.paid, status: statuses.money, value: () => formatMoney(money.totalMoneySum) },
    {
      label: t.averageOrder,
      status: statuses.money,
      value: () => formatMoney(money.orderMoneyAvg),
    },
    { label: t.intimacy, status: statuses.intimacy, value: () => formatIntimacy(data.intimacy) },
  ];
  const assetStats: Stat[] = [
    {
      label: t.prepaidBalance,
      status: statuses.balance,
      value: () => formatMoney(amountOf(balance.balanceYuan) ?? detail.preMoney),
    },
    {
      label: t.coupons,
      status: statuses.coupon,
      value: () => countText(asFields(data.coupon).standByNum),
    },
    { label: t.points, status: statuses.points, value: () => String(amountOf(data.points) ?? 0) },
  ];
  const summaries = {
    store: byStatus(statuses.stores, t.failed, () => storesSummary(data.stores) || t.noStores),
    belong: byStatus(statuses.contacts, t.failed, () =>
      contacts.length > 0 ? `${contacts.length}${t.agentsUnit}` : t.noBelong,
    ),
    address: byStatus(statuses.addresses, t.failed, () => `${addresses.length}${t.addressesUnit}`),
  };
  return (
    <>
      {status.failed.length > 0 && onRetry && <PartialFailureCard onRetry={onRetry} />}
      <IdentityCard
        name={name}
        levelText={levelText}
        phone={customerPhone(detail, customer)}
        wxid={idOf(customer.wx_id)}
        detailStatus={statuses.detail}
      />
      <StatsCard title={t.valueCard} stats={valueStats} />
      <StatsCard title={t.assetsCard} stats={assetStats} />
      <DefaultAddressCard addresses={addresses} status={statuses.addresses} customerName={name} />
      <SectionsCard summaries={summaries} onOpenSection={onOpenSection} />
      <WorkbenchLinks onOpenWorkbench={onOpenWorkbench} />
    </>
  );
}
