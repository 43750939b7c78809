import { labelFor } from '../../fields/readers';
import type { PageEnv } from './pregenAddress';
import { PregenRequestError } from './pregenRequest';
import { pregenTexts } from './texts';

// Development only: sample drafts and manual answers without a backend.
const mockKey = 'dorl.purchase.pregen.mock';
const disabledKey = 'dorl.purchase.pregen.mock.disabled';
const errorKey = 'dorl.purchase.pregen.mock.error';
const lastManualKey = 'dorl.purchase.pregen.mock.lastManual';
export const mockCooldownMs = 86_400_000;

function read(env: PageEnv, key: string): string | null {
  try {
    return env.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function pregenMockOn(env: PageEnv | undefined): env is PageEnv {
  if (!import.meta.env.DEV || !env) return false;
  const fromAddress = new URLSearchParams(env.location?.search ?? '').get('pregen_mock') === '1';
  return read(env, mockKey) === '1' || fromAddress;
}

let samples: Record<string, unknown>[] | null = null;
const ignored = new Set<string>();

export function mockDraftList(env: PageEnv, now: number): Record<string, unknown> {
  if (read(env, disabledKey) === '1') return { drafts: [], count: 0, enabled: false };
  const at = (minutes: number) => new Date(now + minutes * 60_000).toISOString();
  samples ??= [
    {
      registry_id: 'mock-registry-1',
      session_id: 'mock-session-1',
      customer_wx_id: 'wxid_mock_customer',
      customer_erp_id: '100201',
      signal_rule: '数量+色号',
      signal_summary: '客户说：02 色号再来两支',
      status: 'generated',
      trigger: 'auto',
      session_title: '林小姐',
      created_at: at(-6),
      expires_at: at(44),
    },
    {
      registry_id: 'mock-registry-2',
      customer_wx_id: 'wxid_mock_customer',
      customer_erp_id: '100201',
      signal_rule: '下单关键词',
      signal_summary: '客户说：帮我下单',
      status: 'pending_generation',
      trigger: 'auto',
      session_title: '林小姐',
      created_at: at(-42),
      expires_at: at(8),
    },
  ];
  const drafts = samples.filter((draft) => !ignored.has(String(draft.registry_id)));
  return { drafts, count: drafts.length, enabled: true };
}

export function mockIgnore(registryId: string): { ok: true } {
  if (registryId === '') throw new PregenRequestError(pregenTexts.missingId, 0);
  ignored.add(registryId);
  return { ok: true };
}

export function mockManual(
  env: PageEnv,
  customerWxId: string,
  force: boolean,
  now: number,
): Record<string, unknown> {
  if (customerWxId === '') throw new PregenRequestError(pregenTexts.missingCustomer, 0);
  const error = read(env, errorKey);
  if (error) {
    const [status, text] = labelFor(pregenTexts.mockErrors, error) ?? [
      400,
      pregenTexts.mockOtherError,
    ];
    throw new PregenRequestError(text, status);
  }
  const last = Date.parse(read(env, lastManualKey) ?? '');
  if (!force && Number.isFinite(last) && now - last < mockCooldownMs) {
    return { confirm_required: true, last_generated_at: new Date(last).toISOString() };
  }
  try {
    env.localStorage?.setItem(lastManualKey, new Date(now).toISOString());
  } catch {
    // The cooldown is only a development convenience.
  }
  return {
    confirm_required: false,
    status: 'pending_generation',
    message: pregenTexts.mockSubmitted,
  };
}

export function resetPregenMockForTests(): void {
  samples = null;
  ignored.clear();
}
