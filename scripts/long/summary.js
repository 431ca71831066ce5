#!/usr/bin/env node
'use strict';
// usage: summary.js RESULT.json [GAMES.pgn]
// Reads the runner's --json summary and prints the engine's record, its Elo
// difference with a 95% error bar, and every fault. Exits 1 when the engine
// under test committed a fault (illegal move, time loss, crash, no bestmove).
//
// Elo, computed here rather than copied from the runner so the two can be
// compared:
//   N = W + D + L,  s = (W + D/2) / N                       score per game
//   var = (W (1-s)^2 + D (1/2-s)^2 + L (0-s)^2) / N          per-game variance
//   se  = sqrt(var / N)                                      std. error of s
//   Elo(x) = -400 log10(1/x - 1)                             logistic model
//   Elo = Elo(s); 95% interval = [Elo(s - 1.96 se), Elo(s + 1.96 se)],
//   error bar = half the interval's width.
const fs = require('fs');

const file = process.argv[2];
if (!file) { process.stderr.write('usage: summary.js RESULT.json\n'); process.exit(2); }
const j = JSON.parse(fs.readFileSync(file, 'utf8'));

const elo = (x) => (x <= 0 ? -Infinity : x >= 1 ? Infinity : -400 * Math.log10(1 / x - 1));
const fmt = (x) => (x === null || x === undefined ? 'n/a' : Number.isFinite(x) ? (x >= 0 ? '+' : '') + x.toFixed(1) : (x > 0 ? '+inf' : '-inf'));
const KINDS = ['illegal', 'time', 'crash', 'hang', 'malformed'];
const LABEL = { illegal: 'illegal move', time: 'time loss', crash: 'crash', hang: 'no bestmove (hang)', malformed: 'malformed lines' };

let bad = 0;
console.log(`== ${j.engineUnderTest}: ${j.games} of ${j.scheduled} games, ${j.limits}, ${Math.round(j.seconds)} s`);
for (const o of j.opponents) {
  const n = o.w + o.d + o.l;
  const s = (o.w + o.d / 2) / n;
  const v = (o.w * (1 - s) ** 2 + o.d * (0.5 - s) ** 2 + o.l * s ** 2) / n;
  const se = Math.sqrt(v / n);
  const lo = elo(s - 1.96 * se);
  const hi = elo(s + 1.96 * se);
  console.log(`vs ${o.name}: +${o.w} =${o.d} -${o.l} (W/D/L, ${n} games)  score ${(100 * s).toFixed(1)}%`);
  console.log(`  Elo ${fmt(elo(s))} +/- ${Number.isFinite(lo) && Number.isFinite(hi) ? ((hi - lo) / 2).toFixed(1) : 'inf'}` +
    ` (95%: ${fmt(lo)} .. ${fmt(hi)}); runner says ${fmt(o.elo)} +/- ${Number.isFinite(o.eloError) ? o.eloError.toFixed(1) : 'inf'}`);
  for (const side of ['eut', 'opp']) {
    const who = side === 'eut' ? j.engineUnderTest : o.name;
    console.log(`  faults of ${who}: ` + KINDS.map((k) => `${LABEL[k]} ${o.faults[side][k]}`).join(', '));
  }
  bad += ['illegal', 'time', 'crash', 'hang'].reduce((a, k) => a + o.faults.eut[k], 0);
}
for (const e of j.engines) {
  console.log(`${e.name}: ${e.moves} moves, ${e.avgMoveSeconds === null ? 'n/a' : e.avgMoveSeconds.toFixed(3)} s/move, ` +
    `depth ${e.avgDepth === null ? 'n/a' : e.avgDepth.toFixed(1)}`);
  for (const m of e.malformedSamples || []) console.log(`  malformed: ${m}`);
}
for (const f of j.faults) {
  console.log(`FAULT game ${f.game}: ${f.engine} ${f.kind}: ${f.detail}${f.fen ? ` [fen ${f.fen}]` : ''}${f.move ? ` [move ${f.move}]` : ''}`);
}
if (process.argv[3]) lowestClocks(process.argv[3], j.engineUnderTest);

// Clock left after each of our moves, before the increment is added, kept as
// the runner keeps it: a move that overruns into the grace leaves 0, and the
// overrun is counted instead.
function lowestClocks(pgnFile, name) {
  const games = fs.readFileSync(pgnFile, 'utf8').split(/^(?=\[Event )/m).filter((g) => g.trim());
  const worst = [];
  let overruns = 0;
  let maxOver = { ms: 0, round: null };
  for (const g of games) {
    const tag = (t) => { const m = g.match(new RegExp(`^\\[${t} "([^"]*)"\\]`, 'm')); return m ? m[1] : null; };
    const tc = (tag('TimeControl') || '').match(/^([\d.]+)(?:\+([\d.]+))?$/);
    if (!tc) continue;
    const base = Number(tc[1]);
    const inc = Number(tc[2] || 0);
    const fen = tag('FEN');
    let side = fen && fen.split(' ')[1] === 'b' ? 'b' : 'w';
    const ours = tag('White') === name ? 'w' : 'b';
    const clock = { w: base, b: base };
    let low = Infinity;
    const body = g.slice(g.search(/\n\n/));
    for (const c of body.match(/\{[^}]*\}/g) || []) {
      const t = c.match(/([\d.]+)s(?:,|\})/);
      if (c.startsWith('{book')) { side = side === 'w' ? 'b' : 'w'; continue; }
      if (!t) continue;
      const used = Number(t[1]);
      if (side === ours && used > clock[side]) {
        overruns++;
        const ms = 1000 * (used - clock[side]);
        if (ms > maxOver.ms) maxOver = { ms, round: tag('Round') };
      }
      clock[side] = Math.max(0, clock[side] - used);
      if (side === ours) low = Math.min(low, clock[side]);
      clock[side] += inc;
      side = side === 'w' ? 'b' : 'w';
    }
    if (Number.isFinite(low)) worst.push({ low, round: tag('Round'), inc });
  }
  if (!worst.length) return;
  worst.sort((a, b) => a.low - b.low);
  const below = (x) => worst.filter((w) => w.low < x * w.inc).length;
  console.log(`lowest clock left after a move by ${name}: ` +
    worst.slice(0, 3).map((w) => `${w.low.toFixed(3)} s (game ${w.round})`).join(', ') +
    `; games going below 1/2/5 increments: ${below(1)}/${below(2)}/${below(5)} of ${worst.length}`);
  console.log(`moves by ${name} that overran the clock into the grace: ${overruns}` +
    (overruns ? `, worst by ${maxOver.ms.toFixed(0)} ms (game ${maxOver.round})` : ''));
}

if (j.games < j.scheduled) { console.log(`incomplete: ${j.games} of ${j.scheduled} games`); }
console.log(bad ? `FAIL: ${bad} fault(s) by ${j.engineUnderTest}` : `OK: no fault by ${j.engineUnderTest}`);
process.exit(bad ? 1 : 0);
