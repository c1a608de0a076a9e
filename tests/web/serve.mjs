// A tiny static file server for the web build, on node:http only.
//
//   node tests/web/serve.mjs SITE_DIR [PORT] [HOST]     (PORT 0 or none: a free port)
//
// Prints "serving SITE_DIR at http://HOST:PORT/" once listening. Also imported by the
// browser test (startServer). Serves only regular files inside the root folder: the request
// path is decoded, resolved against the root and refused (403) when it lands outside it,
// including through a symbolic link; NUL bytes and malformed escapes are refused (400).
// Only GET and HEAD; a folder serves its index.html; ETags make unchanged files a 304. A file
// with a precompressed copy beside it (NAME.br, NAME.gz: web/assemble.py writes them) is sent
// as that copy when the request's Accept-Encoding takes it. Binds to 127.0.0.1 unless told
// otherwise.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export const MIME_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.webmanifest': 'application/manifest+json; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
  '.ttf': 'font/ttf',
  '.woff2': 'font/woff2',
};

export function mimeType(file) {
  return MIME_TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
}

function isInside(root, candidate) {
  const rel = path.relative(root, candidate);
  return rel === '' || (!rel.startsWith('..') && !path.isAbsolute(rel));
}

// Maps a request URL's path to a file inside root, or returns an HTTP status to refuse with.
export function resolveRequest(root, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath.split('?')[0].split('#')[0]);
  } catch {
    return { status: 400 };
  }
  if (decoded.includes('\0')) return { status: 400 };
  if (!decoded.startsWith('/')) return { status: 400 };
  // Resolve first, then check: "..", "%2e%2e", backslashes on Windows and the like all end
  // up as a path outside root here.
  const candidate = path.resolve(root, '.' + decoded);
  if (!isInside(root, candidate)) return { status: 403 };
  let real;
  try {
    real = fs.realpathSync(candidate);
  } catch {
    return { status: 404 };
  }
  if (!isInside(root, real)) return { status: 403 }; // a symbolic link pointing out
  let stat = fs.statSync(real);
  if (stat.isDirectory()) {
    if (!decoded.endsWith('/')) return { status: 301, location: urlPath.split('?')[0] + '/' };
    real = path.join(real, 'index.html');
    try {
      stat = fs.statSync(real);
    } catch {
      return { status: 404 };
    }
  }
  if (!stat.isFile()) return { status: 404 };
  return { status: 200, file: real, size: stat.size, mtimeMs: stat.mtimeMs };
}

// The encodings a request's Accept-Encoding takes, in our order of preference (brotli, then
// gzip); "q=0" refuses one, "*" takes any not named.
export function acceptedEncodings(header) {
  const q = new Map();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    if (!name) continue;
    const qp = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    const value = qp ? Number(qp.slice(2)) : 1;
    q.set(name, Number.isFinite(value) ? value : 0);
  }
  const takes = (name) => (q.has(name) ? q.get(name) > 0 : (q.get('*') || 0) > 0);
  return ['br', 'gzip'].filter(takes);
}

const ENCODING_SUFFIX = { br: '.br', gzip: '.gz' };

// The precompressed copy of a file to send for these encodings, or null for the file itself.
// A copy older than its file is stale (the file was changed after the build) and not sent.
function precompressed(target, encodings) {
  for (const encoding of encodings) {
    const copy = target.file + ENCODING_SUFFIX[encoding];
    try {
      const stat = fs.lstatSync(copy); // a link is not one of the build's copies
      if (stat.isFile() && stat.mtimeMs >= target.mtimeMs) return { encoding, file: copy, size: stat.size, mtimeMs: stat.mtimeMs };
    } catch {
      // no copy in this encoding
    }
  }
  return null;
}

// Starts serving root; resolves to { server, port, url, requests } once listening.
// requests is the list of request paths seen, in order, and bytesSent.total the body bytes
// sent so far (the browser test reads both).
export function startServer(root, { port = 0, host = '127.0.0.1', log = null } = {}) {
  const realRoot = fs.realpathSync(path.resolve(root));
  if (!fs.statSync(realRoot).isDirectory()) throw new Error(`${root} is not a folder`);
  const requests = [];
  const bytesSent = { total: 0 }; // response bodies sent, as they went over the wire
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const finish = (status, headers = {}, body = '') => {
      res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', ...headers });
      res.end(req.method === 'HEAD' ? undefined : body);
      if (log) log(`${status} ${req.method} ${req.url}`);
    };
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      return finish(405, { Allow: 'GET, HEAD' }, 'method not allowed\n');
    }
    const target = resolveRequest(realRoot, req.url);
    if (target.status === 301) return finish(301, { Location: target.location }, 'moved\n');
    if (target.status !== 200) return finish(target.status, {}, `${http.STATUS_CODES[target.status]}\n`);
    const copy = precompressed(target, acceptedEncodings(req.headers['accept-encoding']));
    const body = copy || target;
    // Always revalidate (a rebuilt site is picked up on the next load); an unchanged file
    // costs a 304 only. Each encoding is its own representation, with its own tag.
    const etag = `W/"${body.size}-${Math.floor(body.mtimeMs)}${copy ? `-${copy.encoding}` : ''}"`;
    const common = { ETag: etag, 'Cache-Control': 'no-cache', 'X-Content-Type-Options': 'nosniff',
                     Vary: 'Accept-Encoding' };
    if (copy) common['Content-Encoding'] = copy.encoding;
    if (req.headers['if-none-match'] === etag) {
      res.writeHead(304, common);
      res.end();
      if (log) log(`304 ${req.method} ${req.url}`);
      return;
    }
    res.writeHead(200, { ...common, 'Content-Type': mimeType(target.file), 'Content-Length': body.size });
    if (req.method === 'HEAD') {
      res.end();
    } else {
      res.on('finish', () => { bytesSent.total += body.size; });
      const stream = fs.createReadStream(body.file);
      stream.on('error', () => res.destroy());
      stream.pipe(res);
    }
    if (log) log(`200 ${req.method} ${req.url}`);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const actual = server.address().port;
      resolve({ server, port: actual, url: `http://${host}:${actual}/`, requests, bytesSent });
    });
  });
}

// Run directly: serve until interrupted.
if (import.meta.url === pathToFileURL(process.argv[1] || '').href) {
  const [root, portArg = '0', host = '127.0.0.1'] = process.argv.slice(2);
  if (!root) {
    console.error('usage: node serve.mjs SITE_DIR [PORT] [HOST]');
    process.exit(2);
  }
  const port = Number(portArg);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`serve.mjs: bad port ${portArg}`);
    process.exit(2);
  }
  try {
    const { url } = await startServer(root, { port, host, log: (line) => console.log(line) });
    console.log(`serving ${path.resolve(root)} at ${url}`);
  } catch (error) {
    console.error(`serve.mjs: ${error.message}`);
    process.exit(1);
  }
}
