// The page's record of the credential it handed to the shell, and the commands that hand it over
// (`cred_set`) and take it back (`cred_clear`).
import { CredentialHandoffError } from '../fetch/errors';
import { isInsideShell, loadFrameworkApi } from '../transport/frameworkApi';
import { readToken } from './loginStorage';
import { amountOf, member, isFields, wordedText, type Fields } from '../../fields/readers';

interface HandedOff {
  token: string;
  user: Record<string, unknown>;
}

let handedOff: HandedOff | undefined;
let cleared = false;
let generation: number | null = null;
let tokenInFlight = '';
// A logout starts a new login lifetime; answers of hand-offs made before it change nothing.
let lifetime = 0;
let handOffsStarted = 0;
let lastHandOffApplied = 0;

// The answer of a hand-off that a logout or a newer hand-off overtook.
export const supersededHandOff = 'superseded';

export interface CredentialResult {
  ok: boolean;
  error?: string;
  skipped?: boolean;
  cleared?: boolean;
  generation: number | null;
}

// The shell writes generations as numbers only.
const generationOf = (value: unknown) => amountOf(value, { numbersOnly: true });
const noGeneration = -1;

export function heldGeneration(): number | null {
  return generation;
}

// The shell's generation is taken as given: a restarted collector counts anew, possibly lower.
// -1 is the shell's "no generation" and leaves the held one.
export function noteGeneration(value: unknown): number | null {
  const given = generationOf(value);
  if (given !== null && given !== noGeneration) generation = given;
  return generation;
}

// A hand-off that the shell accepted after a logout had begun: the shell now holds a login that the
// operator ended, under the generation given here.
type OvertakenListener = (generation: unknown) => void;
const overtakenListeners = new Set<OvertakenListener>();

export function onOvertakenHandOff(listener: OvertakenListener): () => void {
  overtakenListeners.add(listener);
  return () => overtakenListeners.delete(listener);
}

export function forgetCredential(): void {
  handedOff = undefined;
  cleared = true;
  generation = null;
  lifetime += 1;
}

// Whether the stored token is a login that came after the one handed off here: an event about the
// handed-off login must leave it alone.
export function isNewerLogin(storedToken: string): boolean {
  return storedToken !== '' && handedOff !== undefined && handedOff.token !== storedToken;
}

export function credentialSnapshot() {
  return {
    handedOff: handedOff !== undefined,
    cleared,
    token: handedOff?.token ?? '',
    generation,
  };
}

// For tests: a fresh page.
export function resetCredentialRecord(): void {
  handedOff = undefined;
  cleared = false;
  generation = null;
  tokenInFlight = '';
  lifetime = 0;
  handOffsStarted = 0;
  lastHandOffApplied = 0;
}

// The shell's answer; one that is no record, or says it failed, is a refusal with its reason.
async function invokeShell(
  command: string,
  args: Record<string, unknown>,
): Promise<{ ok: true; answer: Fields } | { ok: false; error: string }> {
  const api = await loadFrameworkApi(window);
  const answer: unknown = await api!.invoke(command, args);
  if (!isFields(answer) || answer.ok === false) {
    return { ok: false, error: wordedText(member(answer, 'error')) || 'rejected' };
  }
  return { ok: true, answer };
}

export async function setHostCredential(
  token: string | null | undefined,
  user?: Record<string, unknown> | null,
): Promise<CredentialResult> {
  if (!token) {
    handedOff = undefined;
    return { ok: false, error: 'no_token', generation };
  }
  if (!isInsideShell(window)) {
    handedOff = { token, user: user ?? {} };
    cleared = false;
    return { ok: true, generation };
  }
  // A token stored when the hand-off began and gone at its answer was logged out in another window.
  const started = { lifetime, order: ++handOffsStarted, stored: readToken() === token };
  let reply;
  try {
    reply = await invokeShell('cred_set', { token, user: user ?? {} });
  } catch {
    return { ok: false, error: 'network', generation };
  }
  if (started.lifetime !== lifetime || (started.stored && readToken() === '')) {
    if (reply.ok) {
      const given = reply.answer.generation;
      overtakenListeners.forEach((listener) => listener(given));
    }
    return { ok: false, error: supersededHandOff, generation };
  }
  if (started.order < lastHandOffApplied) {
    return { ok: false, error: supersededHandOff, generation };
  }
  if (!reply.ok) return { ok: false, error: reply.error, generation };
  lastHandOffApplied = started.order;
  handedOff = { token, user: user ?? {} };
  cleared = false;
  noteGeneration(reply.answer.generation);
  return { ok: true, generation };
}

// While its answer is out, a hand-off's token is in flight: the shell's "authed" for it, which
// may come before the answer, hands nothing off again.
async function handOffInFlight(
  token: string,
  user?: Record<string, unknown> | null,
): Promise<CredentialResult> {
  tokenInFlight = token;
  try {
    return await setHostCredential(token, user);
  } finally {
    if (tokenInFlight === token) tokenInFlight = '';
  }
}

export async function handOffCredential(
  token: string | null | undefined,
  user?: Record<string, unknown> | null,
): Promise<CredentialResult> {
  const needed =
    !!token && token !== tokenInFlight && (handedOff === undefined || handedOff.token !== token);
  if (!needed) return { ok: false, skipped: true, generation };
  return handOffInFlight(token, user);
}

// A login hands its token off even when it is the one handed off already.
export const handOffLogin = handOffInFlight;

export async function clearHostCredential(): Promise<CredentialResult> {
  if (!isInsideShell(window)) {
    forgetCredential();
    return { ok: true, cleared: true, generation };
  }
  // A hand-off begun meanwhile is the next login's: the answer of this clear leaves it alone.
  const handOffsBefore = handOffsStarted;
  let reply;
  try {
    reply = await invokeShell('cred_clear', {});
  } catch {
    return { ok: false, cleared: false, error: 'network', generation };
  }
  if (!reply.ok) return { ok: false, cleared: false, error: reply.error, generation };
  const { answer } = reply;
  const wasCleared = answer.cleared !== false;
  if (wasCleared && handOffsStarted === handOffsBefore) {
    forgetCredential();
    noteGeneration(answer.generation);
  }
  return {
    ok: true,
    cleared: wasCleared,
    generation: generationOf(answer.generation) ?? generation,
  };
}

export function requireCredentialHandoff(path: string): true {
  if (!isInsideShell(window) || handedOff !== undefined) return true;
  throw new CredentialHandoffError(path);
}
