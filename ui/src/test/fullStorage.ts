// Local storage that from now on takes nothing needing more room than it holds already.
import { vi } from 'vitest';

export function fillStorage(): void {
  const size = (key: string, value: string | null) =>
    value === null ? 0 : key.length + value.length;
  const used = () => Object.entries(localStorage).reduce((n, [k, v]) => n + size(k, v), 0);
  const room = used();
  const setItem = Storage.prototype.setItem;
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key, value) {
    if (used() - size(key, this.getItem(key)) + size(key, value) > room) {
      throw new DOMException('full', 'QuotaExceededError');
    }
    setItem.call(this, key, value);
  });
}
