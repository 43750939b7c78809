// The HTTP plumbing that the development backend's services share: the login token of the AI
// paths, bounded request bodies and JSON answers.
export const maxJsonBytes = 1 << 20;

// The token from the header "X-User-Token", else from the cookie that the shell adds.
export function aiToken(request) {
  const header = request.headers['x-user-token'];
  if (typeof header === 'string' && header.trim() !== '') return header.trim();
  return /(?:^|;\s*)user_token=([^;]*)/.exec(request.headers.cookie ?? '')?.[1] ?? '';
}

// The whole body; past `limit` bytes the request is dropped and the answer is `tooLarge()`.
export function readBytes(request, limit = maxJsonBytes, tooLarge = () => new Error('body too large')) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    request.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(tooLarge());
        request.destroy();
        return;
      }
      chunks.push(chunk);
    });
    request.on('end', () => resolve(Buffer.concat(chunks)));
    request.on('error', reject);
  });
}

// A JSON object body ({} when empty); null when the body is not one.
export async function readJson(request) {
  const text = (await readBytes(request)).toString('utf8');
  try {
    const value = text === '' ? {} : JSON.parse(text);
    return value !== null && typeof value === 'object' ? value : null;
  } catch {
    return null;
  }
}

export function sendJson(response, status, body) {
  const text = JSON.stringify(body);
  response.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
  });
  response.end(text);
}
