// Plays the web build in headless Chromium on a phone-sized touch screen.
//
//   node tests/web/browser_test.mjs SITE_DIR [--screenshot FILE] [--hint-screenshot FILE]
//
// SITE_DIR is an assembled site (digger.js/.wasm/.data plus the page from web/assemble.py).
// Chromium: $CHROMIUM, else `chromium` on PATH. Prints one JSON line per measurement and a
// summary JSON line last; exits 0 when everything held, 1 with the reason otherwise.
//
// What it checks, in order:
//   - the manifest is linked and complete, its icons load and have their declared sizes;
//   - the page blocks the browser's gestures (viewport meta, touch-action, no scrolling);
//   - the loading screen counts the download up to the real total, then says "Starting...",
//     and goes away with the first frame; time to first frame is printed;
//   - the game's state: joystick radius, screen = canvas backing store = CSS size x DPR;
//   - sound waits for the first touch and runs after it; a sale is heard and vibrates; a
//     hidden tab goes quiet until the next tap; sound off in the settings is silence
//     (tests/web/sound_checks.mjs);
//   - a touch drag (through CDP) steers the digger to a ground piece until it has dug a stone,
//     to the market until money comes in, and to a piece again; the pointer seen by the game
//     is the touch in device pixels;
//   - after a reload, money and stones are as before (saved under "digger/" keys);
//   - offline, a reload still reaches the first frame (service worker precache);
//   - a screenshot is not blank (decoded in the page: colours and brightness spread);
//   - without WebGL 2 the page says so and downloads nothing; a failed download says which
//     file failed;
//   - the store when storage is full or turned off, and with a second tab (store_checks.mjs).
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startServer } from './serve.mjs';
import { runStoreChecks } from './store_checks.mjs';
import { HudChecks } from './hud_checks.mjs';
import { checkHiddenTabQuiet, checkMutedIsSilent, checkSaleHeard, holdSoundUntilTouched, recordVibrations, wakeSound } from './sound_checks.mjs';

const VIEWPORT = { width: 390, height: 844 };
const DPR = 2;
const LOAD_TIMEOUT_MS = 120_000;
const GOAL_TIMEOUT_MS = 120_000;
const REAIM_MS = 100;
const UPDATE_TIMEOUT_MS = 150_000;
const CHROMIUM_ARGS = ['--disable-background-networking', '--disable-component-update',
                       '--disable-sync', '--no-first-run', '--disable-quic'];

// ---- arguments and set-up ----------------------------------------------------------------

function usage(text) {
  console.error(`browser_test: ${text}\nusage: node tests/web/browser_test.mjs SITE_DIR [--screenshot FILE] [--hint-screenshot FILE]`);
  process.exit(1);
}

function parseArgs(argv) {
  let site = null;
  let screenshot = null;
  let hintScreenshot = null;  // the first visit, the drag hint showing
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--screenshot') {
      if (i + 1 >= argv.length) usage('--screenshot needs a file name');
      screenshot = argv[++i];
    } else if (argv[i] === '--hint-screenshot') {
      if (i + 1 >= argv.length) usage('--hint-screenshot needs a file name');
      hintScreenshot = argv[++i];
    } else if (argv[i].startsWith('--')) {
      usage(`unknown option ${argv[i]}`);
    } else if (site === null) {
      site = argv[i];
    } else {
      usage(`unexpected argument ${argv[i]}`);
    }
  }
  if (site === null) usage('no site folder given');
  return { site: path.resolve(site), screenshot, hintScreenshot };
}

function findChromium() {
  if (process.env.CHROMIUM) {
    if (!fs.existsSync(process.env.CHROMIUM)) {
      throw new Failure(`CHROMIUM=${process.env.CHROMIUM} does not exist`);
    }
    return process.env.CHROMIUM;
  }
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    if (!dir) continue;
    const candidate = path.join(dir, 'chromium');
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  throw new Failure('no chromium found on PATH: install Debian\'s chromium package or set CHROMIUM to its path');
}

class Failure extends Error {}
function check(condition, text) {
  if (!condition) throw new Failure(text);
}

