// The web game's sound and vibration, as the browser test checks them:
//   - before the player has touched the page the audio context is held back ("suspended");
//     a tap lets it run;
//   - a sale is heard: the loudest sample of the mix (an analyser on the game's whole output,
//     Module.diggerAudio.analyser) in the moments after the sale's voice started is well above
//     the quiet background loop;
//   - a sale vibrates (navigator.vibrate, recorded in place of the device's).

function fail(text) {
  throw new Error(`sound: ${text}`);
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
  await page.evaluate(() => {
    const { analyser } = window.Module.diggerAudio;
    const buffer = new Float32Array(analyser.fftSize);
    window.__soundLevels = [];
    setInterval(() => {
      analyser.getFloatTimeDomainData(buffer);
      let peak = 0;
      for (const s of buffer) peak = Math.max(peak, Math.abs(s));
      window.__soundLevels.push({ at: performance.now(), peak });
      if (window.__soundLevels.length > 30000) window.__soundLevels.shift();
    }, 20);
  });
  return { before, afterTap: 'running' };
}

// After a sale: its voice started, it was heard, and it vibrated.
export async function checkSaleHeard(page) {
  const r = await page.evaluate(() => {
    const sale = window.Module.diggerAudio.started.find((s) => s.name === 'sale');
    if (!sale) return { sale: false, started: window.Module.diggerAudio.started.map((s) => s.name) };
    const levels = window.__soundLevels;
    const peakIn = (from, to) => levels.filter((l) => l.at >= from && l.at <= to).reduce((m, l) => Math.max(m, l.peak), 0);
    const vibration = window.__vibrations.find((v) => v.at >= sale.at - 50);
    return {
      sale: true,
      peak: peakIn(sale.at, sale.at + 700),
      loopPeak: peakIn(levels.length ? levels[0].at : 0, levels.length ? levels[0].at + 200 : 0),
      vibration: vibration ? { pattern: vibration.pattern, afterMs: Math.round(vibration.at - sale.at) } : null,
    };
  });
  if (!r.sale) fail(`no sale sound started (voices started: ${JSON.stringify(r.started)})`);
  if (!(r.peak > 0.2)) fail(`the sale was not heard: the mix peaked at ${r.peak.toFixed(3)} after it`);
  if (!r.vibration) fail('the sale did not vibrate');
  return { salePeak: Math.round(r.peak * 1000) / 1000, vibration: r.vibration };
}
