// Serves a production build of the page the way the desktop shell does: every HTML
// page under the program's content-security policy (the configured directives, read
// from the native source so the two cannot drift, plus the script-src the framework
// adds), and any path that is not a file falls back to /index.html.
//
//   node static_server.mjs <dist-dir> <port>
import { readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

export function configured_policy() {
  const source = readFileSync(resolve(here, '../../../config/app_context.cpp'), 'utf8');
  const body = /configured_content_security_policy\(\)\s*\{([\s\S]*?)\n\}/.exec(source);
  if (!body) throw new Error('the configured policy was not found in config/app_context.cpp');
  const literals = [...body[1].matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]);
  if (literals.length === 0) throw new Error('the configured policy holds no text');
  return literals.join('');
}

const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
  '.webp': 'image/webp',
  '.jpg': 'image/jpeg',
  '.gif': 'image/gif',
  '.svg': 'image/svg+xml',
  '.md': 'text/markdown',
};

function file_for(dist, url) {
  const path = decodeURIComponent(new URL(url, 'http://page').pathname);
  const candidate = normalize(join(dist, path));
  if (candidate.startsWith(dist + '/') && path !== '/') {
    try {
      if (statSync(candidate).isFile()) return candidate;
    } catch {
      // not a file: the shell falls back to the page
    }
  }
  return join(dist, 'index.html');
}

export function serve(dist, port) {
  const root = resolve(dist);
  const policy = `${configured_policy()}; script-src 'self'`;
  const server = createServer((request, response) => {
    const file = file_for(root, request.url ?? '/');
    const type = types[extname(file)] ?? 'application/octet-stream';
    const headers = { 'content-type': type, 'cache-control': 'no-store' };
    if (type === 'text/html') headers['content-security-policy'] = policy;
    response.writeHead(200, headers);
    response.end(readFileSync(file));
  });
  return new Promise((done) => server.listen(port, '127.0.0.1', () => done(server)));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [dist, port] = process.argv.slice(2);
  await serve(dist, Number(port));
}
