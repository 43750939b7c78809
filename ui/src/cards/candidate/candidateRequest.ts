import { firstGiven, wordedText, jsonOfText } from '../../fields/readers';
import { hostFetch } from '../../host/fetch/hostFetch';
import { idSegment } from '../../host/fetch/pathSegment';
import { devAiaBase, pageEnv, type PageEnv } from '../pregen/pregenAddress';
import { candidateTexts as texts } from './texts';

export const defaultPurchaseBase = '/ai-api/v1/purchase/v1';

export function purchaseApiBase(given?: string, env: PageEnv | undefined = pageEnv()): string {
  if (given && given !== defaultPurchaseBase) return given;
  const dev = devAiaBase(env);
  return dev === null ? defaultPurchaseBase : `${dev}/v1/purchase/v1`;
}

export type SelectOutcome = { kind: 'sent' } | { kind: 'stale' } | { kind: 'failed'; text: string };

export interface SelectRequest {
  sessionId: string;
  candidateId: string;
  apiBase?: string;
  getHeaders?: () => Record<string, string> | null | undefined;
  fetchImpl?: (address: string, init: SelectInit) => Promise<Response>;
}

interface SelectInit {
  method: string;
  headers: Record<string, string>;
  credentials: RequestCredentials;
  body: string;
}

function answerText(body: unknown, status: number): string {
  const value = firstGiven(body, ['detail', 'message', 'error']);
  return value === undefined ? texts.failedWithStatus(status) : wordedText(value)
    || texts.failedNote;
}

// Tells the purchase backend which earlier order to repeat.
export async function selectRepurchaseCandidate(request: SelectRequest): Promise<SelectOutcome> {
  const session = idSegment(request.sessionId.trim());
  // Without a session the card would spin for ever: it fails at once instead.
  if (session === null) return { kind: 'failed', text: texts.failedNote };
  const base = purchaseApiBase(request.apiBase).replace(/\/+$/, '');
  const address = `${base}/sessions/${session}/repurchase_candidate_select`;
  const fetchImpl = request.fetchImpl ?? hostFetch;
  let response: Response;
  try {
    response = await fetchImpl(address, {
      method: 'POST',
      headers: {
        ...(request.getHeaders?.() ?? {}),
        'Content-Type': 'application/json',
        Accept: 'application/json',
      },
      credentials: 'include',
      body: JSON.stringify({ candidate_id: request.candidateId.trim() }),
    });
  } catch {
    return { kind: 'failed', text: texts.network };
  }
  if (response.status === 409) return { kind: 'stale' };
  if (response.status >= 200 && response.status <= 299) return { kind: 'sent' };
  const body = jsonOfText(await response.text().catch(() => ''));
  return { kind: 'failed', text: answerText(body, response.status) };
}
