// A login token brought in by the page address ("token", else "erp_token", in the search part or
// the hash's query) is stored and then removed from the address.
import { writeToken } from './loginStorage';

const tokenParams = ['token', 'erp_token'];

export interface AddressOptions {
  token: string;
  wxId: string;
}

// The hash's query: after "?" up to a further "#".
export function hashQuery(hash: string): { before: string; query: string; after: string } {
  const mark = hash.indexOf('?');
  if (mark < 0) return { before: hash, query: '', after: '' };
  const end = hash.indexOf('#', mark + 1);
  return {
    before: hash.slice(0, mark),
    query: end < 0 ? hash.slice(mark + 1) : hash.slice(mark + 1, end),
    after: end < 0 ? '' : hash.slice(end),
  };
}

export function readAddressOptions(location: Pick<Location, 'search' | 'hash'>): AddressOptions {
  const search = new URLSearchParams(location.search);
  const hash = new URLSearchParams(hashQuery(location.hash).query);
  const param = (name: string) => search.get(name) ?? hash.get(name);
  return { token: param('token') ?? param('erp_token') ?? '', wxId: param('wx_id') ?? '' };
}

function parameterName(piece: string): string {
  const name = piece.split('=')[0].replaceAll('+', ' ');
  try {
    return decodeURIComponent(name);
  } catch {
    return name;
  }
}

// The other parameters stay exactly as written, in their order.
function withoutTokens(query: string): string {
  const kept = query
    .replace(/^\?/, '')
    .split('&')
    .filter((piece) => piece !== '' && !tokenParams.includes(parameterName(piece)));
  return kept.length === 0 ? '' : `?${kept.join('&')}`;
}

export function strippedAddress(location: Pick<Location, 'pathname' | 'search' | 'hash'>): string {
  const { before, query, after } = hashQuery(location.hash);
  const hash = location.hash.includes('?')
    ? `${before}${withoutTokens(query)}${after}`
    : location.hash;
  return `${location.pathname}${withoutTokens(location.search)}${hash}`;
}

// Runs once at start-up, before the bridge exists.
export function takeAddressToken(window: Window): AddressOptions {
  const options = readAddressOptions(window.location);
  writeToken(options.token);
  try {
    window.history.replaceState(window.history.state, '', strippedAddress(window.location));
  } catch {
    // The address keeps its token; the login does not depend on it.
  }
  return options;
}
