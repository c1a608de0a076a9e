// The test server: right content types, and nothing outside its root folder.
//   node --test tests/web/serve.test.mjs
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { startServer } from './serve.mjs';

// A raw request: node's http client sends the path exactly as given (no "..", "%2e"
// clean-up), like a hostile client would.
function get(port, rawPath, method = 'GET', headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: rawPath, method, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'serve-test-'));
const root = path.join(work, 'site');
const secret = path.join(work, 'secret.txt');
fs.mkdirSync(path.join(root, 'icons'), { recursive: true });
fs.writeFileSync(path.join(root, 'index.html'), '<!doctype html><title>root</title>');
fs.writeFileSync(path.join(root, 'digger.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
fs.writeFileSync(path.join(root, 'digger.data'), Buffer.alloc(1000, 7));
fs.writeFileSync(path.join(root, 'digger.js'), 'var x = 1;');
fs.writeFileSync(path.join(root, 'manifest.webmanifest'), '{}');
fs.writeFileSync(path.join(root, 'bundle.json'), '{}');
fs.writeFileSync(path.join(root, 'icons', 'icon-192.png'), 'png');
fs.writeFileSync(path.join(root, 'icons', 'index.html'), 'icons index');
fs.writeFileSync(secret, 'outside the root');
fs.symlinkSync(secret, path.join(root, 'link-out.txt'));
fs.symlinkSync(work, path.join(root, 'dir-out'));

const { server, port, url } = await startServer(root);
test.after(() => {
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

test('port 0 picks a free port and the URL names it', () => {
  assert.ok(port > 0);
  assert.equal(url, `http://127.0.0.1:${port}/`);
});

test('content types of the site files', async () => {
  const expected = {
    '/digger.wasm': 'application/wasm',
    '/digger.data': 'application/octet-stream',
    '/manifest.webmanifest': 'application/manifest+json; charset=utf-8',
    '/digger.js': 'text/javascript; charset=utf-8',
    '/index.html': 'text/html; charset=utf-8',
    '/bundle.json': 'application/json; charset=utf-8',
    '/icons/icon-192.png': 'image/png',
  };
  for (const [p, type] of Object.entries(expected)) {
    const r = await get(port, p);
    assert.equal(r.status, 200, p);
    assert.equal(r.headers['content-type'], type, p);
    assert.equal(Number(r.headers['content-length']), fs.statSync(path.join(root, p)).size, p);
  }
  const wasm = await get(port, '/digger.wasm');
  assert.deepEqual([...wasm.body], [0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]);
});

test('a folder serves its index.html; without the slash it redirects', async () => {
  const top = await get(port, '/');
  assert.equal(top.status, 200);
  assert.match(top.body.toString(), /<title>root<\/title>/);
  const withQuery = await get(port, '/?source=pwa');
  assert.equal(withQuery.status, 200);
  const redirect = await get(port, '/icons');
  assert.equal(redirect.status, 301);
  assert.equal(redirect.headers.location, '/icons/');
});

test('paths that leave the root are refused', async () => {
  for (const p of ['/../secret.txt', '/icons/../../secret.txt', '/%2e%2e/secret.txt',
                   '/..%2fsecret.txt', '/%2E%2E%2Fsecret.txt', '/icons/%2e%2e/%2e%2e/secret.txt']) {
    const r = await get(port, p);
    assert.equal(r.status, 403, p);
    assert.doesNotMatch(r.body.toString(), /outside the root/, p);
  }
});

test('symbolic links pointing out of the root are refused', async () => {
  for (const p of ['/link-out.txt', '/dir-out/secret.txt']) {
    const r = await get(port, p);
    assert.equal(r.status, 403, p);
    assert.doesNotMatch(r.body.toString(), /outside the root/, p);
  }
});

test('malformed requests: bad escapes, NUL bytes, other methods, missing files', async () => {
  assert.equal((await get(port, '/%E0%A4%A')).status, 400);
  assert.equal((await get(port, '/index.html%00.png')).status, 400);
  const post = await get(port, '/index.html', 'POST');
  assert.equal(post.status, 405);
  assert.equal(post.headers.allow, 'GET, HEAD');
  assert.equal((await get(port, '/nothing-here.js')).status, 404);
  const head = await get(port, '/digger.data', 'HEAD');
  assert.equal(head.status, 200);
  assert.equal(head.headers['content-length'], '1000');
  assert.equal(head.body.length, 0);
});

test('revalidation: the same file answers 304, a changed one 200 with its new bytes', async () => {
  const first = await get(port, '/digger.js');
  assert.equal(first.status, 200);
  assert.ok(first.headers.etag);
  assert.equal(first.headers['cache-control'], 'no-cache');
  const again = await get(port, '/digger.js', 'GET', { 'If-None-Match': first.headers.etag });
  assert.equal(again.status, 304);
  assert.equal(again.body.length, 0);
  fs.writeFileSync(path.join(root, 'digger.js'), 'var x = 22;');
  const changed = await get(port, '/digger.js', 'GET', { 'If-None-Match': first.headers.etag });
  assert.equal(changed.status, 200);
  assert.equal(changed.body.toString(), 'var x = 22;');
});

test('precompressed copies go to clients that take their encoding', async () => {
  const dir = path.join(root, 'packed');
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'game.wasm'), 'original bytes');
  fs.writeFileSync(path.join(dir, 'game.wasm.br'), 'br');
  fs.writeFileSync(path.join(dir, 'game.wasm.gz'), 'gzip!');
  fs.writeFileSync(path.join(dir, 'only.js'), 'only js');
  fs.writeFileSync(path.join(dir, 'only.js.gz'), 'gz');
  fs.symlinkSync(secret, path.join(dir, 'linked.js.gz'));
  fs.writeFileSync(path.join(dir, 'linked.js'), 'linked js');
  fs.writeFileSync(path.join(dir, 'changed.js.gz'), 'old gz');
  fs.writeFileSync(path.join(dir, 'changed.js'), 'changed after the build');
  const past = new Date(Date.now() - 60_000);
  fs.utimesSync(path.join(dir, 'changed.js.gz'), past, past);
  const cases = [
    // [path, Accept-Encoding, expected body, expected Content-Encoding]
    ['/packed/game.wasm', undefined, 'original bytes', undefined],
    ['/packed/game.wasm', 'gzip, deflate, br', 'br', 'br'],
    ['/packed/game.wasm', 'gzip', 'gzip!', 'gzip'],
    ['/packed/game.wasm', 'br;q=0, gzip;q=0.5', 'gzip!', 'gzip'],
    ['/packed/game.wasm', 'br;q=0, gzip;q=0', 'original bytes', undefined],
    ['/packed/game.wasm', '*', 'br', 'br'],
    ['/packed/game.wasm', 'identity', 'original bytes', undefined],
    ['/packed/only.js', 'br, gzip', 'gz', 'gzip'],
    ['/packed/linked.js', 'gzip', 'linked js', undefined], // a link is never sent as a copy
    ['/packed/changed.js', 'gzip', 'changed after the build', undefined], // a stale copy neither
  ];
  for (const [p, accept, body, encoding] of cases) {
    const r = await get(port, p, 'GET', accept === undefined ? {} : { 'Accept-Encoding': accept });
    const label = `${p} with ${accept}`;
    assert.equal(r.status, 200, label);
    assert.equal(r.body.toString(), body, label);
    assert.equal(r.headers['content-encoding'], encoding, label);
    assert.equal(Number(r.headers['content-length']), body.length, label);
    assert.equal(r.headers.vary, 'Accept-Encoding', label);
    assert.equal(r.headers['content-type'], p.endsWith('.wasm') ? 'application/wasm' : 'text/javascript; charset=utf-8', label);
  }
  // Each encoding revalidates against its own tag.
  const br = await get(port, '/packed/game.wasm', 'GET', { 'Accept-Encoding': 'br' });
  const gz = await get(port, '/packed/game.wasm', 'GET', { 'Accept-Encoding': 'gzip', 'If-None-Match': br.headers.etag });
  assert.equal(gz.status, 200);
  const again = await get(port, '/packed/game.wasm', 'GET', { 'Accept-Encoding': 'br', 'If-None-Match': br.headers.etag });
  assert.equal(again.status, 304);
});
