// Put before the generated loader of vespin.js (--pre-js). The host's side
// of the input: Module.vespinSend(text) hands the engine UCI input (lines
// ending in "\n"), Module.vespinEnd() ends it. Both may be called at once;
// what comes before the engine has started is kept for it. Under node the
// loader is a console engine: standard input is handed over as it arrives.
(function () {
  var isNode = typeof process === 'object' && process.versions && process.versions.node;
  var isEngineThread = typeof ENVIRONMENT_IS_PTHREAD !== 'undefined' && ENVIRONMENT_IS_PTHREAD;
  if (isNode) {
    // A pthread of the threaded build also loads this file.
    try {
      isEngineThread = isEngineThread || !require('worker_threads').isMainThread;
    } catch (e) {}
  }
  if (isEngineThread) return;

  var started = false;
  var waiting = [];
  var encoder = new TextEncoder();

  function hand(bytes) {
    if (!started) {
      waiting.push(bytes);
      return;
    }
    if (bytes === null) {
      Module['_vespin_input_end']();
    } else if (bytes.length > 0) {
      var p = Module['_malloc'](bytes.length);
      // A fresh view: the memory may have grown on another thread.
      new Uint8Array(wasmMemory.buffer, p, bytes.length).set(bytes);
      Module['_vespin_input'](p, bytes.length);
      Module['_free'](p);
    }
    var wake = Module['vespinWake'];
    if (wake) {
      Module['vespinWake'] = null;
      wake();
    }
  }

  Module['vespinSend'] = function (text) {
    hand(typeof text === 'string' ? encoder.encode(text) : text);
  };
  Module['vespinEnd'] = function () {
    hand(null);
  };

  var before = Module['onRuntimeInitialized'];
  Module['onRuntimeInitialized'] = function () {
    started = true;
    var queued = waiting;
    waiting = [];
    queued.forEach(hand);
    if (before) before();
  };

  if (isNode) {
    // Read here rather than fetched: node's fetch does not take file paths.
    if (!Module['wasmBinary']) {
      Module['wasmBinary'] = require('fs').readFileSync(__filename.replace(/\.js$/, '.wasm'));
    }
    process.stdin.on('data', function (chunk) {
      hand(new Uint8Array(chunk));
    });
    process.stdin.on('end', function () {
      hand(null);
    });
  }
})();
