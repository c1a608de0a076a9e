// The browser's progress store when storage lets the game down, and with two tabs open:
//   - storage fills up during play right after the stones were saved: the sale's money is
//     saved too (never the stones gone without the money after a reload);
//   - storage full from the start: the game says so, plays on, and once there is room again
//     the notice goes and what was played is saved;
//   - storage turned off (access throws, as in some private windows): the game says so and
//     plays on;
//   - a second tab says the game is open in another tab and writes nothing; once the first
//     tab is closed it takes over and saves; also without the Web Locks API (the tabs ask
//     each other on a BroadcastChannel then).
// Used by browser_test.mjs: runStoreChecks(browser, url, { check, emit, contextOptions }).

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const LOAD_TIMEOUT_MS = 120_000;

async function firstFrame(page, check, what) {
  await page.waitForFunction(() => (window.diggerTiming && window.digger) ||
                                   document.getElementById('message')?.hidden === false, null,
                             { timeout: LOAD_TIMEOUT_MS, polling: 100 });
  check(await page.evaluate(() => !!(window.diggerTiming && window.digger)), `${what}: no first frame, a message instead`);
}

const state = (page) => page.evaluate(() => window.digger.state());

// Polls `test(state)` every 100 ms until it holds; the last state otherwise.
async function until(page, check, what, test, timeoutMs = 60_000) {
  const start = Date.now();
  let s = null;
  for (;;) {
    s = await state(page);
    if (test(s)) return s;
    check(Date.now() - start < timeoutMs, `${what}: not within ${timeoutMs / 1000} s (state ${JSON.stringify({
      notice: s.notice, money: s.money, stones: s.stones, frame: s.frame })})`);
    await sleep(100);
  }
}

const ourItems = (page) => page.evaluate(() => Object.fromEntries(
  Object.keys(localStorage).filter((k) => k.startsWith('digger/')).map((k) => [k, localStorage.getItem(k)])));

// A float item's value ("f:41a00000"), or null.
function storedFloat(items, key) {
  const text = items[`digger/${key}`];
  if (typeof text !== 'string' || !text.startsWith('f:')) return null;
  const view = new DataView(new ArrayBuffer(4));
  view.setUint32(0, parseInt(text.slice(2), 16));
  return view.getFloat32(0);
}

// Fills the origin's localStorage to the last character, as other sites' data or a big
// save of another page would; returns the characters written.
const fillStorage = (page) => page.evaluate(() => {
  let piece = 'x'.repeat(1 << 20);
  let written = 0;
  for (let n = 0; ; n++) {
    try {
      localStorage.setItem(`filler/${n}`, piece);
      written += piece.length;
    } catch (e) {
      if (piece.length === 1) return written;
      piece = piece.slice(0, piece.length >> 1);
    }
  }
});
const freeStorage = (page) => page.evaluate(() => {
  for (const k of Object.keys(localStorage)) if (k.startsWith('filler/')) localStorage.removeItem(k);
});

async function saleWhileStorageFills(browser, url, { check, emit, contextOptions }) {
  const context = await browser.newContext(contextOptions);
  try {
    const page = await context.newPage();
    await page.goto(`${url}?autoplay`);
    await firstFrame(page, check, 'storage fills: first visit');
    let items = {};
    for (const start = Date.now(); ;) {
      const s = await state(page);
      items = await ourItems(page);
      if (s.stones > 0 && s.money === 0 && items['digger/CurrentStones'] && !items['digger/CurrentMoney']) break;
      check(Date.now() - start < 60_000, `storage fills: the digger never carried unsold stones (${JSON.stringify(s)})`);
      await sleep(50);
    }
    const filled = await fillStorage(page);
    const sold = await until(page, check, 'storage fills: a sale', (s) => s.money > 0);
    await sleep(3000);  // the coins fly in
    items = await ourItems(page);
    const money = storedFloat(items, 'CurrentMoney');
    const stones = storedFloat(items, 'CurrentStones');
    emit({ storageFills: { filled, soldMoney: sold.money, storedMoney: money, storedStones: stones } });
    check(money !== null && money > 0,
          `storage full during a sale: the stones were saved as ${stones} but the money was not (${JSON.stringify(items)})`);
    // After a reload the game has what storage has.
    await page.goto(url);
    await firstFrame(page, check, 'storage fills: reload');
    await sleep(1500);
    const after = await state(page);
    check(after.money === money, `storage fills: after a reload money is ${after.money}, saved ${money}`);
  } finally {
    await context.close();
  }
}