function emit(object) {
  console.log(JSON.stringify(object));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- page helpers --------------------------------------------------------------------------

let lastState = null; // printed with any failure

async function readState(page) {
  const state = await page.evaluate(() => window.digger.state());
  lastState = state;
  return state;
}

// Records every text the loading label shows, from before the loader runs.
function recordLoadingLabels() {
  window.__loadingLabels = [];
  new MutationObserver(() => {
    const label = document.getElementById('loading-label');
    if (!label) return;
    const text = label.textContent;
    const seen = window.__loadingLabels;
    if (seen[seen.length - 1] !== text) seen.push(text);
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

async function waitForFirstFrame(page, what) {
  try {
    // Stops waiting as soon as the page shows its error message instead of the game.
    await page.waitForFunction(() => (window.diggerTiming && window.digger) ||
                                     document.getElementById('message')?.hidden === false, null,
                               { timeout: LOAD_TIMEOUT_MS, polling: 100 });
    if (!(await page.evaluate(() => !!(window.diggerTiming && window.digger)))) throw new Error('message shown');
  } catch (error) {
    const screen = await page.evaluate(() => ({
      loading: document.getElementById('loading-label')?.textContent,
      message: document.getElementById('message')?.hidden === false
        ? document.getElementById('message-text').textContent : null,
    })).catch(() => ({}));
    throw new Failure(`${what}: no first frame (waited up to ${LOAD_TIMEOUT_MS / 1000} s) ` +
                      `(loading screen: ${JSON.stringify(screen.loading)}, message: ${JSON.stringify(screen.message)})`);
  }
  const ms = await page.evaluate(() => window.diggerTiming.firstFrameMs);
  check(typeof ms === 'number' && ms > 0, `${what}: diggerTiming.firstFrameMs is ${ms}`);
  return ms;
}

// Money and stones once they stop changing. A digger left beside a piece goes on digging it
// out, and on a loaded machine the game runs slowly, so a stroke can be more than a second
// apart: settled means unchanged for three seconds in a row.
// Money and stones with the game held still: the page is made to look hidden, which pauses
// the game (its time stands still), so nothing lands between this reading and a reload. A
// digger left beside a piece digs on by itself, so a reading of a running game may be stale.
async function pausedCounts(page) {
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { value: true, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  for (const start = Date.now(); Date.now() - start < 10_000; await sleep(100)) {
    const s = await readState(page);
    if (s.hud && s.hud.paused) {
      await sleep(300); // the frame that paused may still have been landing something
      const held = await readState(page);
      return { money: held.money, stones: held.stones };
    }
  }
  throw new Failure('the game did not pause when the page was hidden');
}

async function settledCounts(page) {
  let previous = null;
  let unchanged = 0;
  for (let i = 0; i < 40; i++) {
    await sleep(1000);
    const s = await readState(page);
    const now = { money: s.money, stones: s.stones };
    unchanged = previous && previous.money === now.money && previous.stones === now.stones ? unchanged + 1 : 0;
    if (unchanged === 3) return now;
    previous = now;
  }
  throw new Failure(`money and stones kept changing after the touch ended: ${JSON.stringify(previous)}`);
}

// ---- touch steering -------------------------------------------------------------------------

class Finger {
  constructor(cdp) {
    this.cdp = cdp;
    this.down = false;
    this.origin = { x: VIEWPORT.width / 2, y: VIEWPORT.height * 0.68 };
    this.at = { ...this.origin };
  }

  async start() {
    this.at = { ...this.origin };
    await this.cdp.send('Input.dispatchTouchEvent', {
      type: 'touchStart', touchPoints: [{ x: this.at.x, y: this.at.y, id: 1 }],
    });
    this.down = true;
  }

  // Moves the finger to origin + (vx, vy) CSS pixels in a few steps.
  async aim(vx, vy, steps = 1) {
    const from = this.at;
    const to = {
      x: Math.min(VIEWPORT.width - 2, Math.max(2, this.origin.x + vx)),
      y: Math.min(VIEWPORT.height - 2, Math.max(2, this.origin.y + vy)),
    };
    for (let i = 1; i <= steps; i++) {
      const x = from.x + (to.x - from.x) * (i / steps);
      const y = from.y + (to.y - from.y) * (i / steps);
      await this.cdp.send('Input.dispatchTouchEvent', {
        type: 'touchMove', touchPoints: [{ x, y, id: 1 }],
      });
    }
    this.at = to;
  }

  async end() {
    if (!this.down) return;
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    this.down = false;
  }
}

// Holds the finger down and re-aims it at target(state) every REAIM_MS until done(state).
// When the digger makes no headway for a while (something in the way), it sidesteps.
async function steer(page, finger, goal, target, done) {
  const start = Date.now();
  let state = await readState(page);
  if (done(state)) return { state, ms: 0 };
  const radiusCss = state.joystickRadius / DPR;
  let best = Infinity;
  let bestAt = Date.now();
  let sidestepUntil = 0;
  let side = 1;
  let pointerChecked = false;
  if (!finger.down) await finger.start();
  let first = true;
  for (;;) {
    const t = target(state);
    if (!t) throw new Failure(`${goal}: the state has no target to steer to`);
    let dx = t.x - state.digger.x;
    let dz = t.z - state.digger.z;
    const distance = Math.hypot(dx, dz);
    if (distance < best - 0.2) {
      best = distance;
      bestAt = Date.now();
    } else if (Date.now() - bestAt > 2500 && Date.now() > sidestepUntil) {
      sidestepUntil = Date.now() + 700;
      side = -side;
      bestAt = Date.now();
      best = Infinity;
    }
    if (Date.now() < sidestepUntil) [dx, dz] = [-dz * side, dx * side];
    const length = Math.hypot(dx, dz) || 1;
    // Screen up is world +z, screen right is world +x; full deflection is full speed.
    await finger.aim((dx / length) * radiusCss, (-dz / length) * radiusCss, first ? 6 : 1);
    first = false;
    await sleep(REAIM_MS);
    state = await readState(page);
    if (!pointerChecked && state.pointer && state.pointer.down) {
      // The game sees the finger where it is: device pixels, y up from the screen's bottom
      // edge. The browser's touch coordinates are whole CSS pixels, hence the tolerance.
      const ex = finger.at.x * DPR;
      const ey = state.screen.height - finger.at.y * DPR;
      check(Math.abs(state.pointer.x - ex) <= DPR + 1 && Math.abs(state.pointer.y - ey) <= DPR + 1,
            `pointer at (${state.pointer.x}, ${state.pointer.y}), the touch is at (${ex.toFixed(1)}, ${ey.toFixed(1)}) ` +
            'device px, y up');
      pointerChecked = true;
    }
    if (done(state)) return { state, ms: Date.now() - start };
    if (Date.now() - start > GOAL_TIMEOUT_MS) {
      throw new Failure(`${goal}: not reached within ${GOAL_TIMEOUT_MS / 1000} s`);
    }
  }
}

// ---- individual checks -----------------------------------------------------------------

async function checkManifest(page) {
  const info = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="manifest"]');
    const apple = document.querySelector('link[rel="apple-touch-icon"]');
    const theme = document.querySelector('meta[name="theme-color"]');
    const viewport = document.querySelector('meta[name="viewport"]');
    if (!link) return { error: 'no <link rel="manifest">' };
    const response = await fetch(link.href);
    const manifest = await response.json();
    const icons = [];
    for (const icon of manifest.icons || []) {
      const url = new URL(icon.src, link.href).href;
      const r = await fetch(url);
      let size = null;
      if (r.ok) {
        const bitmap = await createImageBitmap(await r.blob());
        size = `${bitmap.width}x${bitmap.height}`;
      }
      icons.push({ sizes: icon.sizes, purpose: icon.purpose || 'any', status: r.status,
                   type: r.headers.get('Content-Type'), size });
    }
    return {
      contentType: response.headers.get('Content-Type'), manifest, icons,
      appleIcon: apple ? (await fetch(apple.href)).status : null,
      themeColor: theme ? theme.content : null,
      viewport: viewport ? viewport.content : null,
    };
  });
  check(!info.error, info.error);
  const m = info.manifest;
  check(m.name === 'Digger' && m.short_name === 'Digger', `manifest names: ${m.name} / ${m.short_name}`);
  check(m.start_url === './' && m.display === 'fullscreen' && m.orientation === 'any',
        `manifest start_url/display/orientation: ${m.start_url} ${m.display} ${m.orientation}`);
  check(m.theme_color === info.themeColor, `theme-color meta ${info.themeColor} vs manifest ${m.theme_color}`);
  check(typeof m.background_color === 'string', 'manifest has no background_color');
  for (const size of ['192x192', '512x512']) {
    const icon = info.icons.find((i) => i.sizes === size && i.purpose.split(' ').includes('any'));
    check(icon, `manifest lists no ${size} icon for any purpose`);
    check(icon.status === 200 && icon.type === 'image/png' && icon.size === size,
          `${size} icon: HTTP ${icon.status}, ${icon.type}, decodes to ${icon.size}`);
  }
  check(info.icons.some((i) => i.purpose.split(' ').includes('maskable') && i.status === 200),
        'manifest lists no maskable icon that loads');
  check(info.appleIcon === 200, `apple-touch-icon: ${info.appleIcon}`);
  for (const part of ['width=device-width', 'maximum-scale=1', 'user-scalable=no', 'viewport-fit=cover']) {
    check(info.viewport && info.viewport.replace(/\s/g, '').includes(part), `viewport meta lacks ${part}: ${info.viewport}`);
  }
  return { icons: info.icons.length, manifestType: info.contentType };
}

async function checkLayout(page) {
  const layout = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const style = (el) => getComputedStyle(el);
    return {
      canvasTouch: style(canvas).touchAction, bodyTouch: style(document.body).touchAction,
      bodyOverflow: style(document.body).overflow, htmlOverflow: style(document.documentElement).overflow,
      overscroll: style(document.body).overscrollBehaviorY,
      position: style(canvas).position,
      css: { width: canvas.clientWidth, height: canvas.clientHeight },
      backing: { width: canvas.width, height: canvas.height },
      inner: { width: innerWidth, height: innerHeight },
      scrollHeight: document.scrollingElement.scrollHeight,
      dpr: devicePixelRatio,
      loadingHidden: document.getElementById('loading').hidden,
    };
  });
  check(layout.dpr === DPR, `devicePixelRatio ${layout.dpr}`);
  check(layout.canvasTouch === 'none' && layout.bodyTouch === 'none',
        `touch-action canvas ${layout.canvasTouch}, body ${layout.bodyTouch}`);
  check(layout.bodyOverflow === 'hidden' && layout.htmlOverflow === 'hidden', 'page overflow is not hidden');
  check(layout.overscroll === 'none', `overscroll-behavior ${layout.overscroll}`);
  check(layout.position === 'fixed', `canvas position ${layout.position}`);
  check(layout.css.width === layout.inner.width && layout.css.height === layout.inner.height,
        `canvas CSS size ${JSON.stringify(layout.css)} does not fill the viewport ${JSON.stringify(layout.inner)}`);
  check(layout.scrollHeight <= layout.inner.height, `the page scrolls: ${layout.scrollHeight} > ${layout.inner.height}`);
  check(layout.loadingHidden, 'the loading screen is still up after the first frame');
  return layout;
}

