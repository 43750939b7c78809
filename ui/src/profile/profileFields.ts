// What the profile cards read of the customer data: names, addresses, stores and agents.
import {
  isFields,
  asFields,
  firstOf,
  idOf,
  countOf,
  listOf,
  firstOfEach,
  type Fields,
} from '../fields/readers';
import type { CustomerRecord } from '../session/customerTypes';
import { profileTexts } from './texts';

const recordsOf = (value: unknown): Fields[] => listOf(value).filter(isFields);

export function customerName(detail: Fields, customer: CustomerRecord): string {
  return (
    idOf(detail.name) ||
    firstOf(customer, ['remark_name', 'nickname'], idOf) ||
    profileTexts.unknownCustomer
  );
}

export function customerPhone(detail: Fields, customer: CustomerRecord): string {
  return idOf(detail.mobile) || idOf(customer.phone);
}

export const addressReceiver = (address: Fields) =>
  firstOf(address, ['receiver', 'name', 'consignee'], idOf);
export const addressPhone = (address: Fields) => firstOf(address, ['mobile', 'phone', 'tel'], idOf);
export const addressText = (address: Fields) =>
  firstOf(address, ['address', 'fullAddress', 'detailAddress', 'addressDetail', 'addr'], idOf);

// The default flag is whichever of its names is present; true, 1 and "1" mean default.
export function isDefaultAddress(address: Fields): boolean {
  const flag = ['isDefault', 'is_default', 'default']
    .map((name) => address[name])
    .find((value) => value !== undefined && value !== null);
  return flag === true || flag === 1 || flag === '1';
}

// An address or an agent that names nothing is no entry: no empty card, chip or count.
export const addressesOf = (value: unknown): Fields[] =>
  recordsOf(value).filter((address) =>
    [addressReceiver, addressPhone, addressText].some((read) => read(address) !== ''),
  );

export function defaultAddress(addresses: Fields[]): Fields | null {
  return addresses.find(isDefaultAddress) ?? addresses[0] ?? null;
}

export const joinContact = (receiver: string, phone: string) =>
  phone === '' ? receiver : `${receiver} ${phone}`;

// What is no count reads as a missing one: 0.
export const countText = (value: unknown) => String(countOf(value) ?? 0);

export function storesSummary(stores: unknown): string {
  const { tintmoor, quillNook } = asFields(stores);
  const { quillNookPrefix, courseUnit, tintmoorPrefix } = profileTexts;
  const parts: string[] = [];
  if (isFields(quillNook)) {
    parts.push(`${quillNookPrefix}${countText(quillNook.buyCourse)}${courseUnit}`);
  }
  if (isFields(tintmoor)) parts.push(`${tintmoorPrefix}${countText(tintmoor.worksOnCount)}`);
  return parts.join(profileTexts.partSeparator);
}

export const agentName = (agent: Fields) =>
  firstOf(agent, ['remark_name', 'nickname', 'name', 'wx_id'], idOf);

// An agent is one chat account, taken once as first listed; one known by a name alone stands for
// itself (a trimmed id never starts with a blank).
export function agentsOf(value: unknown): Fields[] {
  const agents = recordsOf(value).filter((agent) => agentName(agent) !== '');
  return firstOfEach(agents, (agent) => idOf(agent.wx_id) || ` ${agents.indexOf(agent)}`);
}

// Blank ids or names never match, so a belong record without a name marks no one by name. A
// chat account the list names twice belongs when any of its listings says so.
export function isBelongingAgent(agent: Fields, belong: Fields, contacts: unknown = []): boolean {
  const same = (a: unknown, b: unknown) => idOf(a) !== '' && idOf(a) === idOf(b);
  const listings = recordsOf(contacts).filter((entry) => same(entry.wx_id, agent.wx_id));
  return [agent, ...listings].some(
    (listing) => same(listing.wx_id, belong.wx_id) || same(listing.name, belong.name),
  );
}
