// The player's HUD in the browser: the drag hint on a fresh store, the HUD inside an
// emulated safe area in both orientations with touch targets of 44 CSS px at least, the
// sound setting kept in localStorage under its own prefix across a reload, and a hidden tab
// pausing the game behind "tap to continue". Used by browser_test.mjs.

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class HudChecks {
  // page: the game's page; cdp: a CDP session on it (touches); viewport, dpr: as launched;
  // check(condition, text) throws the test's failure; emit(object) prints a result line.
  constructor({ page, cdp, viewport, dpr, check, emit }) {
    Object.assign(this, { page, cdp, viewport, dpr, check, emit });
  }

  async hud() {
    return (await this.page.evaluate(() => window.digger.state())).hud;
  }

  async waitFor(what, test, ms = 10_000) {
    let hud = null;
    for (const start = Date.now(); Date.now() - start < ms; await sleep(100)) {
      hud = await this.hud();
      if (hud && test(hud)) return hud;
    }
    this.check(false, `${what} (waited ${ms / 1000} s): ${JSON.stringify(hud)}`);
    return hud;
  }

  // A finger's tap at a point in the game's pixels (y up).
  async tapPixel(x, y) {
    const css = { x: x / this.dpr, y: (await this.screenHeight() - y) / this.dpr };
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...css, id: 7 }] });
    await sleep(120);
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await sleep(150);
  }

  async screenHeight() {
    return (await this.page.evaluate(() => window.digger.state())).screen.height;
  }

  async tapButton(hud, suffix) {
    const b = hud.buttons.find((r) => r.name.endsWith(suffix));
    this.check(b, `no ${suffix} button on screen: ${JSON.stringify(hud.buttons.map((r) => r.name))}`);
    await this.tapPixel((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
  }

  checkTouchTargets(hud, what) {
    for (const b of hud.buttons) {
      const w = (b.x1 - b.x0) / this.dpr, h = (b.y1 - b.y0) / this.dpr;
      this.check(w >= 44 - 0.01 && h >= 44 - 0.01, `${what}: ${b.name} takes taps in ${w.toFixed(1)} x ${h.toFixed(1)} CSS px`);
    }
  }

  // A fresh store shows the hand (and, given a file, a screenshot of it goes there).
  async freshStoreShowsTheHand(screenshotFile = null) {
    const hud = await this.waitFor('the drag hint shows on a fresh store', (h) => h.dragHint);
    if (screenshotFile) {
      await sleep(900);  // the hand halfway through its drag
      (await import('node:fs')).writeFileSync(screenshotFile, await this.page.screenshot());
    }
    this.check(!hud.fps, 'the frame counter shows without ?fps');
    this.emit({ hud: { dragHint: hud.dragHint, goal: hud.goal, edgeLabels: hud.edgeLabels.length } });
  }

  async theHandWentAfterTheDrag() {
    const hud = await this.hud();
    this.check(!hud.dragHint, 'the drag hint still shows after the digger walked to the market');
    this.emit({ hudAfterDrag: { dragHint: hud.dragHint } });
  }

  // Emulates a notched phone's insets in both orientations: nothing of the HUD inside them.
  async hudKeepsInsideTheSafeArea() {
    const inset = { top: 47, right: 24, bottom: 34, left: 30 };  // CSS px
    await this.page.addStyleTag({
      content: `#safe-area-probe { padding: ${inset.top}px ${inset.right}px ${inset.bottom}px ${inset.left}px !important; }`,
    });
    const results = {};
    for (const [name, size] of [['portrait', this.viewport], ['landscape', { width: this.viewport.height, height: this.viewport.width }]]) {
      await this.page.setViewportSize(size);
      const W = size.width * this.dpr, H = size.height * this.dpr;
      let state = null;
      for (const start = Date.now(); Date.now() - start < 10_000; await sleep(100)) {
        state = await this.page.evaluate(() => window.digger.state());
        const i = state.hud && state.hud.insets;
        if (state.screen.width === W && state.screen.height === H && i &&
            Math.abs(i.top - inset.top * this.dpr) < 1 && Math.abs(i.left - inset.left * this.dpr) < 1) break;
      }
      this.check(state.screen.width === W && state.screen.height === H, `${name}: the screen is ${JSON.stringify(state.screen)}`);
      const hud = state.hud;
      this.check(Math.abs(hud.insets.top - inset.top * this.dpr) < 1, `${name}: the game has insets ${JSON.stringify(hud.insets)}`);
      const x0 = inset.left * this.dpr, x1 = W - inset.right * this.dpr;
      const y0 = inset.bottom * this.dpr, y1 = H - inset.top * this.dpr;
      const outside = hud.elements.filter((e) => e.x0 < x0 - 0.5 || e.x1 > x1 + 0.5 || e.y0 < y0 - 0.5 || e.y1 > y1 + 0.5);
      this.check(hud.elements.length > 4 && outside.length === 0,
                 `${name}: HUD elements inside the safe-area insets: ${JSON.stringify(outside)}`);
      this.checkTouchTargets(hud, name);
      results[name] = hud.elements.length;
    }
    await this.page.setViewportSize(this.viewport);
    await this.page.evaluate(() => document.querySelectorAll('style').forEach((s) => {
      if (s.textContent.includes('#safe-area-probe')) s.remove();
    }));
    await this.waitFor('back upright, the insets are gone', (h) => h.insets && h.insets.top === 0);
    this.emit({ safeArea: results });
  }

  // Sound off in the settings: kept under digger-settings/, apart from the progress.
  async muteInTheSettings() {
    let hud = await this.hud();
    await this.tapButton(hud, 'PlayerHud/Gear');
    hud = await this.waitFor('the gear opens the settings', (h) => h.settingsOpen);
    this.checkTouchTargets(hud, 'settings');
    await this.tapButton(hud, 'Settings/Sound');
    hud = await this.waitFor('SOUND turns the sound off', (h) => !h.sound);
    await this.tapButton(hud, 'Settings/Close');
    hud = await this.waitFor('CLOSE closes the settings', (h) => !h.settingsOpen);
    const items = await this.page.evaluate(() => Object.keys(localStorage));
    this.check(items.includes('digger-settings/sound'), `no digger-settings/sound item: ${JSON.stringify(items)}`);
    const stored = await this.page.evaluate(() => localStorage.getItem('digger-settings/sound'));
    this.check(stored === 'off', `digger-settings/sound is ${stored}`);
    this.check(!items.some((k) => k.startsWith('digger/') && /sound|vibration|setting/i.test(k)),
               `a setting among the progress entries: ${JSON.stringify(items)}`);
    this.emit({ muted: { item: 'digger-settings/sound', value: stored } });
  }

  async muteSurvivedTheReload() {
    const hud = await this.waitFor('the sound is still off after the reload', (h) => h.sound === false);
    this.emit({ mutedAfterReload: !hud.sound });
  }

  // A hidden tab pauses: the game's time stands still until a tap.
  async hiddenTabPauses() {
    await this.page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { value: true, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await this.waitFor('a hidden tab pauses the game', (h) => h.paused);
    const t0 = (await this.page.evaluate(() => window.digger.state())).time;
    await sleep(800);
    const t1 = (await this.page.evaluate(() => window.digger.state())).time;
    this.check(t1 === t0, `the game's time ran on while paused: ${t0} -> ${t1}`);
    await this.page.evaluate(() => {
      delete document.hidden;
      delete document.visibilityState;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    const H = await this.screenHeight();
    await this.tapPixel(200, H / 2);
    await this.waitFor('a tap continues the game', (h) => !h.paused);
    const t2 = (await this.page.evaluate(() => window.digger.state())).time;
    await sleep(500);
    const t3 = (await this.page.evaluate(() => window.digger.state())).time;
    this.check(t3 > t2, 'the game did not run on after the tap');
    this.emit({ hiddenTab: { paused: true, timeStood: t1 === t0, continued: t3 > t2 } });
  }
}
