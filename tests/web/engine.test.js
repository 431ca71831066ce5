// The WebAssembly engine as a console engine under node: the same search as
// the native build, and a piped session that behaves as on Linux.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('path');
const { execFile } = require('child_process');
const { promisify } = require('util');
const { Session } = require('./session');
const { engineDir, nativeEngine, VARIANTS } = require('./paths');

const run = promisify(execFile);
const benchCount = (out) => /^(\d+) nodes \d+ nps$/m.exec(out)?.[1];

test('bench counts the nodes of the native engine', async () => {
  const runs = [run(nativeEngine, ['bench'], { maxBuffer: 1 << 24 })];
  for (const v of VARIANTS) runs.push(run('node', [path.join(engineDir, v.script), 'bench'], { maxBuffer: 1 << 24 }));
  const [native, ...web] = await Promise.all(runs);
  const expected = benchCount(native.stdout);
  assert.ok(expected, 'the native bench printed no node count');
  VARIANTS.forEach((v, i) => assert.strictEqual(benchCount(web[i].stdout), expected, v.name));
});

for (const v of VARIANTS) {
  test(`${v.name}: a piped UCI session`, async (t) => {
    const s = new Session('node', [path.join(engineDir, v.script)]);
    t.after(() => s.kill());

    s.send('uci');
    const { skipped: options } = await s.expect(/^uciok$/);
    const hash = options.find((l) => l.startsWith('option name Hash '));
    const threads = options.find((l) => l.startsWith('option name Threads '));
    // A browser's limits: half of the memory the build may grow to, and
    // the processor's threads (one without threads).
    assert.match(hash, /min 4 max 1024$/);
    const threadsMax = Number(/max (\d+)$/.exec(threads)[1]);
    if (v.script === 'vespin-single.js') assert.strictEqual(threadsMax, 1);
    else assert.ok(threadsMax >= 1 && threadsMax <= 512, threads);
    assert.ok(!options.some((l) => /Syzygy/.test(l)), 'no tablebases in the browser');

    if (threadsMax >= 2) s.send('setoption name Threads value 2');
    s.send('isready');
    await s.expect(/^readyok$/);

    // go movetime: the answer comes on time, after the search's lines.
    s.send('position startpos moves e2e4 e7e5');
    let started = Date.now();
    s.send('go movetime 500');
    let { line, skipped } = await s.expect(/^bestmove /);
    let took = Date.now() - started;
    assert.ok(took >= 450 && took < 3000, `movetime 500 took ${took} ms`);
    assert.match(line, /^bestmove [a-h][1-8][a-h][1-8]/);
    assert.ok(skipped.some((l) => /^info .*score .* pv /.test(l)), 'no search line before bestmove');

    // go infinite: isready is answered during the search, which goes on
    // until stop.
    s.send('go infinite');
    await s.expect(/^info depth 4$/);
    s.send('isready');
    ({ skipped } = await s.expect(/^readyok$/, 3000));
    assert.ok(!skipped.some((l) => l.startsWith('bestmove')), 'the search ended before stop');
    await new Promise((r) => setTimeout(r, 300));
    started = Date.now();
    s.send('stop');
    ({ line } = await s.expect(/^bestmove /, 3000));
    took = Date.now() - started;
    assert.ok(took < 1000, `stop took ${took} ms`);

    // quit during a search ends the process at once, with status 0.
    s.send('go infinite');
    await s.expect(/^info depth 4$/);
    started = Date.now();
    s.send('quit');
    assert.strictEqual(await s.exited, 0);
    assert.ok(Date.now() - started < 2000, 'quit took too long');
  });

  test(`${v.name}: end of input finishes a limited search and exits`, async (t) => {
    const s = new Session('node', [path.join(engineDir, v.script)]);
    t.after(() => s.kill());
    s.send('position startpos');
    s.send('go depth 8');
    s.end();
    const { skipped } = await s.expect(/^bestmove /);
    assert.ok(skipped.some((l) => / depth 8 .* pv /.test(l)), 'no depth-8 line');
    assert.strictEqual(await s.exited, 0);

    // A search without a limit ends as on stop.
    const u = new Session('node', [path.join(engineDir, v.script)]);
    t.after(() => u.kill());
    u.send('position startpos');
    u.send('go infinite');
    u.end();
    await u.expect(/^bestmove /, 5000);
    assert.strictEqual(await u.exited, 0);
  });
}
