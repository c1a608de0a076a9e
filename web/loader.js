// Loads the game into the page: checks WebGL 2, downloads digger.wasm and digger.data with a
// progress bar, hands both to the emscripten runtime through the global Module, then starts
// digger.js. The loading screen stays up until the game reports its first drawn frame.
//
// Also: blocks the browser's own touch gestures (the whole screen is the game's joystick),
// registers the service worker that keeps the game playable offline, and exposes
// window.digger.state() for tests and debugging.
(function () {
  'use strict';

  var WASM_FILE = 'digger.wasm';
  var DATA_FILE = 'digger.data';
  var SCRIPT_FILE = 'digger.js';

  var canvas = document.getElementById('canvas');
  var loading = document.getElementById('loading');
  var loadingBar = document.getElementById('loading-bar');
  var loadingFill = document.getElementById('loading-fill');
  var loadingLabel = document.getElementById('loading-label');
  var message = document.getElementById('message');
  var messageText = document.getElementById('message-text');
  var messageReload = document.getElementById('message-reload');

  var firstFrameSeen = false;
  var stopped = false;

  // ---- messages -------------------------------------------------------------------------

  // Replaces the game (or the loading screen) with a message. Only the first fatal message
  // is kept: it is the cause, later ones are usually consequences.
  function showMessage(text, offerReload) {
    if (stopped) return;
    stopped = true;
    loading.hidden = true;
    canvas.hidden = true;
    messageText.textContent = text;
    messageReload.hidden = !offerReload;
    message.hidden = false;
  }
  messageReload.addEventListener('click', function () { location.reload(); });

  function describe(what) {
    if (what === undefined || what === null || what === '') return 'unknown error';
    if (what instanceof Error) return what.message || String(what);
    return String(what);
  }

  function gameStopped(what) {
    console.error('The game stopped:', what);
    showMessage('The game stopped: ' + describe(what) + '. Reload the page to start again ' +
                '(your progress up to the last save is kept).', true);
  }

  // An uncaught wasm trap (or an error thrown out of the game's frame callback) ends the
  // game's main loop without going through Module.onAbort: show it instead of a frozen
  // picture. Errors from elsewhere (extensions, ...) only matter while loading.
  window.addEventListener('error', function (event) {
    var error = event.error;
    var fromGame = (typeof WebAssembly !== 'undefined' && error instanceof WebAssembly.RuntimeError) ||
                   /(^|\/)(digger|loader)\.js(\?|$)/.test(event.filename || '');
    if (fromGame || !firstFrameSeen) gameStopped(error || event.message);
  });
  window.addEventListener('unhandledrejection', function (event) {
    if (!firstFrameSeen) gameStopped(event.reason);
  });

  // ---- browser gestures -----------------------------------------------------------------

  // The game reads touches on the canvas itself (and calls preventDefault there). These stop
  // what the browser would do anywhere else on the page: pinch zoom (Safari's gesture
  // events), double-tap zoom, pull-to-refresh, rubber-band scrolling and long-press menus.
  function block(event) { if (event.cancelable) event.preventDefault(); }
  ['gesturestart', 'gesturechange', 'gestureend'].forEach(function (type) {
    document.addEventListener(type, block, { passive: false });
  });
  document.addEventListener('dblclick', block, { passive: false });
  canvas.addEventListener('contextmenu', block);
  document.addEventListener('touchmove', function (event) {
    if (event.touches.length > 1 || !message.contains(event.target)) block(event);
  }, { passive: false });
  var lastTouchEnd = 0;
  document.addEventListener('touchend', function (event) {
    // A second tap within 300 ms would zoom on browsers that ignore user-scalable=no.
    var now = Date.now();
    if (now - lastTouchEnd < 300 && event.target !== messageReload) block(event);
    lastTouchEnd = now;
  }, { passive: false });

  // ---- WebGL 2 --------------------------------------------------------------------------

  function hasWebGL2() {
    try {
      if (typeof WebGL2RenderingContext === 'undefined' || !WebGL2RenderingContext) return false;
      var gl = document.createElement('canvas').getContext('webgl2');
      if (!gl) return false;
      // Give the probe's context back at once: browsers allow only a few live contexts.
      var lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return true;
    } catch (e) {
      return false;
    }
  }

  if (!hasWebGL2()) {
    showMessage('This game needs WebGL 2, which this browser does not offer. ' +
                'Try an up-to-date Chrome, Firefox or Safari.', false);
    return; // nothing is downloaded
  }

  // ---- offline support ------------------------------------------------------------------

  // Registered once the game is running, so on a first visit its precaching does not compete
  // with the game's own downloads. Failing (file://, private mode, no support) is harmless.
  // On later visits the page comes from the worker's cache, so ask for a new build explicitly
  // (registering an unchanged worker again checks nothing): when there is one, the new worker
  // precaches it in the background and the next start plays it.
  function registerServiceWorker() {
    if (!('serviceWorker' in navigator)) return;
    if (location.protocol !== 'https:' && location.protocol !== 'http:') return;
    if (navigator.serviceWorker.controller) {
      navigator.serviceWorker.getRegistration('./').then(function (registration) {
        if (registration) return registration.update();
      }).catch(function (error) {
        console.info('No check for a new version (offline?): ' + describe(error));
      });
      return;
    }
    navigator.serviceWorker.register('sw.js', { scope: './' }).catch(function (error) {
      console.warn('Offline play is not available: ' + describe(error));
    });
  }

  // ---- downloads with progress ----------------------------------------------------------

  var MB = 1024 * 1024;
  var downloads = {}; // file name -> { loaded, total (null when unknown) }

  function showProgress() {
    var loaded = 0, total = 0, totalKnown = true;
    Object.keys(downloads).forEach(function (name) {
      var d = downloads[name];
      loaded += d.loaded;
      if (d.total === null) totalKnown = false; else total += Math.max(d.total, d.loaded);
    });
    if (totalKnown && total > 0) {
      var fraction = Math.min(1, loaded / total);
      loadingFill.style.width = (fraction * 100).toFixed(1) + '%';
      loadingBar.setAttribute('aria-valuenow', String(Math.round(fraction * 100)));
      loadingLabel.textContent = 'Loading ' + (loaded / MB).toFixed(1) + ' / ' +
                                 (total / MB).toFixed(1) + ' MB';
    } else {
      loadingLabel.textContent = 'Loading ' + (loaded / MB).toFixed(1) + ' MB';
    }
  }

  function httpError(name, response) {
    return new Error('could not download ' + name + ' (HTTP ' + response.status +
                     (response.statusText ? ' ' + response.statusText : '') + ')');
  }

  // Fetches a file into an ArrayBuffer, counting its bytes into the progress bar.
  // expectedSize comes from bundle.json; it is the file's real size, so it is preferred over
  // Content-Length, which counts the compressed bytes when the server compresses.
  function download(name, expectedSize) {
    downloads[name] = { loaded: 0, total: expectedSize };
    return fetch(name).then(function (response) {
      if (!response.ok) throw httpError(name, response);
      var d = downloads[name];
      if (d.total === null) {
        var length = Number(response.headers.get('Content-Length'));
        if (length > 0 && !response.headers.get('Content-Encoding')) d.total = length;
      }
      showProgress();
      if (!response.body || !response.body.getReader) return response.arrayBuffer();
      var reader = response.body.getReader();
      var chunks = [];
      function pump() {
        return reader.read().then(function (step) {
          if (step.done) return;
          chunks.push(step.value);
          d.loaded += step.value.byteLength;
          showProgress();
          return pump();
        });
      }
      return pump().then(function () {
        var bytes = new Uint8Array(d.loaded);
        var at = 0;
        chunks.forEach(function (chunk) { bytes.set(chunk, at); at += chunk.byteLength; });
        return bytes.buffer;
      });
    }, function (error) {
      throw new Error('could not download ' + name + ' (' + describe(error) +
                      '); check the connection');
    }).then(function (buffer) {
      downloads[name].loaded = buffer.byteLength;
      showProgress();
      if (expectedSize !== null && buffer.byteLength !== expectedSize) {
        console.warn(name + ': got ' + buffer.byteLength + ' bytes, bundle.json says ' +
                     expectedSize);
      }
      return buffer;
    });
  }

  // bundle.json: the site's version and its files' sizes. Optional: without it the bar uses
  // Content-Length.
  function readBundle() {
    return fetch('bundle.json').then(function (response) {
      if (!response.ok) throw httpError('bundle.json', response);
      return response.json();
    }).catch(function (error) {
      console.warn('bundle.json unavailable, progress uses Content-Length: ' + describe(error));
      return { version: null, files: [] };
    });
  }

  function sizeOf(bundle, name) {
    var files = Array.isArray(bundle.files) ? bundle.files : [];
    for (var i = 0; i < files.length; i++) {
      if (files[i] && files[i].name === name && typeof files[i].size === 'number') return files[i].size;
    }
    return null;
  }

  // ---- the emscripten runtime -----------------------------------------------------------

  function exposeState() {
    if (window.digger) return;
    window.digger = {
      version: null,
      state: function () {
        return JSON.parse(Module.UTF8ToString(Module._digger_state_json()));
      }
    };
  }

  function startGame(bundle, wasmBinary, dataPackage) {
    loadingLabel.textContent = 'Starting...';
    loadingFill.style.width = '100%';
    loadingBar.setAttribute('aria-valuenow', '100');

    window.Module = {
      canvas: canvas,
      wasmBinary: wasmBinary,
      getPreloadedPackage: function (name, size) {
        if (!/(^|\/)digger\.data$/.test(name)) {
          console.warn('unexpected preloaded package ' + name + '; the runtime fetches it itself');
          return null;
        }
        if (dataPackage.byteLength !== size) {
          console.warn(name + ': have ' + dataPackage.byteLength + ' bytes, the runtime expects ' + size);
        }
        return dataPackage;
      },
      print: function () { console.log(Array.prototype.join.call(arguments, ' ')); },
      printErr: function () { console.warn(Array.prototype.join.call(arguments, ' ')); },
      onAbort: function (what) { gameStopped(what); },
      onRuntimeInitialized: function () {
        exposeState();
        window.digger.version = bundle.version;
      },
      firstFrameShown: function () {
        if (firstFrameSeen) return;
        firstFrameSeen = true;
        window.diggerTiming = { firstFrameMs: performance.now() };
        exposeState();
        if (!stopped) loading.hidden = true;
        registerServiceWorker();
      }
    };

    var script = document.createElement('script');
    script.src = SCRIPT_FILE;
    script.async = true;
    script.onerror = function () {
      gameStopped('could not load ' + SCRIPT_FILE + '; check the connection');
    };
    document.body.appendChild(script);
  }

  showProgress();
  readBundle().then(function (bundle) {
    return Promise.all([
      download(WASM_FILE, sizeOf(bundle, WASM_FILE)),
      download(DATA_FILE, sizeOf(bundle, DATA_FILE))
    ]).then(function (buffers) {
      if (!stopped) startGame(bundle, buffers[0], buffers[1]);
    });
  }).catch(function (error) {
    console.error(error);
    showMessage('The game could not be loaded: ' + describe(error) + '. Reload to try again.', true);
  });
})();
