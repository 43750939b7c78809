// The login as kept in the local storage that every sidebar shares. A storage failure reads as
// absent and skips the write.
import { guardedLocalStorage } from './guardedStorage';
import { ownMember, idOf } from '../../fields/readers';

export const userFieldKeys = [
  'user_uid',
  'username',
  'nickname',
  'token',
  'isChangPwd',
  'uid',
] as const;
export type UserFields = Record<(typeof userFieldKeys)[number], string | null>;

const storage = () => guardedLocalStorage(window);

export function readItem(key: string): string | null {
  return storage().getItem(key);
}

export function writeItem(key: string, value: string): void {
  storage().setItem(key, value);
}

export function removeItem(key: string): void {
  storage().removeItem(key);
}

export function readToken(): string {
  return readItem('token') ?? '';
}

// A token of blanks is none: it must not take the place of the stored one. Requests carry the
// stored token, so one that a full storage refuses leaves none rather than the previous account's.
export function writeToken(token: unknown): void {
  if (typeof token !== 'string' || token.trim() === '') return;
  writeItem('token', token);
  if (readToken() !== token) removeItem('token');
}

// A user record's token, a number as its text: what is stored is what goes to the shell.
export function tokenOf(user: Record<string, unknown>): string {
  return idOf(ownMember(user, 'token'));
}

// The names the account sheet shows: a flag there is no name, never "true".
const nameKeys: readonly string[] = ['username', 'nickname'];

// The members beside the token, the ids the requests carry before the names the sheet shows, so
// that a full storage leaves out a name before an id.
const memberKeys = ['uid', 'user_uid', 'username', 'nickname', 'isChangPwd'] as const;

function storedText(user: Record<string, unknown>, key: string): string {
  const value = ownMember(user, key);
  return typeof value === 'boolean' && !nameKeys.includes(key) ? String(value) : idOf(value);
}

// Only the user keys are written, and only texts, numbers and flags: the backend's record does not
// choose what the page stores, and a record of it never shows as "[object Object]". The record is
// the whole account, so the previous account's members go first: neither a key the record leaves
// without a value nor a write a full storage refuses keeps one. The token alone is only replaced,
// as it may come apart from the record and its removal logs out the other sidebars; being the
// login itself, it is written first, into all the room the previous account left.
export function writeUserFields(user: Record<string, unknown>): void {
  memberKeys.forEach(removeItem);
  writeToken(tokenOf(user));
  for (const key of memberKeys) {
    const text = storedText(user, key);
    if (text !== '') writeItem(key, text);
  }
}

// The ids tell accounts apart, read alike whether the backend sent them as numbers or texts; a
// record or a storage that leaves an id out tells nothing by it.
const accountIdKeys = ['uid', 'user_uid'] as const;

export function isAnotherAccount(held: UserFields, user: Record<string, unknown>): boolean {
  return accountIdKeys.some((key) => {
    const next = idOf(ownMember(user, key));
    const known = held[key] ?? '';
    return next !== '' && known !== '' && next !== known;
  });
}

export function readUserFields(): UserFields {
  return Object.fromEntries(userFieldKeys.map((key) => [key, readItem(key)])) as UserFields;
}

export function clearUserFields(): void {
  userFieldKeys.forEach(removeItem);
}
