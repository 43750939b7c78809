// Serves one built page folder on loopback, as the shell's asset table would: unknown paths fall
// back to the document. Given the backend's origin (read at each call), the page's "/api/" and
// "/ai-api/" calls go on to it, as the shell's proxy sends them (for browsers that the suite
// cannot route itself).
import { createServer, request as forward } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';

const contentTypes = {
  '.html': 'text/html',
  '.css': 'text/css',
  '.js': 'text/javascript',
};

function passOn(backendOrigin, request, response) {
  const { hostname, port } = new URL(backendOrigin);
  const { method, url, headers } = request;
  const upstream = forward({ hostname, port, method, path: url, headers }, (answer) => {
    response.writeHead(answer.statusCode, answer.headers);
    answer.pipe(response);
  });
  upstream.on('error', () => response.destroy());
  request.pipe(upstream);
}

export async function serveFolder(folder, backendOrigin = () => '') {
  const root = normalize(folder + sep);
  const server = createServer(async (request, response) => {
    if (backendOrigin() !== '' && /^\/(ai-)?api\//.test(request.url)) {
      passOn(backendOrigin(), request, response);
      return;
    }
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    const inside = file.startsWith(root);
    const found = inside ? await readFile(file).catch(() => undefined) : undefined;
    const served = found ?? (await readFile(join(root, 'index.html')));
    const type = found ? (contentTypes[extname(file)] ?? 'application/octet-stream') : 'text/html';
    response.writeHead(200, { 'content-type': type });
    response.end(served);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
