#!/usr/bin/env node
'use strict';
// usage: wdl_fit.js NAME GAMES.pgn...
// Fits the win/draw/loss model that UCI_ShowWDL reports to the scores that
// the engine whose PGN name contains NAME gave for its own moves (the
// runner's comments, "+0.35/12 0.120s"), against each game's result for
// the side that moved. Book moves, mate scores and scores past +-25000
// (tablebase results) are left out: the engine reports those as decided.
//
// The model, for the side to move at score x (centipawns) with material m
// (pawns 1, knights and bishops 3, rooks 5, queens 9, both sides, 0..78):
//   W(x) = 1 / (1 + exp((a - x) / b)),  L(x) = W(-x),  D = 1 - W - L
// Two forms are fitted, by maximum likelihood (Nelder-Mead on the mean
// log-loss):
//   score only:     a, b constants
//   with material:  a = a0 + a1 t, b = b0 + b1 t, t = (m - 40) / 40
// and compared with the constant model (the W/D/L frequencies alone).
// Log-loss is the mean of -ln p(result), in nats, over the samples;
// "held out" is the same for every fourth game, fitted on the other three.
const fs = require('fs');
const path = require('path');

const [name, ...files] = process.argv.slice(2);
if (!name || files.length === 0) {
  process.stderr.write('usage: wdl_fit.js NAME GAMES.pgn...\n');
  process.exit(2);
}
const matchDir = process.env.VESPIN_MATCH_DIR || path.join(__dirname, '..', '..', 'tools', 'match');
const { Chess } = require(path.join(matchDir, 'node_modules', 'chess.js'));
const { parseGames } = require('./pgn');

const VALUE = { p: 1, n: 3, b: 3, r: 5, q: 9, k: 0 };
function material(chess) {
  let m = 0;
  for (const row of chess.board()) for (const sq of row) if (sq) m += VALUE[sq.type];
  return m;
}

// Samples: { x, m, r } with r 0 win, 1 draw, 2 loss for the side that moved.
const samples = [];
let gamesUsed = 0;
for (const file of files) {
  for (const g of parseGames(fs.readFileSync(file, 'utf8'))) {
    const res = g.tags.Result;
    if (!['1-0', '0-1', '1/2-1/2'].includes(res)) continue;
    const ours = { w: (g.tags.White || '').includes(name), b: (g.tags.Black || '').includes(name) };
    if (!ours.w && !ours.b) continue;
    const chess = new Chess(g.tags.FEN || undefined);
    let game = gamesUsed++;
    for (const p of g.plies) {
      const side = chess.turn();
      const m = material(chess);
      try {
        chess.move(p.san);
      } catch (e) {
        process.stderr.write(`game ${game}: cannot play ${p.san}; rest of the game skipped\n`);
        break;
      }
      if (!ours[side]) continue;
      const s = /^([+-])(\d+\.\d+)\//.exec(p.comment);
      if (!s) continue; // book, mate or no score
      const x = Math.round((s[1] === '-' ? -1 : 1) * parseFloat(s[2]) * 100);
      if (Math.abs(x) > 25000) continue;
      const r = res === '1/2-1/2' ? 1 : (res === '1-0') === (side === 'w') ? 0 : 2;
      samples.push({ x, m, r, game });
    }
  }
}
if (samples.length === 0) {
  process.stderr.write(`no scored moves of an engine named like '${name}'\n`);
  process.exit(1);
}

const EPS = 1e-9;
const sigmoid = (z) => 1 / (1 + Math.exp(-z));
function probs(x, a, b) {
  const w = sigmoid((x - a) / b);
  const l = sigmoid((-x - a) / b);
  return [w, Math.max(1 - w - l, 0), l];
}
const forms = {
  scoreOnly: { n: 2, start: [150, 90], ab: (p) => [p[0], p[1]] },
  withMaterial: {
    n: 4,
    start: [150, 0, 90, 0],
    ab: (p, m) => {
      const t = (m - 40) / 40;
      return [p[0] + p[1] * t, p[2] + p[3] * t];
    },
  },
};
function logLoss(form, p, set) {
  let sum = 0;
  for (const s of set) {
    const [a, b] = form.ab(p, s.m);
    if (b <= 1) return Infinity;
    sum -= Math.log(Math.max(probs(s.x, a, b)[s.r], EPS));
  }
  return sum / set.length;
}
function constantModel(set) {
  const n = [0, 0, 0];
  for (const s of set) n[s.r]++;
  return n.map((k) => k / set.length);
}
function constantLoss(freq, set) {
  let sum = 0;
  for (const s of set) sum -= Math.log(Math.max(freq[s.r], EPS));
  return sum / set.length;
}

