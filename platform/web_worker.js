// Vespin as a Web Worker (uci-worker.js, beside vespin.js and
// vespin-single.js). The contract of chess websites' engines:
//
//   const engine = new Worker('engine/uci-worker.js');
//   engine.onmessage = (e) => console.log(e.data); // one output line each
//   engine.postMessage('uci');                      // one or more UCI lines
//
// Each message is UCI input: a command line, or several separated by "\n".
// Each message posted back is one line of the engine's output, without its
// line feed, exactly as the console engine prints it. Lines posted before
// the engine has loaded are kept for it.
//
// The threaded build (Threads up to navigator.hardwareConcurrency) is loaded
// when the page is cross-origin isolated (served with
// "Cross-Origin-Opener-Policy: same-origin" and
// "Cross-Origin-Embedder-Policy: require-corp"), the single-threaded one
// otherwise; "uci-worker.js#single" asks for the single-threaded one always.
// "quit" ends the engine; the worker then answers nothing more and may be
// terminated.
'use strict';

(function () {
  var threaded = self.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function' &&
    self.location.hash !== '#single';
  var script = new URL(threaded ? 'vespin.js' : 'vespin-single.js', self.location.href).href;

  self.Module = {
    print: function (line) {
      self.postMessage(line);
    },
    printErr: function (line) {
      console.warn('vespin: ' + line);
    },
    // The threads of the threaded build load the engine's script, not this one.
    mainScriptUrlOrBlob: script,
  };

  self.onmessage = function (event) {
    var text = String(event.data);
    self.Module.vespinSend(text.endsWith('\n') ? text : text + '\n');
  };

  importScripts(script);
})();
