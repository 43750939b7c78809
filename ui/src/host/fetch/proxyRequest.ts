// Turns fetch-style arguments into the arguments of the shell's proxy commands.
import { jsonOfText } from '../../fields/readers';

export const placeholderOrigin = 'http://upstream.invalid';
const placeholderHost = new URL(placeholderOrigin).host;

export interface ProxyTarget {
  path: string;
  query: Record<string, string>;
}

export function splitAddress(address: string | URL): ProxyTarget {
  const text = String(address);
  const absolute = text.startsWith('http://') || text.startsWith('https://');
  const url = new URL(
    absolute ? text : `${placeholderOrigin}${text.startsWith('/') ? '' : '/'}${text}`,
  );
  if (absolute || url.host !== placeholderHost) {
    throw new Error(`host proxy refuses absolute upstream url: ${text}`);
  }
  return { path: url.pathname, query: Object.fromEntries(url.searchParams) };
}

// The shell sets the content type from the body kind.
export function proxyHeaders(headers: Record<string, string> | undefined): Record<string, string> {
  return Object.fromEntries(
    Object.entries(headers ?? {}).filter(([name]) => name.toLowerCase() !== 'content-type'),
  );
}

export interface MultipartPart {
  field: string;
  filename: string;
  contentType: string;
  dataBase64: string;
}

export type BodyKind = 'none' | 'json' | 'text' | 'multipart';

export interface ProxyBody {
  bodyKind: BodyKind;
  body: unknown;
  multipart?: MultipartPart[];
}

const base64SliceBytes = 32768;

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let start = 0; start < bytes.length; start += base64SliceBytes) {
    binary += String.fromCharCode(...bytes.subarray(start, start + base64SliceBytes));
  }
  return btoa(binary);
}

async function partOf(field: string, value: FormDataEntryValue): Promise<MultipartPart> {
  if (typeof value === 'string') {
    return {
      field,
      filename: '',
      contentType: 'text/plain; charset=utf-8',
      dataBase64: bytesToBase64(new TextEncoder().encode(value)),
    };
  }
  return {
    field,
    filename: value.name || '',
    contentType: value.type || 'application/octet-stream',
    dataBase64: bytesToBase64(new Uint8Array(await value.arrayBuffer())),
  };
}

export async function proxyBody(body: unknown): Promise<ProxyBody> {
  if (body === undefined || body === null) return { bodyKind: 'none', body: null };
  if (typeof body === 'string') {
    const json = jsonOfText(body);
    return json === undefined ? { bodyKind: 'text', body } : { bodyKind: 'json', body: json };
  }
  if (body instanceof FormData) {
    const parts = [...body.entries()].map(([field, value]) => partOf(field, value));
    return { bodyKind: 'multipart', body: null, multipart: await Promise.all(parts) };
  }
  return { bodyKind: 'json', body };
}
