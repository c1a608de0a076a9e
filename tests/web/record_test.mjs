// Records the web build's session in headless Chromium (?record&autoplay: the built-in player
// steers) and replays the downloaded recordings in the native digsim.
//
//   node tests/web/record_test.mjs SITE_DIR DIGSIM
//
// What it checks: a visit left without downloading keeps its recording in localStorage, and
// the next visit offers it ("earlier recording"): it replays to its last kept frame; the
// running visit's recording, downloaded from its button, replays to the state the page was
// in (digsim checks the recorded end state, within 1e-4). Prints JSON lines, a summary last;
// exits 0 when everything held, 1 with the reason otherwise.
import { chromium } from 'playwright-core';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startServer } from './serve.mjs';

const VIEWPORT = { width: 390, height: 844 };
const TIMEOUT_MS = 180_000;

function emit(line) {
  console.log(JSON.stringify(line));
}

function fail(text) {
  emit({ result: 'fail', reason: text });
  process.exit(1);
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    if (dir && fs.existsSync(candidate)) return candidate;
  }
  fail('no chromium on PATH (or set CHROMIUM)');
}

// Waits for `seconds` of game time (a slow machine runs fewer, longer frames).
async function waitForGameTime(page, seconds) {
  const start = Date.now();
  for (;;) {
    const time = await page.evaluate(() => (window.digger ? window.digger.state().time : -1)).catch(() => -1);
    if (time >= seconds) return time;
    if (Date.now() - start > TIMEOUT_MS) fail(`the game reached ${time} s, not ${seconds} s, in ${TIMEOUT_MS / 1000} s`);
    await page.waitForTimeout(250);
  }
}

async function download(page, selector, dir, name) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  const target = path.join(dir, name);
  await file.saveAs(target);
  return target;
}

function replay(digsim, file) {
  const run = spawnSync(digsim, ['--replay', file, '--memory-store'], { encoding: 'utf8', maxBuffer: 1 << 28 });
  const lines = run.stdout.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
  return {
    status: run.status,
    err: run.stderr.trim(),
    check: lines.filter((l) => l.check).map((l) => l.check),
    end: lines.filter((l) => l.replay).pop(),
  };
}

async function main() {
  const [site, digsim] = process.argv.slice(2);
  if (!site || !digsim) fail('usage: node tests/web/record_test.mjs SITE_DIR DIGSIM');
  if (!fs.existsSync(digsim)) fail(`${digsim} is not built`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'digger-record-'));
  const { server, url } = await startServer(path.resolve(site));
  const browser = await chromium.launch({ executablePath: findChromium(), headless: true });
  const summary = { result: 'pass' };
  try {
    const context = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    const page = await context.newPage();
    page.on('pageerror', (error) => fail(`page error: ${error}`));

    // A visit that is left without downloading: its recording stays in the page's storage.
    await page.goto(`${url}?record&autoplay`);
    await waitForGameTime(page, 5);
    await page.waitForTimeout(1500);  // a chunk reaches localStorage about every second
    await page.goto(`${url}?record&autoplay`);
    await page.waitForSelector('#digger-record-earlier:not([hidden])', { timeout: TIMEOUT_MS });
    const earlier = await download(page, '#digger-record-earlier', dir, 'earlier.json');
    const left = replay(digsim, earlier);
    emit({ earlier: left.end && left.end.replay, status: left.status, err: left.err });
    if (left.status !== 0) fail(`the earlier recording does not replay: ${left.err}`);
    if (left.end.replay.ended !== 'cut' || !(left.end.replay.frames > 0)) fail('the earlier recording is not a cut one with frames');
    if (left.end.replay.program !== 'web') fail(`the recording says it came from ${left.end.replay.program}`);
    summary.earlierFrames = left.end.replay.frames;

    // The running visit: 20 s of the built-in player, downloaded with its end state.
    await waitForGameTime(page, 20);
    const current = await download(page, '#digger-record-download', dir, 'current.json');
    const run = replay(digsim, current);
    emit({ current: run.end && run.end.replay, check: run.check, status: run.status, err: run.err });
    if (run.status !== 0) fail(`the page's recording does not replay to the same state: ${run.err} ${JSON.stringify(run.check)}`);
    if (run.check.length !== 1 || !run.check[0].matches) fail(`no matching end state: ${JSON.stringify(run.check)}`);
    if (run.end.replay.ended !== 'end') fail(`the downloaded recording has no end (${run.end.replay.ended})`);
    const s = run.end.state;
    if (!(s.money + s.stones > 0)) fail('the built-in player dug nothing in the recorded session');
    summary.frames = run.end.replay.frames;
    summary.state = { money: s.money, stones: s.stones, level: s.level, digger: s.digger };
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  emit(summary);
}

main().catch((e) => fail(String(e && e.stack ? e.stack : e)));