async function fullFromTheStart(browser, url, { check, emit, contextOptions }) {
  const context = await browser.newContext(contextOptions);
  try {
    const page = await context.newPage();
    await page.goto(`${url}bundle.json`);  // the same origin, without the game
    await fillStorage(page);
    await page.goto(`${url}?autoplay`);
    await firstFrame(page, check, 'storage full: first visit');
    const shown = await until(page, check, 'storage full: a notice', (s) => typeof s.notice === 'string' && s.notice !== '');
    check(/NOT BEING SAVED/.test(shown.notice) && /full/.test(shown.notice), `storage full: the notice says ${JSON.stringify(shown.notice)}`);
    await until(page, check, 'storage full: playing on', (s) => s.stones > 0);
    check(!(await ourItems(page))['digger/CurrentStones'], 'storage full: stones were saved into a full storage?');
    await freeStorage(page);
    const freed = Date.now();
    const cleared = await until(page, check, 'storage freed: the notice goes', (s) => s.notice === '', 10_000);
    const items = await ourItems(page);
    emit({ storageFull: { notice: shown.notice, clearedMs: Date.now() - freed, savedKeys: Object.keys(items).length } });
    check(items['digger/CurrentShovelLevel'] && items['digger/CurrentStones'] !== undefined,
          `storage freed: the values kept meanwhile were not saved: ${JSON.stringify(items)}`);
    check(!items['digger/.unsaved'], 'storage freed: the journal item was left behind');
  } finally {
    await context.close();
  }
}

async function storageTurnedOff(browser, url, { check, emit, contextOptions }) {
  const context = await browser.newContext(contextOptions);
  try {
    await context.addInitScript(() => {
      Object.defineProperty(window, 'localStorage', {
        configurable: true,
        get() { throw new DOMException('The operation is insecure.', 'SecurityError'); },
      });
    });
    const page = await context.newPage();
    await page.goto(url);
    await firstFrame(page, check, 'storage off');
    const s = await until(page, check, 'storage off: a notice', (x) => typeof x.notice === 'string' && x.notice !== '');
    check(/turned off/.test(s.notice) && /this visit/.test(s.notice), `storage off: the notice says ${JSON.stringify(s.notice)}`);
    const later = await until(page, check, 'storage off: playing on', (x) => x.frame > s.frame + 30);
    emit({ storageOff: { notice: s.notice, frames: later.frame } });
  } finally {
    await context.close();
  }
}

async function secondTab(browser, url, { check, emit, contextOptions }, withoutWebLocks = false) {
  const context = await browser.newContext(contextOptions);
  try {
    // As outside a secure context (plain http to a phone on the network): no navigator.locks.
    if (withoutWebLocks) {
      await context.addInitScript(() => {
        Object.defineProperty(Navigator.prototype, 'locks', { configurable: true, get() { return undefined; } });
      });
    }
    const first = await context.newPage();
    await first.goto(url);
    await firstFrame(first, check, 'first tab');
    const one = await until(first, check, 'first tab: started', (s) => s.frame > 10);
    check(one.notice === '', `first tab: a notice ${JSON.stringify(one.notice)}`);
    const before = await ourItems(first);
    const second = await context.newPage();
    if (process.env.STORE_CHECKS_DEBUG) second.on('console', (m) => console.error(`[second ${m.type()}] ${m.text()}`));
    await second.goto(`${url}?autoplay`);
    await firstFrame(second, check, 'second tab');
    const s = await until(second, check, 'second tab: a notice', (x) => x.notice !== '');
    check(/another tab/.test(s.notice), `second tab: the notice says ${JSON.stringify(s.notice)}`);
    await until(second, check, 'second tab: playing', (x) => x.stones > 0);
    const during = await ourItems(second);
    check(JSON.stringify(during) === JSON.stringify(before),
          `the second tab wrote: before ${JSON.stringify(before)}, now ${JSON.stringify(during)}`);
    await first.close();
    const closed = Date.now();
    await until(second, check, 'second tab: takes over', (x) => x.notice === '', 15_000);
    const tookOverMs = Date.now() - closed;
    const saved = await until(second, check, 'second tab: saves', (x) => x.stones > 0, 60_000);
    await sleep(500);
    const after = await ourItems(second);
    check(storedFloat(after, 'CurrentStones') > 0, `second tab after taking over: no stones saved (${JSON.stringify(after)}, state ${saved.stones})`);
    emit({ secondTab: { webLocks: !withoutWebLocks, notice: s.notice, tookOverMs } });
  } finally {
    await context.close();
  }
}

const CHECKS = {
  sale: saleWhileStorageFills, full: fullFromTheStart, off: storageTurnedOff, tabs: secondTab,
  channel: (browser, url, options) => secondTab(browser, url, options, true),
};

// options.only: the name of one check to run (sale, full, off, tabs, channel); all without.
export async function runStoreChecks(browser, url, options) {
  for (const [name, run] of Object.entries(CHECKS)) {
    if (!options.only || options.only === name) await run(browser, url, options);
  }
}