function nelderMead(f, start) {
  const n = start.length;
  let simplex = [start.slice()];
  for (let i = 0; i < n; i++) {
    const p = start.slice();
    p[i] += Math.abs(p[i]) > 1 ? p[i] * 0.2 : 20;
    simplex.push(p);
  }
  let values = simplex.map(f);
  for (let iter = 0; iter < 4000; iter++) {
    const order = values.map((v, i) => i).sort((i, j) => values[i] - values[j]);
    simplex = order.map((i) => simplex[i]);
    values = order.map((i) => values[i]);
    if (values[n] - values[0] < 1e-10) break;
    const centroid = new Array(n).fill(0);
    for (let i = 0; i < n; i++) for (let k = 0; k < n; k++) centroid[k] += simplex[i][k] / n;
    const towards = (c) => centroid.map((v, k) => v + c * (simplex[n][k] - v));
    const r = towards(-1), fr = f(r);
    if (fr < values[0]) {
      const e = towards(-2), fe = f(e);
      if (fe < fr) { simplex[n] = e; values[n] = fe; } else { simplex[n] = r; values[n] = fr; }
    } else if (fr < values[n - 1]) {
      simplex[n] = r; values[n] = fr;
    } else {
      const c = towards(0.5), fc = f(c);
      if (fc < values[n]) { simplex[n] = c; values[n] = fc; } else {
        for (let i = 1; i <= n; i++) {
          simplex[i] = simplex[i].map((v, k) => simplex[0][k] + 0.5 * (v - simplex[0][k]));
          values[i] = f(simplex[i]);
        }
      }
    }
  }
  return { p: simplex[0], loss: values[0] };
}

const counts = [0, 0, 0];
for (const s of samples) counts[s.r]++;
const train = samples.filter((s) => s.game % 4 !== 3);
const test = samples.filter((s) => s.game % 4 === 3);
console.log(`${gamesUsed} games, ${samples.length} scored moves of '${name}' (results for the mover: ` +
  `${counts[0]} won, ${counts[1]} drawn, ${counts[2]} lost)`);
const freq = constantModel(samples);
const freqTrain = constantModel(train);
console.log('| model | constants | log-loss (all) | log-loss (held out) |');
console.log('|---|---|---|---|');
console.log(`| constant | W ${freq[0].toFixed(3)} D ${freq[1].toFixed(3)} L ${freq[2].toFixed(3)} | ` +
  `${constantLoss(freq, samples).toFixed(4)} | ${constantLoss(freqTrain, test).toFixed(4)} |`);
const fitted = {};
for (const [key, form] of Object.entries(forms)) {
  const all = nelderMead((p) => logLoss(form, p, samples), form.start);
  const part = nelderMead((p) => logLoss(form, p, train), form.start);
  fitted[key] = all.p;
  const text = all.p.map((v) => v.toFixed(2)).join(', ');
  console.log(`| ${key} | ${text} | ${all.loss.toFixed(4)} | ${logLoss(form, part.p, test).toFixed(4)} |`);
}
// Calibration by score band: observed against predicted win/draw/loss.
console.log('\nscore-only model by score band: n, observed W/D/L %, predicted W/D/L %');
const [a, b] = fitted.scoreOnly;
for (const [lo, hi] of [[-9999, -300], [-300, -150], [-150, -50], [-50, 50], [50, 150], [150, 300], [300, 9999]]) {
  const band = samples.filter((s) => s.x >= lo && s.x < hi);
  if (band.length === 0) continue;
  const obs = constantModel(band).map((v) => (100 * v).toFixed(0));
  const pred = [0, 0, 0];
  for (const s of band) probs(s.x, a, b).forEach((v, i) => (pred[i] += v / band.length));
  console.log(`  [${lo}, ${hi}): ${band.length}, ${obs.join('/')}, ${pred.map((v) => (100 * v).toFixed(0)).join('/')}`);
}
// And the model with material, near equality (|x| < 50) by material band.
console.log('\nmodel with material, scores within 50 of equal, by material: n, observed W/D/L %, predicted W/D/L %');
for (const [lo, hi] of [[0, 20], [20, 40], [40, 60], [60, 70], [70, 99]]) {
  const band = samples.filter((s) => s.m >= lo && s.m < hi && Math.abs(s.x) < 50);
  if (band.length === 0) continue;
  const obs = constantModel(band).map((v) => (100 * v).toFixed(0));
  const pred = [0, 0, 0];
  for (const s of band) {
    const [a, b] = forms.withMaterial.ab(fitted.withMaterial, s.m);
    probs(s.x, a, b).forEach((v, i) => (pred[i] += v / band.length));
  }
  console.log(`  material [${lo}, ${hi}): ${band.length}, ${obs.join('/')}, ${pred.map((v) => (100 * v).toFixed(0)).join('/')}`);
}
