// The JavaScript that web.cpp calls, linked into vespin.js as an emscripten
// library.
mergeInto(LibraryManager.library, {
  // Runs on the engine's own thread: a Web Worker has navigator, node's
  // worker threads have require.
  vespin_hardware_threads: function () {
    if (typeof navigator !== 'undefined' && navigator.hardwareConcurrency) return navigator.hardwareConcurrency;
    try {
      return require('os').cpus().length;
    } catch (e) {
      return 1;
    }
  },

  // Without threads: suspends the engine (Asyncify) until Module.vespinSend
  // hands over input and wakes it.
  vespin_wait_input: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['vespinWake'] = wakeUp;
    });
  },

  // Without threads: suspends the engine for one turn of the event loop, so
  // that messages waiting for it are handed over. setTimeout would cost 4 ms
  // or more a turn once nested; a message to itself or setImmediate does not.
  vespin_yield: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      if (typeof setImmediate === 'function') {
        setImmediate(wakeUp);
        return;
      }
      if (!Module['vespinYieldChannel']) {
        var channel = new MessageChannel();
        channel.port1.onmessage = function () {
          var w = Module['vespinYieldWake'];
          Module['vespinYieldWake'] = null;
          if (w) w();
        };
        Module['vespinYieldChannel'] = channel;
      }
      Module['vespinYieldWake'] = wakeUp;
      Module['vespinYieldChannel'].port2.postMessage(0);
    });
  },
});
