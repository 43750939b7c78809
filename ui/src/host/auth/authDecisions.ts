// The page's decisions on the shell's authentication events and on backend 401 answers.
import { amountOf, isFields, asFields } from '../../fields/readers';

// A generation named by an event or an error: a number, or a text holding one.
export const toGeneration = (value: unknown) => amountOf(value);

export type AuthStateAction =
  | {
      action: 'authed';
      token: string;
      user: Record<string, unknown> | null;
      generation: number | null;
    }
  // `expired`: the generation of the login that ended, when the event is about one.
  | { action: 'reset'; generation?: number | null; expired?: number }
  | { action: 'ignore' };

export function classifyAuthState(payload: unknown, held: number | null): AuthStateAction {
  const event = asFields(payload);
  switch (event.state) {
    case 'authed':
      return {
        action: 'authed',
        token: typeof event.token === 'string' ? event.token : '',
        user: isFields(event.user) ? event.user : null,
        generation: toGeneration(event.generation),
      };
    case 'expired': {
      const previous = toGeneration(event.previous_generation);
      if (previous === null || held === null || previous !== held) return { action: 'ignore' };
      return { action: 'reset', generation: toGeneration(event.generation), expired: previous };
    }
    case 'anonymous':
      return { action: 'reset' };
    default:
      return { action: 'ignore' };
  }
}

export type AuthErrorAction =
  | { action: 'ignore' }
  | { action: 'report'; expected_generation: number }
  | { action: 'login-hint' }
  | { action: 'reset' };

export function classifyAuthError(context: {
  isInside: boolean;
  captured: number | null;
  held: number | null;
  authed: boolean;
}): AuthErrorAction {
  const { isInside, captured, held, authed } = context;
  if (captured !== null) {
    if (held !== null && held !== captured) return { action: 'ignore' };
    return { action: 'report', expected_generation: captured };
  }
  if (!isInside) return { action: 'reset' };
  return authed ? { action: 'ignore' } : { action: 'login-hint' };
}

// A failed draft phase "no_auth" ends the login only for the generation the page holds.
export function isNoAuthForHeldGeneration(
  detail: { generation?: unknown },
  held: number | null,
): boolean {
  const generation = toGeneration(detail.generation);
  if (generation === null) return held === null;
  return held === null || held === generation;
}
