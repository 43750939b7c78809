// The login as kept in the local storage that every sidebar shares. A storage failure reads as
// absent and skips the write.
import { guardedLocalStorage } from './guardedStorage';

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

export function writeToken(token: unknown): void {
  if (typeof token === 'string' && token !== '') writeItem('token', token);
}

// Only the user keys are written: the backend's record does not choose what the page stores.
export function writeUserFields(user: Record<string, unknown>): void {
  for (const key of userFieldKeys) {
    const value = user[key];
    if (value !== null && value !== undefined) writeItem(key, String(value));
  }
}

export function readUserFields(): UserFields {
  return Object.fromEntries(userFieldKeys.map((key) => [key, readItem(key)])) as UserFields;
}

export function clearUserFields(): void {
  userFieldKeys.forEach(removeItem);
}
