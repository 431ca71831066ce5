#!/usr/bin/env node
// Figures of the WebAssembly build in headless Chromium (not run in CI):
// bench speed of the threaded build at 1, 2 and 4 threads (rounds in
// alternation), the time from page load to readyok for both builds, and the
// sizes of the engine files, raw and gzipped. Needs `make web` first.
//
//   node scripts/web_bench.js [ROUNDS]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { spawn } = require('child_process');
const { createRequire } = require('module');

const root = path.join(__dirname, '..');
const site = path.join(root, 'build-web', 'site');
const puppeteer = createRequire(path.join(root, 'web', 'package.json'))('puppeteer-core');
const rounds = Number(process.argv[2]) || 3;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function serve(extra) {
  const child = spawn('node', [path.join(__dirname, 'serve_web.js'), '--port', '0', ...extra, site],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve) => child.stdout.once('data', (d) => resolve({ url: String(d).trim(), child })));
}

async function main() {
  for (const f of ['vespin.js', 'vespin.wasm', 'vespin.worker.js', 'vespin-single.js', 'vespin-single.wasm', 'uci-worker.js']) {
    const data = fs.readFileSync(path.join(site, 'engine', f));
    console.log(`size ${f}: ${data.length} bytes, gzipped ${zlib.gzipSync(data, { level: 9 }).length}`);
  }
  const isolated = await serve([]);
  const plain = await serve(['--plain']);
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vespin-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: process.env.VESPIN_CHROMIUM || '/usr/bin/chromium', headless: true, userDataDir, args });
  try {
    for (const [name, server, query] of [['threaded', isolated, '?threads=1'], ['single', plain, '']]) {
      const times = [];
      for (let i = 0; i < 5; i++) {
        const page = await browser.newPage();
        await page.goto(server.url + query, { waitUntil: 'load' });
        await page.waitForFunction(() => window.vespinPage.state.readyMs !== null, { timeout: 30000 });
        times.push(await page.evaluate(() => vespinPage.state.readyMs));
        await page.close();
      }
      console.log(`page load to readyok, ${name}: median ${Math.round(median(times))} ms of ${times.map(Math.round).join(' ')}`);
    }
    const page = await browser.newPage();
    await page.goto(isolated.url + '?threads=1', { waitUntil: 'load' });
    const speeds = { 1: [], 2: [], 4: [] };
    for (let r = 0; r < rounds; r++) {
      for (const threads of [1, 2, 4]) {
        const line = await page.evaluate((t) => new Promise((resolve) => {
          const w = new Worker('engine/uci-worker.js');
          w.onmessage = (e) => {
            if (/ nodes \d+ nps$/.test(e.data)) {
              w.terminate();
              resolve(e.data);
            }
          };
          w.postMessage(`bench 11 ${t}`);
        }), threads);
        speeds[threads].push(Number(/(\d+) nps$/.exec(line)[1]));
        console.log(`round ${r + 1}, ${threads} threads: ${line}`);
      }
    }
    const one = median(speeds[1]);
    for (const t of [1, 2, 4]) console.log(`threads ${t}: median ${median(speeds[t])} nps, ${(median(speeds[t]) / one).toFixed(2)}x`);
  } finally {
    await browser.close();
    isolated.child.kill();
    plain.child.kill();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
