// web/assemble.py: copies the page into a site folder, versions it, stamps the service
// worker and describes the site in bundle.json.
//   node --test tests/web/assemble.test.mjs
import test from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import zlib from 'node:zlib';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const assemble = path.join(repo, 'web', 'assemble.py');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'assemble-test-'));
test.after(() => fs.rmSync(work, { recursive: true, force: true }));

function run(site) {
  const r = spawnSync('python3', [assemble, site], { encoding: 'utf8' });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

function fakeBuild(name) {
  const site = path.join(work, name);
  fs.mkdirSync(site, { recursive: true });
  fs.writeFileSync(path.join(site, 'digger.js'), 'var Module = window.Module;\n'.repeat(50));
  fs.writeFileSync(path.join(site, 'digger.wasm'), Buffer.from(Array.from({ length: 5000 }, (_, i) => (i * 7) & 255)));
  fs.writeFileSync(path.join(site, 'digger.data'), Buffer.alloc(3000, 1));
  return site;
}

// The site's own files: the precompressed copies beside them (NAME.gz, NAME.br) left out.
function filesUnder(dir, prefix = '') {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? filesUnder(path.join(dir, e.name), `${prefix}${e.name}/`) : [`${prefix}${e.name}`])
    .filter((n) => !/\.(gz|br)$/.test(n));
}

// The FILES list stamped into sw.js.
function stampedFiles(site) {
  const text = fs.readFileSync(path.join(site, 'sw.js'), 'utf8');
  const m = text.match(/^const FILES = (\[.*\]);$/m);
  assert.ok(m, 'sw.js has no stamped FILES line');
  return JSON.parse(m[1]);
}

test('a missing build output fails with its name and writes nothing', () => {
  const site = fakeBuild('incomplete');
  fs.rmSync(path.join(site, 'digger.data'));
  const r = run(site);
  assert.equal(r.status, 1);
  assert.match(r.stderr, /digger\.data/);
  assert.ok(!fs.existsSync(path.join(site, 'bundle.json')));
  assert.ok(!fs.existsSync(path.join(site, 'index.html')));

  const none = run(path.join(work, 'no-such-folder'));
  assert.equal(none.status, 1);
  assert.match(none.stderr, /not a folder/);
});

test('the site gets the page, bundle.json and a stamped service worker', () => {
  const site = fakeBuild('full');
  const r = run(site);
  assert.equal(r.status, 0, r.stderr);

  for (const name of ['index.html', 'loader.js', 'sw.js', 'style.css', 'manifest.webmanifest',
                      'icons/icon-192.png', 'icons/icon-512.png']) {
    assert.ok(fs.existsSync(path.join(site, name)), name);
  }
  assert.deepEqual(fs.readFileSync(path.join(site, 'loader.js')), fs.readFileSync(path.join(repo, 'web', 'loader.js')));

  const bundle = JSON.parse(fs.readFileSync(path.join(site, 'bundle.json'), 'utf8'));
  assert.match(bundle.version, /^[0-9a-f]{12}$/);
  const onDisk = filesUnder(site).filter((n) => n !== 'bundle.json').sort();
  assert.deepEqual(bundle.files.map((f) => f.name), onDisk);
  for (const f of bundle.files) assert.equal(f.size, fs.statSync(path.join(site, f.name)).size, f.name);

  // The worker precaches everything but itself, bundle.json included, under this version.
  const sw = fs.readFileSync(path.join(site, 'sw.js'), 'utf8');
  assert.ok(sw.includes(`const VERSION = '${bundle.version}';`));
  assert.ok(!sw.includes('__DIGGER_'));
  assert.deepEqual(stampedFiles(site).sort(), onDisk.filter((n) => n !== 'sw.js').concat('bundle.json').sort());
  // The template in web/ is left as it is.
  assert.ok(fs.readFileSync(path.join(repo, 'web', 'sw.js'), 'utf8').includes('__DIGGER_VERSION__'));

  // One line: file count, total bytes, total gzip -9 bytes.
  const lines = r.stdout.trim().split('\n');
  assert.equal(lines.length, 1);
  const m = lines[0].match(/: (\d+) files, (\d+) bytes, (\d+) bytes gzip -9/);
  assert.ok(m, lines[0]);
  const all = filesUnder(site);
  assert.equal(Number(m[1]), all.length);
  assert.equal(Number(m[2]), all.reduce((sum, n) => sum + fs.statSync(path.join(site, n)).size, 0));
  // Counted here with python's gzip too (node's zlib compresses a little differently).
  const count = spawnSync('python3', ['-c', `
import gzip, sys
print(sum(len(gzip.compress(open(p, "rb").read(), 9)) for p in sys.argv[1:]))`, ...all.map((n) => path.join(site, n))],
                          { encoding: 'utf8' });
  assert.equal(count.status, 0, count.stderr);
  assert.equal(Number(m[3]), Number(count.stdout.trim()));
  assert.ok(Number(m[3]) < Number(m[2]));
});

