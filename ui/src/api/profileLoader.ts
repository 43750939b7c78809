// Loads the ten profile keys of one customer with bounded concurrency, reporting piece by piece.
import { createTaskLimiter } from './taskLimiter';
import { asFields, firstOf, idOf, type Fields } from '../fields/readers';

export const profileKeys = [
  'detail',
  'money',
  'intimacy',
  'points',
  'coupon',
  'balance',
  'addresses',
  'stores',
  'belong',
  'contacts',
] as const;
export type ProfileKey = (typeof profileKeys)[number];
const keyFields: ProfileKey[] = [
  'detail',
  'money',
  'intimacy',
  'points',
  'coupon',
  'balance',
  'addresses',
];
export const dataReadyKeys: ProfileKey[] = ['detail', 'money', 'balance', 'addresses'];

const keyTimeoutMs = 20000;
const secondaryTimeoutMs = 6000;

export interface ProfileFetchers {
  fetchDetail(ids: { wxid?: string; unionId?: string; timeout?: number }): Promise<unknown>;
  fetchIntimacy(kefuWxId: unknown, unionId: unknown, timeout?: number): Promise<unknown>;
  fetchPoints(unionId: unknown, timeout?: number): Promise<unknown>;
  fetchCouponNum(unionId: unknown, timeout?: number): Promise<unknown>;
  fetchMoney(customerId: unknown, timeout?: number): Promise<unknown>;
  fetchBalance(customerId: unknown, timeout?: number): Promise<unknown>;
  fetchAddresses(customerId: unknown, timeout?: number): Promise<unknown>;
  fetchTintmoorStore(unionId: unknown, timeout?: number): Promise<unknown>;
  fetchQuillNookStore(unionId: unknown, timeout?: number): Promise<unknown>;
  fetchBelong(ids: { wxid?: string; unionId?: string; timeout?: number }): Promise<unknown>;
  fetchContacts(wxid: unknown, timeout?: number): Promise<unknown>;
}

export interface ProfileStatus {
  pending: ProfileKey[];
  failed: ProfileKey[];
}

export interface KeySettled {
  okCount: number;
  failed: ProfileKey[];
  network: boolean;
  firstError: unknown;
  firstFailedField: ProfileKey | '';
}

export interface ProfileLoadOptions extends ProfileFetchers {
  customer: Fields;
  service: { wxId?: string };
  limit?: number;
  onPatch?(patch: Partial<Record<ProfileKey, unknown>>): void;
  onStatus?(status: ProfileStatus): void;
  onKeySettled?(summary: KeySettled): void;
  onAuthError?(error: unknown): void;
}

export function keyStatusMap(
  status: ProfileStatus,
): Record<ProfileKey, 'failed' | 'pending' | 'ready'> {
  return Object.fromEntries(
    profileKeys.map((key) => [
      key,
      status.failed.includes(key) ? 'failed' : status.pending.includes(key) ? 'pending' : 'ready',
    ]),
  ) as Record<ProfileKey, 'failed' | 'pending' | 'ready'>;
}

const nameOf = (error: unknown) => (error as { name?: unknown } | null)?.name;

export async function loadCustomerProfile(options: ProfileLoadOptions): Promise<void> {
  const schedule = createTaskLimiter(options.limit ?? 4);
  const pending = new Set<ProfileKey>(profileKeys);
  const failed = new Set<ProfileKey>();
  const succeeded = new Set<ProfileKey>();
  const errors: [ProfileKey, unknown][] = [];
  let authReported = false;

  const report = () =>
    options.onStatus?.({
      pending: profileKeys.filter((key) => pending.has(key)),
      failed: profileKeys.filter((key) => failed.has(key)),
    });
  const offerAuthError = (error: unknown) => {
    if (authReported || nameOf(error) !== 'ToolbarAuthError') return;
    authReported = true;
    options.onAuthError?.(error);
  };
  const succeed = (key: ProfileKey, value: unknown) => {
    pending.delete(key);
    failed.delete(key);
    succeeded.add(key);
    report();
    options.onPatch?.({ [key]: value });
  };
  const fail = (key: ProfileKey, error: unknown) => {
    pending.delete(key);
    failed.add(key);
    errors.push([key, error]);
    report();
    offerAuthError(error);
  };
  const run = (key: ProfileKey, task: () => Promise<unknown>, front = false) =>
    schedule(task, { front }).then(
      (value) => succeed(key, value),
      (error: unknown) => fail(key, error),
    );

  report();
  const unionId = firstOf(options.customer, ['union_id'], idOf);
  const wxid = firstOf(options.customer, ['wx_id'], idOf);
  const serviceWxId = options.service.wxId;
  const detail = schedule(() =>
    options.fetchDetail({ wxid: serviceWxId, unionId, timeout: keyTimeoutMs }),
  );
  const keyRuns = [
    run('intimacy', () => options.fetchIntimacy(serviceWxId, unionId, keyTimeoutMs)),
    run('points', () => options.fetchPoints(unionId, keyTimeoutMs)),
    run('coupon', () => options.fetchCouponNum(unionId, keyTimeoutMs)),
  ];
  const storeParts = [
    schedule(() => options.fetchTintmoorStore(unionId, secondaryTimeoutMs)),
    schedule(() => options.fetchQuillNookStore(unionId, secondaryTimeoutMs)),
  ];
  const stores = Promise.allSettled(storeParts).then(([tintmoor, quillNook]) => {
    [tintmoor, quillNook].forEach(
      (part) => part.status === 'rejected' && offerAuthError(part.reason),
    );
    if (tintmoor.status === 'rejected' && quillNook.status === 'rejected') {
      fail('stores', tintmoor.reason);
    } else {
      succeed('stores', {
        tintmoor: tintmoor.status === 'fulfilled' ? tintmoor.value : null,
        quillNook: quillNook.status === 'fulfilled' ? quillNook.value : null,
      });
    }
  });
  const secondary = [
    stores,
    run('belong', () => options.fetchBelong({ wxid, unionId, timeout: secondaryTimeoutMs })),
    run('contacts', () => options.fetchContacts(wxid, secondaryTimeoutMs)),
  ];

  const dependents = detail.then(
    (value) => {
      succeed('detail', value);
      const customerId = firstOf(asFields(value), ['customerId'], idOf);
      const dependentKeys: ProfileKey[] = ['money', 'balance', 'addresses'];
      if (customerId === '') {
        dependentKeys.forEach((key) => pending.delete(key));
        report();
        return;
      }
      return Promise.all([
        run('money', () => options.fetchMoney(customerId, keyTimeoutMs), true),
        run('balance', () => options.fetchBalance(customerId, keyTimeoutMs), true),
        run('addresses', () => options.fetchAddresses(customerId, keyTimeoutMs), true),
      ]);
    },
    (error: unknown) => {
      fail('detail', error);
      (['money', 'balance', 'addresses'] as const).forEach((key) => fail(key, error));
    },
  );

  await Promise.all([...keyRuns, dependents]);
  const keyErrors = errors.filter(([key]) => keyFields.includes(key));
  options.onKeySettled?.({
    okCount: keyFields.filter((key) => succeeded.has(key)).length,
    failed: keyFields.filter((key) => failed.has(key)),
    network: keyErrors.some(([, error]) => nameOf(error) === 'ToolbarNetworkError'),
    firstError: keyErrors[0]?.[1] ?? null,
    firstFailedField: keyErrors[0]?.[0] ?? '',
  });
  await Promise.all(secondary);
}
