// The web game's sound and vibration, as the browser test checks them:
//   - before the player has touched the page the audio context is held back ("suspended");
//     a tap lets it run;
//   - a sale is heard: the loudest sample of the game's whole output (tapped where it passes
//     Module.diggerAudio.analyser) in the moments after the sale's voice started is well above
//     the quiet background loop;
//   - a sale vibrates (navigator.vibrate, recorded in place of the device's);
//   - a hidden tab goes quiet, and the next tap brings the sound back;
//   - with the sound turned off in the settings the mix is silence (the loop plays on unheard).

function fail(text) {
  throw new Error(`sound: ${text}`);
}

// An init script: the autoplay rule of a phone's browser. Chromium driven by a test lets a
// page play sound untouched whatever its flags say, so here every audio context starts
// suspended and resume() does nothing until the page has had the player's activation (a tap,
// a click, a key), as on a phone.
export function holdSoundUntilTouched() {
  const Real = window.AudioContext;
  if (!Real) return;
  class PhoneAudioContext extends Real {
    constructor(...args) {
      super(...args);
      super.suspend();
    }

    resume() {
      return navigator.userActivation.hasBeenActive ? super.resume() : Promise.resolve();
    }
  }
  window.AudioContext = PhoneAudioContext;
  window.webkitAudioContext = PhoneAudioContext;
}

// An init script: every navigator.vibrate call is kept in window.__vibrations, as on a phone
// that can vibrate.
export function recordVibrations() {
  window.__vibrations = [];
  const record = (pattern) => {
    window.__vibrations.push({ pattern, at: performance.now() });
    return true;
  };
  Object.defineProperty(Navigator.prototype, 'vibrate', { value: record, configurable: true, writable: true });
}

// Checks that the sound waits for the first touch and runs after it: a tap at `at` (CSS px)
// through the CDP session. Then keeps the mix's loudest sample of every 20 ms in the page.
export async function wakeSound(page, cdp, at) {
  const before = await page.evaluate(() => (window.Module && window.Module.diggerAudio
    ? window.Module.diggerAudio.context.state : 'no audio'));
  if (before !== 'suspended') fail(`before any touch the audio context is "${before}", expected "suspended"`);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y, id: 7 }] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  try {
    await page.waitForFunction(() => window.Module.diggerAudio.context.state === 'running', null, { timeout: 5000 });
  } catch {
    const state = await page.evaluate(() => window.Module.diggerAudio.context.state);
    fail(`after a tap the audio context is still "${state}"`);
  }
  // Every sample of the mix goes through a worklet on the audio thread, which reports the
  // loudest of each block of 1024 with the context time it ended at: nothing is missed
  // however slow the page's own frames are.
  await page.evaluate(async () => {
    const { context, analyser } = window.Module.diggerAudio;
    const code = `class PeakTap extends AudioWorkletProcessor {
      constructor() { super(); this.peak = 0; this.count = 0; }
      process(inputs) {
        const channels = inputs[0];
        for (const ch of channels) for (let i = 0; i < ch.length; i++) this.peak = Math.max(this.peak, Math.abs(ch[i]));
        this.count += 128;
        if (this.count >= 1024) { this.port.postMessage({ time: currentTime, peak: this.peak }); this.peak = 0; this.count = 0; }
        return true;
      }
    }
    registerProcessor('peak-tap', PeakTap);`;
    await context.audioWorklet.addModule(URL.createObjectURL(new Blob([code], { type: 'application/javascript' })));
    const tap = new AudioWorkletNode(context, 'peak-tap');
    const silent = context.createGain();
    silent.gain.value = 0;
    analyser.connect(tap);
    tap.connect(silent);
    silent.connect(context.destination);
    window.__soundLevels = [];
    tap.port.onmessage = (e) => window.__soundLevels.push(e.data);
  });
  return { before, afterTap: 'running' };
}

// After a sale: its voice started, it was heard, and it vibrated.
export async function checkSaleHeard(page) {
  const r = await page.evaluate(() => {
    const sale = window.Module.diggerAudio.started.find((s) => s.name === 'sale');
    if (!sale) return { sale: false, started: window.Module.diggerAudio.started.map((s) => s.name) };
    const levels = window.__soundLevels;
    const peakIn = (from, to) => levels.filter((l) => l.time >= from && l.time <= to).reduce((m, l) => Math.max(m, l.peak), 0);
    const vibration = window.__vibrations.find((v) => v.at >= sale.at - 50);
    return {
      sale: true,
      peak: peakIn(sale.time, sale.time + 0.7),
      blocks: levels.length,
      vibration: vibration ? { pattern: vibration.pattern, afterMs: Math.round(vibration.at - sale.at) } : null,
    };
  });
  if (!r.sale) fail(`no sale sound started (voices started: ${JSON.stringify(r.started)})`);
  if (!(r.peak > 0.2)) fail(`the sale was not heard: the mix peaked at ${r.peak.toFixed(3)} after it`);
  if (!r.vibration) fail('the sale did not vibrate');
  return { salePeak: Math.round(r.peak * 1000) / 1000, blocksHeard: r.blocks, vibration: r.vibration };
}

// Hides the tab (as the browser says it: document.hidden and a visibilitychange), checks the
// sound is held, shows it again and checks a tap at `at` lets it run.
export async function checkHiddenTabQuiet(page, cdp, at) {
  const setHidden = (hidden) => page.evaluate((h) => {
    if (h) Object.defineProperty(document, 'hidden', { value: true, configurable: true });
    else delete document.hidden;
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  const state = () => page.evaluate(() => window.Module.diggerAudio.context.state);
  await setHidden(true);
  try {
    await page.waitForFunction(() => window.Module.diggerAudio.context.state === 'suspended', null, { timeout: 5000 });
  } catch {
    fail(`with the tab hidden the audio context is still "${await state()}"`);
  }
  await setHidden(false);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y, id: 8 }] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  try {
    await page.waitForFunction(() => window.Module.diggerAudio.context.state === 'running', null, { timeout: 5000 });
  } catch {
    fail(`after the tab came back and a tap the audio context is "${await state()}"`);
  }
  return { hiddenTab: 'suspended', afterTap: 'running' };
}

// After the settings turned the sound off: nothing is heard for half a second, though the
// background loop is playing.
export async function checkMutedIsSilent(page) {
  await new Promise((resolve) => setTimeout(resolve, 800));
  const r = await page.evaluate(() => {
    const now = window.Module.diggerAudio.context.currentTime;
    const recent = window.__soundLevels.filter((l) => l.time > now - 0.5);
    return { blocks: recent.length, peak: recent.reduce((m, l) => Math.max(m, l.peak), 0) };
  });
  if (r.blocks === 0) fail('no sound reached the tap while muted (is the context running?)');
  if (!(r.peak < 0.001)) fail(`with the sound turned off the mix still peaks at ${r.peak.toFixed(4)}`);
  return { peak: r.peak, blocks: r.blocks };
}