test('the version follows the content and only the content', () => {
  const site = fakeBuild('versions');
  assert.equal(run(site).status, 0);
  const first = JSON.parse(fs.readFileSync(path.join(site, 'bundle.json'), 'utf8')).version;
  assert.equal(run(site).status, 0);
  const again = JSON.parse(fs.readFileSync(path.join(site, 'bundle.json'), 'utf8')).version;
  assert.equal(again, first, 'assembling the same files twice changed the version');

  const other = fakeBuild('versions-copy');
  assert.equal(run(other).status, 0);
  assert.equal(JSON.parse(fs.readFileSync(path.join(other, 'bundle.json'), 'utf8')).version, first,
               'the same files in another folder got another version');

  const wasm = fs.readFileSync(path.join(site, 'digger.wasm'));
  wasm[100] ^= 1;
  fs.writeFileSync(path.join(site, 'digger.wasm'), wasm);
  assert.equal(run(site).status, 0);
  const changed = JSON.parse(fs.readFileSync(path.join(site, 'bundle.json'), 'utf8')).version;
  assert.notEqual(changed, first, 'a changed byte in digger.wasm kept the version');
  assert.ok(fs.readFileSync(path.join(site, 'sw.js'), 'utf8').includes(`'${changed}'`), 'sw.js kept the old version');
});

test('every file that compresses gets its gzip and brotli copies, derived and never versioned', () => {
  const site = fakeBuild('packed');
  fs.writeFileSync(path.join(site, 'stale.js.gz'), 'left from an older build');
  assert.equal(run(site).status, 0);
  const hasBrotli = spawnSync('sh', ['-c', 'command -v brotli']).status === 0;
  for (const name of filesUnder(site)) {
    const original = fs.readFileSync(path.join(site, name));
    const gz = path.join(site, `${name}.gz`);
    const br = path.join(site, `${name}.br`);
    if (name.endsWith('.png')) {
      assert.ok(!fs.existsSync(gz) && !fs.existsSync(br), `${name} is compressed already`);
      continue;
    }
    assert.deepEqual(zlib.gunzipSync(fs.readFileSync(gz)), original, `${name}.gz`);
    assert.ok(fs.statSync(gz).size < original.length, `${name}.gz is no smaller`);
    if (hasBrotli) assert.deepEqual(zlib.brotliDecompressSync(fs.readFileSync(br)), original, `${name}.br`);
  }
  assert.ok(!fs.existsSync(path.join(site, 'stale.js.gz')), 'a stale copy was kept');
  const bundle = JSON.parse(fs.readFileSync(path.join(site, 'bundle.json'), 'utf8'));
  assert.ok(!bundle.files.some((f) => /\.(gz|br)$/.test(f.name)), 'bundle.json lists a copy');
  assert.ok(!stampedFiles(site).some((n) => /\.(gz|br)$/.test(n)), 'the worker precaches a copy');
  // Assembling again over the copies keeps the version.
  assert.equal(run(site).status, 0);
  assert.equal(JSON.parse(fs.readFileSync(path.join(site, 'bundle.json'), 'utf8')).version, bundle.version);
});
