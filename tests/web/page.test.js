// The page in headless Chromium, once per engine build: the threaded one on
// a cross-origin isolated page, the single-threaded one on a page served
// without the isolation headers. A visitor plays a few moves against the
// engine, then loads a position and analyses it. Screenshots of both modes,
// desktop and phone sized, go to build-web/screenshots.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, execFileSync } = require('child_process');
const { root, site, screenshots, webRequire } = require('./paths');

const puppeteer = webRequire('puppeteer-core');
const { Chess } = webRequire('chess.js');

const DESKTOP = { width: 1280, height: 800 };
const PHONE = { width: 390, height: 844 };
const OPENING = ['e2e4', 'g1f3', 'f1c4', 'b1c3', 'd2d3', 'e1g1', 'h2h3'];
const PGN = '[Event "?"]\n\n1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 *';
const FEN = 'r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8';

function chromium() {
  if (process.env.VESPIN_CHROMIUM) return process.env.VESPIN_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch (e) {}
  }
  return '/usr/bin/chromium';
}

// The local server; resolves to its address once it listens.
function serve(extra) {
  const child = spawn('node', [path.join(root, 'scripts', 'serve_web.js'), '--port', '0', ...extra, site],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    child.stdout.once('data', (d) => resolve({ url: String(d).trim(), child }));
    child.once('exit', (code) => reject(new Error(`server exited with ${code}`)));
  });
}

let browser;
let userDataDir;
test.before(async () => {
  userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vespin-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromium(), headless: true, userDataDir, args });
  fs.mkdirSync(screenshots, { recursive: true });
});
test.after(async () => {
  if (browser) await browser.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
});

async function clickSquare(page, square) {
  const box = await (await page.$('#board cg-board')).boundingBox();
  const white = await page.evaluate(() => window.vespinPage.state.orientation === 'white');
  const file = square.charCodeAt(0) - 97;
  const rank = Number(square[1]) - 1;
  const size = box.width / 8;
  const x = box.x + ((white ? file : 7 - file) + 0.5) * size;
  const y = box.y + ((white ? 7 - rank : rank) + 0.5) * size;
  await page.mouse.click(x, y);
}

// Every move of the game, from its start position, per chess.js.
async function assertLegalGame(page) {
  const { start, moves } = await page.evaluate(() => ({ start: vespinPage.startFen(), moves: vespinPage.moves() }));
  const game = new Chess(start);
  for (const uci of moves) {
    assert.doesNotThrow(() => game.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] }),
      `illegal move ${uci} in ${moves.join(' ')}`);
  }
  assert.strictEqual(game.fen(), await page.evaluate(() => vespinPage.fen()));
  return moves;
}

async function shoot(page, name, viewport) {
  await page.setViewport(viewport);
  await page.evaluate(() => window.scrollTo(0, 0));
  await new Promise((r) => setTimeout(r, 400)); // the board redraws on resize
  await page.screenshot({ path: path.join(screenshots, `${name}.png`) });
}

const variants = [
  { name: 'threaded', serverArgs: [], query: '?threads=2', load: PGN, loadedMoves: 8 },
  { name: 'single', serverArgs: ['--plain'], query: '', load: FEN, loadedMoves: 0 },
];

for (const v of variants) {
  test(`${v.name}: play against the engine, then analyse`, { timeout: 180000 }, async (t) => {
    const server = await serve(v.serverArgs);
    t.after(() => server.child.kill());
    const page = await browser.newPage();
    t.after(() => page.close());
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.setViewport(DESKTOP);
    await page.goto(server.url + v.query, { waitUntil: 'load' });
    await page.waitForFunction(() => window.vespinPage.state.readyMs !== null, { timeout: 30000 });
    const { variant, readyMs } = await page.evaluate(() => ({ variant: vespinPage.state.variant, readyMs: vespinPage.state.readyMs }));
    assert.strictEqual(variant, v.name);
    t.diagnostic(`page load to readyok: ${Math.round(readyMs)} ms`);
    const engineState = await page.$eval('#engine-state', (e) => e.textContent);
    assert.match(engineState, v.name === 'threaded' ? /2 threads/ : /1 thread$/);

    // Play: the visitor moves by clicking squares, the engine answers.
    await page.select('#strength', 'time:1000');
    for (let ply = 0; ply < 4; ply++) {
      const fen = await page.evaluate(() => vespinPage.fen());
      const game = new Chess(fen);
      const legal = game.moves({ verbose: true }).filter((m) => !m.promotion).map((m) => m.from + m.to);
      const move = OPENING.find((m) => legal.includes(m)) || legal[0];
      const before = (await page.evaluate(() => vespinPage.moves())).length;
      await clickSquare(page, move.slice(0, 2));
      await clickSquare(page, move.slice(2, 4));
      await page.waitForFunction((n) => vespinPage.moves().length === n, { timeout: 30000 }, before + 2);
      const moves = await assertLegalGame(page);
      assert.strictEqual(moves[before], move, 'the visitor\'s move was not played');
    }
    const shown = await page.$$eval('#moves .move:not(.skipped)', (s) => s.map((e) => e.textContent));
    assert.strictEqual(shown.length, 8);
    assert.match(await page.$eval('#status', (e) => e.textContent), /^Your move/);
    await shoot(page, `${v.name}-play-desktop`, DESKTOP);
    await shoot(page, `${v.name}-play-phone`, PHONE);

    // Take back returns to the visitor's previous move; the game's PGN,
    // loaded again, is the same game.
    await page.click('#take-back');
    const kept = await page.evaluate(() => vespinPage.moves());
    assert.strictEqual(kept.length, 6);
    await page.click('details.load summary');
    await page.click('#show-pgn');
    await page.click('#load');
    assert.deepStrictEqual(await page.evaluate(() => vespinPage.moves()), kept);

    // Analyse a loaded position: at least two lines, with score, depth and
    // a principal variation in SAN that starts at the position's move.
    await page.click('#tab-analyse');
    await page.$eval('#load-text', (e, text) => { e.value = text; }, v.load);
    await page.click('#load');
    assert.strictEqual(await page.$eval('#load-error', (e) => e.textContent), '');
    assert.strictEqual((await page.evaluate(() => vespinPage.moves())).length, v.loadedMoves);
    await page.waitForFunction(() => document.querySelectorAll('#lines .line').length >= 3 &&
      vespinPage.lines().every((l) => l.depth >= 10), { timeout: 60000 });
    const lines = await page.evaluate(() => vespinPage.lines());
    const first = v.load === FEN ? /^8\. / : /^5\. /;
    for (const l of lines) {
      assert.match(l.score, /^([+−]?\d+\.\d\d|#-?\d+)$/);
      assert.match(l.pv, first);
    }
    assert.notStrictEqual(lines[0].pv.split(' ')[1], lines[1].pv.split(' ')[1], 'two lines, one first move');
    await shoot(page, `${v.name}-analysis-phone`, PHONE);
    await shoot(page, `${v.name}-analysis-desktop`, DESKTOP);
    assert.deepStrictEqual(errors, []);
  });
}
