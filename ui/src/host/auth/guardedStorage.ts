// Local or session storage whose failures read as absent and whose failed writes are skipped, so
// that a page whose storage is refused still starts.
export function guardedLocalStorage(window: Window): Storage {
  return guardedStorage(() => window.localStorage);
}

export function guardedSessionStorage(window: Window): Storage {
  return guardedStorage(() => window.sessionStorage);
}

function guardedStorage(open: () => Storage): Storage {
  const storage = (): Storage | undefined => {
    try {
      return open();
    } catch {
      return undefined;
    }
  };
  const attempt = <T>(action: (store: Storage) => T, fallback: T): T => {
    try {
      const store = storage();
      return store === undefined ? fallback : action(store);
    } catch {
      return fallback;
    }
  };
  return {
    get length() {
      return attempt((store) => store.length, 0);
    },
    key: (index) => attempt((store) => store.key(index), null),
    getItem: (key) => attempt((store) => store.getItem(key), null),
    setItem: (key, value) => attempt((store) => store.setItem(key, value), undefined),
    removeItem: (key) => attempt((store) => store.removeItem(key), undefined),
    clear: () => attempt((store) => store.clear(), undefined),
  };
}