async function checkNotBlank(page, png) {
  const stats = await page.evaluate(async (b64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${b64}`;
    await image.decode();
    const c = document.createElement('canvas');
    c.width = image.naturalWidth;
    c.height = image.naturalHeight;
    const ctx = c.getContext('2d');
    ctx.drawImage(image, 0, 0);
    const data = ctx.getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    let min = 255, max = 0, sum = 0, sum2 = 0, n = 0;
    for (let i = 0; i < data.length; i += 4) {
      // 4 bits per channel: noise alone does not make "many colours".
      colours.add(((data[i] >> 4) << 8) | ((data[i + 1] >> 4) << 4) | (data[i + 2] >> 4));
      const luma = 0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2];
      min = Math.min(min, luma); max = Math.max(max, luma);
      sum += luma; sum2 += luma * luma; n++;
    }
    const mean = sum / n;
    return { width: c.width, height: c.height, colours: colours.size,
             lumaMin: Math.round(min), lumaMax: Math.round(max),
             lumaStdDev: Math.round(Math.sqrt(Math.max(0, sum2 / n - mean * mean)) * 10) / 10 };
  }, png.toString('base64'));
  check(stats.width === VIEWPORT.width * DPR && stats.height === VIEWPORT.height * DPR,
        `screenshot is ${stats.width}x${stats.height}`);
  check(stats.colours >= 24, `screenshot looks blank: only ${stats.colours} distinct colours`);
  check(stats.lumaMax - stats.lumaMin >= 64 && stats.lumaStdDev >= 8,
        `screenshot looks flat: brightness ${stats.lumaMin}..${stats.lumaMax}, std dev ${stats.lumaStdDev}`);
  return stats;
}

// A page that cannot have WebGL 2 says so and downloads nothing of the game.
// A phone at pixel ratio 3 draws within the budget: at pixel ratio 2's size, not 1170 x 2532.
async function checkPixelBudget(browser, url) {
  const context = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  try {
    const page = await context.newPage();
    await page.goto(url);
    await waitForFirstFrame(page, 'pixel ratio 3');
    const state = await readState(page);
    check(state.screen.width === VIEWPORT.width * 2 && state.screen.height === VIEWPORT.height * 2,
          `at pixel ratio 3 the game draws ${JSON.stringify(state.screen)}, expected ratio 2's size`);
    return state.screen;
  } finally {
    await context.close();
  }
}

async function checkNoWebGL2(browser, url, serverRequests, variant) {
  const context = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: DPR, isMobile: true, hasTouch: true });
  try {
    await context.addInitScript((mode) => {
      if (mode === 'no-context' || mode === 'both') {
        const original = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
          if (String(type).toLowerCase() === 'webgl2') return null;
          return original.call(this, type, ...rest);
        };
      }
      if (mode === 'no-class' || mode === 'both') {
        Object.defineProperty(window, 'WebGL2RenderingContext', { value: null, configurable: true, writable: true });
      }
    }, variant);
    const page = await context.newPage();
    const fetched = [];
    page.on('request', (request) => fetched.push(new URL(request.url()).pathname));
    const before = serverRequests.length;
    await page.goto(url);
    await page.waitForSelector('#message:not([hidden])', { timeout: 15_000 }).catch(() => {
      throw new Failure(`without WebGL 2 (${variant}) the page shows no message`);
    });
    // Give a wrongly started download time to show up before looking.
    await sleep(1500);
    const shown = await page.evaluate(() => ({
      text: document.getElementById('message-text').textContent,
      loadingHidden: document.getElementById('loading').hidden,
      canvasHidden: document.getElementById('canvas').hidden,
      started: typeof window.Module !== 'undefined',
    }));
    check(/WebGL 2/.test(shown.text) && /Chrome, Firefox or Safari/.test(shown.text),
          `without WebGL 2 (${variant}) the message is ${JSON.stringify(shown.text)}`);
    check(shown.loadingHidden && shown.canvasHidden, `without WebGL 2 (${variant}) the loading screen or canvas still shows`);
    check(!shown.started, `without WebGL 2 (${variant}) the loader still set up Module`);
    const game = /digger\.(wasm|data|js)$/;
    const seen = [...fetched, ...serverRequests.slice(before)].filter((p) => game.test(p));
    check(seen.length === 0, `without WebGL 2 (${variant}) the page still fetched ${seen.join(', ')}`);
    return shown.text;
  } finally {
    await context.close();
  }
}

