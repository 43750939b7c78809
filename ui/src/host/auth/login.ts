// The operator's login: the password digest goes to "/api/login", the user record to storage,
// the token to the shell.
import { sha256 } from 'js-sha256';
import { backendRequest } from '../fetch/backendRequest';
import { forgetCredential, handOffLogin, supersededHandOff } from './credential';
import { clearUserFields, tokenOf, writeUserFields } from './loginStorage';
import { member, isFields } from '../../fields/readers';

export const loginPath = '/api/login';

export const loginMessages = {
  failed: '登录失败，请重试',
  wrongCredentials: '账号或密码错误',
  network: '网络异常，请重试',
  expired: '登录已失效，请重新登录',
} as const;

// Each character is taken as one byte, as the backend expects.
export function passwordDigest(password: string): string {
  return sha256(Array.from({ length: password.length }, (_, i) => password.charCodeAt(i) & 0xff));
}

export type LoginOutcome = { ok: true } | { ok: false; message: string };

export async function login(fields: { username: string; password: string }): Promise<LoginOutcome> {
  let answer: unknown;
  try {
    answer = await backendRequest(loginPath, {
      method: 'POST',
      body: { username: fields.username, password: passwordDigest(fields.password) },
      form: true,
      withToken: false,
    });
  } catch (error) {
    const network = (error as Error | undefined)?.name === 'ToolbarNetworkError';
    return { ok: false, message: network ? loginMessages.network : loginMessages.failed };
  }
  const user = member(answer, 'user');
  if (!isFields(user)) return { ok: false, message: loginMessages.wrongCredentials };
  writeUserFields(user);
  const handedOff = await handOffLogin(tokenOf(user), user);
  if (!handedOff.ok) {
    // An overtaken hand-off leaves storage to the logout or the newer login that overtook it.
    if (handedOff.error !== supersededHandOff) clearUserFields();
    return { ok: false, message: loginMessages.failed };
  }
  return { ok: true };
}

// The shell is not told: used when the shell itself ended the login.
export function logOutLocally(): void {
  clearUserFields();
  forgetCredential();
}