// A download that fails names the file and offers a reload instead of hanging on the bar.
async function checkFailedDownload(browser, url) {
  const context = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: DPR, isMobile: true, hasTouch: true });
  try {
    await context.route('**/digger.data', (route) => route.fulfill({ status: 404, body: 'gone' }));
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForSelector('#message:not([hidden])', { timeout: 30_000 }).catch(() => {
      throw new Failure('a failed download of digger.data shows no message');
    });
    const shown = await page.evaluate(() => ({
      text: document.getElementById('message-text').textContent,
      reload: !document.getElementById('message-reload').hidden,
      loadingHidden: document.getElementById('loading').hidden,
    }));
    check(/digger\.data/.test(shown.text) && /404/.test(shown.text),
          `failed download message: ${JSON.stringify(shown.text)}`);
    check(shown.reload && shown.loadingHidden, 'failed download: no reload button, or the loading screen still shows');
    return shown.text;
  } finally {
    await context.close();
  }
}

// ---- the run -----------------------------------------------------------------------------

async function run({ site, screenshot, hintScreenshot }) {
  for (const name of ['index.html', 'loader.js', 'sw.js', 'bundle.json', 'digger.js', 'digger.wasm', 'digger.data']) {
    check(fs.existsSync(path.join(site, name)), `${site} has no ${name} (build and assemble the site first)`);
  }
  const bundle = JSON.parse(fs.readFileSync(path.join(site, 'bundle.json'), 'utf8'));
  const sizeOf = (name) => bundle.files.find((f) => f.name === name)?.size;
  for (const f of bundle.files) {
    check(fs.statSync(path.join(site, f.name)).size === f.size, `bundle.json size of ${f.name} is stale`);
  }

  const executablePath = findChromium();
  // Serves a copy, so that a new build can be simulated without touching SITE_DIR.
  const served = fs.mkdtempSync(path.join(os.tmpdir(), 'digger-site-'));
  fs.cpSync(site, served, { recursive: true, preserveTimestamps: true });
  const { server, url, requests, bytesSent } = await startServer(served);
  emit({ serving: url, site, chromium: executablePath });
  const browser = await chromium.launch({ executablePath, headless: true, args: CHROMIUM_ARGS });
  const summary = { result: 'pass', version: bundle.version };
  try {
    const context = await browser.newContext({
      viewport: VIEWPORT, deviceScaleFactor: DPR, isMobile: true, hasTouch: true,
    });
    await context.addInitScript(recordLoadingLabels);
    await context.addInitScript(recordVibrations);
    await context.addInitScript(holdSoundUntilTouched);
    const page = await context.newPage();
    const pageErrors = [];
    let analytics = 0;
    // The diagnostic log goes to console.debug only.
    const diagnostics = { debug: 0, elsewhere: [] };
    page.on('pageerror', (error) => pageErrors.push(String(error)));
    page.on('console', (message) => {
      const text = message.text();
      if (message.type() === 'debug') diagnostics.debug++;
      else if (/^-?[0-9.]+ -?[0-9.]+$/.test(text)) diagnostics.elsewhere.push(`${message.type()}: ${text}`);
      if (message.type() === 'info' && text.startsWith('analytics ')) analytics++;
      else if ((message.type() === 'error' || message.type() === 'warning') && !text.includes('GL Driver Message')) {
        console.error(`[page ${message.type()}] ${text}`); // the GPU's performance notes are noise
      }
    });

    // First visit.
    await page.goto(url);
    summary.firstFrameMs = Math.round(await waitForFirstFrame(page, 'first visit'));
    emit({ firstFrameMs: summary.firstFrameMs });
    // The site's files go out precompressed: the first visit moves about a quarter of their bytes.
    const siteBytes = bundle.files.reduce((sum, f) => sum + f.size, 0);
    summary.firstVisitBytes = bytesSent.total;
    emit({ firstVisitBytes: bytesSent.total, siteBytes });
    check(bytesSent.total < siteBytes / 2, `the first visit moved ${bytesSent.total} of the site's ${siteBytes} bytes: not compressed`);

    const labels = await page.evaluate(() => window.__loadingLabels);
    const totalMB = ((sizeOf('digger.wasm') + sizeOf('digger.data')) / (1024 * 1024)).toFixed(1);
    check(labels.some((l) => l === `Loading ${totalMB} / ${totalMB} MB`),
          `the loading label never showed the full download of ${totalMB} MB: ${JSON.stringify(labels)}`);
    check(labels.includes('Starting...'), `the loading label never said "Starting...": ${JSON.stringify(labels)}`);
    emit({ loadingLabels: labels.length, last: labels[labels.length - 1] });

    summary.manifest = await checkManifest(page);
    const layout = await checkLayout(page);

    let state = await readState(page);
    check(state.joystickRadius > 0, `joystickRadius is ${state.joystickRadius}`);
    check(state.screen.width === layout.backing.width && state.screen.height === layout.backing.height,
          `state screen ${JSON.stringify(state.screen)} vs canvas backing ${JSON.stringify(layout.backing)}`);
    check(Math.abs(layout.backing.width - layout.css.width * DPR) <= 1 &&
          Math.abs(layout.backing.height - layout.css.height * DPR) <= 1,
          `canvas backing ${JSON.stringify(layout.backing)} is not its CSS size ${JSON.stringify(layout.css)} x ${DPR}`);
    emit({ screen: state.screen, joystickRadius: state.joystickRadius, level: state.level });

    const cdp = await context.newCDPSession(page);
    const hud = new HudChecks({ page, cdp, viewport: VIEWPORT, dpr: DPR, check, emit });
    await hud.freshStoreShowsTheHand(hintScreenshot);

    // Play: dig, sell, dig again.
    const finger = new Finger(cdp);
    summary.sound = await wakeSound(page, cdp, finger.origin);
    const startPos = { ...state.digger };
    const dig1 = await steer(page, finger, 'dig a stone', (s) => s.nearestPiece, (s) => s.stones > 0);
    const moved = Math.hypot(dig1.state.digger.x - startPos.x, dig1.state.digger.z - startPos.z);
    check(moved > 0.5, `the digger moved only ${moved.toFixed(2)} while digging its first stone`);
    emit({ goal: 'dig', ms: dig1.ms, stones: dig1.state.stones, moved: Math.round(moved * 100) / 100 });
    // Sold means money came in and nothing is left in the digger's hands (stones dug on the
    // way sell on the next step onto the market), so the next dig starts from none.
    const sell = await steer(page, finger, 'sell at the market', (s) => s.market,
                             (s) => s.money > 0 && s.stones === 0);
    emit({ goal: 'sell', ms: sell.ms, money: sell.state.money, stones: sell.state.stones });
    Object.assign(summary.sound, await checkSaleHeard(page));
    emit({ sound: summary.sound });
    await hud.theHandWentAfterTheDrag();
    check(sell.state.money > dig1.state.money, `selling did not raise the money: ${dig1.state.money} -> ${sell.state.money}`);
    let dig2 = await steer(page, finger, 'dig again', (s) => s.nearestPiece, (s) => s.stones > 0);
    emit({ goal: 'dig again', ms: dig2.ms, stones: dig2.state.stones, money: dig2.state.money });
    // The reload must find both money and stones. Brushing past a neighbour island's buy pad
    // on the way spends the money on that island (as the game should), so then sell and dig
    // once more.
    for (let round = 0; round < 3 && !(dig2.state.money >= 1); round++) {
      const again = await steer(page, finger, 'sell again', (s) => s.market, (s) => s.money >= 1 && s.stones === 0);
      dig2 = await steer(page, finger, 'dig after selling again', (s) => s.nearestPiece, (s) => s.stones > 0);
      emit({ goal: 'sell and dig again', ms: again.ms + dig2.ms, stones: dig2.state.stones, money: dig2.state.money });
    }
    await finger.end();

    const gestures = await page.evaluate(() => ({ scrollX, scrollY, scale: visualViewport ? visualViewport.scale : 1 }));
    check(gestures.scrollX === 0 && gestures.scrollY === 0 && gestures.scale === 1,
          `the drag scrolled or zoomed the page: ${JSON.stringify(gestures)}`);
    const released = await readState(page);
    check(!released.pointer.down, 'the game still sees the finger down after touchEnd');

    summary.sound.hidden = await checkHiddenTabQuiet(page, cdp, finger.origin);
    await hud.muteInTheSettings();
    summary.sound.muted = await checkMutedIsSilent(page);
    emit({ sound: summary.sound });
    const before = await pausedCounts(page);
    const keys = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('digger/')));
    emit({ beforeReload: before, savedKeys: keys });
    check(before.money > 0 && before.stones > 0,
          `before the reload there must be money and stones to keep: ${JSON.stringify(before)}`);

    // Reload: progress is kept.
    await page.reload();
    summary.reloadFirstFrameMs = Math.round(await waitForFirstFrame(page, 'reload'));
    const afterReload = await settledCounts(page);
    emit({ reloadFirstFrameMs: summary.reloadFirstFrameMs, afterReload });
    await hud.muteSurvivedTheReload();
    await hud.hiddenTabPauses();
    check(afterReload.money === before.money && afterReload.stones === before.stones,
          `after a reload money/stones are ${JSON.stringify(afterReload)}, before ${JSON.stringify(before)} ` +
          `(saved keys: ${JSON.stringify(keys)})`);

    // The service worker has this build precached and controls the page.
    const worker = await page.evaluate(async (version) => {
      // ready never settles without a registration: give up after a while.
      const registration = await Promise.race([
        navigator.serviceWorker.ready, new Promise((resolve) => setTimeout(() => resolve(null), 30_000))]);
      if (!registration) return { registered: false };
      const cache = await caches.open(`digger-${version}`);
      const cached = (await cache.keys()).map((r) => new URL(r.url).pathname.replace(/^\//, ''));
      // sw.js itself is not precached: fetching it goes through the worker to the network.
      const script = await fetch('sw.js').then((r) => r.text()).catch((e) => `failed: ${e}`);
      return { registered: true, active: !!registration.active, controlled: !!navigator.serviceWorker.controller,
               caches: await caches.keys(), cached, stamped: script.includes(`'${version}'`) };
    }, bundle.version);
    check(worker.registered, 'no service worker registered (waited 30 s)');
    check(worker.stamped, 'fetching sw.js through the worker failed, or it does not carry the bundle\'s version');
    const expected = bundle.files.map((f) => f.name).filter((n) => n !== 'sw.js').concat('bundle.json');
    const missing = expected.filter((n) => !worker.cached.includes(n));
    check(worker.active && worker.controlled, `service worker active ${worker.active}, controls the page ${worker.controlled}`);
    check(missing.length === 0, `service worker cache lacks ${missing.join(', ')}`);
    check(worker.caches.length === 1, `more than this build's cache: ${worker.caches.join(', ')}`);
    emit({ serviceWorker: { cache: worker.caches[0], files: worker.cached.length } });

    // Offline: the game still starts.
    await context.setOffline(true);
    const servedBefore = requests.length;
    await page.reload();
    summary.offlineFirstFrameMs = Math.round(await waitForFirstFrame(page, 'offline reload'));
    const offline = await readState(page);
    check(offline.money === before.money, `offline money ${offline.money}, expected ${before.money}`);
    check(requests.length === servedBefore, `offline, the server still got ${requests.slice(servedBefore).join(', ')}`);
    emit({ offlineFirstFrameMs: summary.offlineFirstFrameMs });
    await context.setOffline(false);

    // Screenshot.
    await sleep(500);
    const png = await page.screenshot();
    if (screenshot) fs.writeFileSync(screenshot, png);
    summary.screenshot = await checkNotBlank(page, png);
    emit({ screenshotStats: summary.screenshot, file: screenshot });
    // After the offline checks: run before them, this check's page resizes were followed,
    // every time, by the offline reload fetching sw.js from the server.
    await hud.hudKeepsInsideTheSafeArea();

    // Turning the phone: the canvas follows the new layout, the game its backing size.
    await page.setViewportSize({ width: VIEWPORT.height, height: VIEWPORT.width });
    let turned = null;
    for (let i = 0; i < 100; i++) {
      await sleep(100);
      turned = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        return { state: window.digger.state().screen, css: { width: c.clientWidth, height: c.clientHeight } };
      });
      if (turned.state.width === VIEWPORT.height * DPR && turned.state.height === VIEWPORT.width * DPR) break;
    }
    check(turned.css.width === VIEWPORT.height && turned.css.height === VIEWPORT.width,
          `after turning, the canvas is laid out at ${JSON.stringify(turned.css)}`);
    check(turned.state.width === VIEWPORT.height * DPR && turned.state.height === VIEWPORT.width * DPR,
          `after turning, the game's screen is ${JSON.stringify(turned.state)}`);
    emit({ turnedScreen: turned.state });
    await page.setViewportSize(VIEWPORT);

    // A new build (here: only the worker's version changes): the next visit installs the
    // new worker, which precaches under its own name, takes over and drops the old cache.
    // Chromium holds update checks back for about a minute after a worker was installed, so
    // this may take that long here; a real new build comes much later than a minute.
    const nextVersion = `${bundle.version}next`;
    const workerFile = path.join(served, 'sw.js');
    const workerText = fs.readFileSync(workerFile, 'utf8');
    check(workerText.includes(`'${bundle.version}'`), 'the served sw.js does not carry the bundle\'s version');
    fs.writeFileSync(workerFile, workerText.replace(`'${bundle.version}'`, `'${nextVersion}'`));
    await page.reload();
    await waitForFirstFrame(page, 'reload with a new build');
    let update = null;
    const updateStart = Date.now();
    while (Date.now() - updateStart < UPDATE_TIMEOUT_MS) {
      update = await page.evaluate(async (v) => {
        const names = await caches.keys();
        const cached = names.includes(`digger-${v}`) ? (await (await caches.open(`digger-${v}`)).keys()).length : 0;
        const script = navigator.serviceWorker.controller ? navigator.serviceWorker.controller.scriptURL : null;
        return { names, cached, script };
      }, nextVersion);
      if (update.names.length === 1 && update.names[0] === `digger-${nextVersion}` && update.cached === expected.length) break;
      await sleep(250);
    }
    check(update.names.length === 1 && update.names[0] === `digger-${nextVersion}`,
          `after a new build the caches are ${JSON.stringify(update.names)}, expected only digger-${nextVersion}`);
    check(update.cached === expected.length, `the new build's cache holds ${update.cached} of ${expected.length} files`);
    check(update.script && update.script.endsWith('/sw.js'), `after the update no worker controls the page`);
    emit({ updatedCache: update.names[0], ms: Date.now() - updateStart });

    // Headless Chromium draws on the CPU: the picture may have stepped down by now.
    summary.quality = (await readState(page)).quality;
    check(pageErrors.length === 0, `page errors: ${pageErrors.join(' | ')}`);
    summary.analyticsLines = analytics;
    check(diagnostics.debug > 0 && diagnostics.elsewhere.length === 0,
          `diagnostic lines: ${diagnostics.debug} on console.debug, elsewhere: ${diagnostics.elsewhere.slice(0, 3).join(' | ')}`);
    summary.diagnosticLines = diagnostics.debug;
    summary.money = before.money;
    summary.stones = before.stones;
    await context.close();

    // Pages that must not start the game.
    for (const variant of ['no-context', 'no-class']) {
      await checkNoWebGL2(browser, url, requests, variant);
    }
    summary.noWebGL2 = 'message shown, nothing downloaded';
    summary.pixelRatio3Screen = await checkPixelBudget(browser, url);
    summary.failedDownload = await checkFailedDownload(browser, url);
    await runStoreChecks(browser, url, {
      check, emit, contextOptions: { viewport: VIEWPORT, deviceScaleFactor: DPR, isMobile: true, hasTouch: true } });
    summary.store = 'storage full, turned off and a second tab checked';
  } finally {
    await browser.close().catch(() => {});
    server.close();
    fs.rmSync(served, { recursive: true, force: true });
  }
  emit(summary);
}

const options = parseArgs(process.argv.slice(2));
run(options).then(() => process.exit(0), (error) => {
  const reason = error instanceof Failure ? error.message : (error && error.stack) || String(error);
  console.log(JSON.stringify({ result: 'fail', reason, lastState }));
  console.error(`browser_test: FAIL: ${reason}`);
  process.exit(1);
});
