#!/usr/bin/env node
'use strict';
// usage: pv_check.js ENGINE GAMES.pgn...
// Replays the positions of finished games (standard chess, and Chess960 games
// tagged [Variant "Chess960"], with UCI_Chess960 set for both engines) through
// the engine and checks what it reports there, with Debian's stockfish as the
// oracle for mate claims:
//   - every move of every info pv is legal in turn, and so are bestmove and
//     its ponder move; bestmove is the first move of the last pv;
//   - a "score mate N" on the last pv: N is one a search can reach (at most
//     128 moves), and stockfish does not find a mate for the other side;
//     asked for a mate in N moves, it finds one (N > 0), or finds the side
//     to move mated (N < 0), within CONFIRM_MS or, failing that, in a search
//     of ten times as long. The oracle's mate may be shorter than the claim: a search reports
//     the shortest mate it found, not always the shortest there is. A claim
//     the oracle does not confirm in that time is printed as UNCONFIRMED, to
//     be looked at with a longer search by hand: a long mate can take the
//     oracle minutes to prove. A mate pv longer than 2N-1 moves, or of that
//     length without ending in mate, is printed as a NOTE: the score can
//     come through the hash table from another line than the pv's.
// The positions of a game are searched in the game's order without
// ucinewgame between them, so the hash table is warm as it is in play; that
// is where mate scores read back from the table go wrong. Settings:
//   MOVETIME (ms a position, default 200), EVERY (every how many plies a
//   position is taken, default 4), LAST (also each of the last LAST plies
//   of a game, default 16), THREADS, HASH (default 64), MULTIPV (default 1),
//   CONFIRM_MS (stockfish's first look at a mate claim, default 4000),
//   STOCKFISH (the oracle, default /usr/games/stockfish).
// Prints each fault, unconfirmed claim and note, and a count; exits 1 if there was a fault.
const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');

const [engine, ...files] = process.argv.slice(2);
if (!engine || files.length === 0) {
  process.stderr.write('usage: pv_check.js ENGINE GAMES.pgn...\n');
  process.exit(2);
}
const matchDir = process.env.VESPIN_MATCH_DIR || path.join(__dirname, '..', '..', 'tools', 'match');
const { Chess } = require(path.join(matchDir, 'node_modules', 'chess.js'));
const chessopsDir = path.join(matchDir, 'node_modules', 'chessops', 'dist', 'esm');
const { parseGames } = require('./pgn');

const env = (k, d) => (process.env[k] !== undefined ? Number(process.env[k]) : d);
const MOVETIME = env('MOVETIME', 200);
const EVERY = env('EVERY', 4);
const LAST = env('LAST', 16);
const THREADS = env('THREADS', 1);
const HASH = env('HASH', 64);
const MULTIPV = env('MULTIPV', 1);
const CONFIRM_MS = env('CONFIRM_MS', 4000);
const STOCKFISH = process.env.STOCKFISH || '/usr/games/stockfish';

class Uci {
  constructor(cmd) {
    this.p = spawn(cmd, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.buf = '';
    this.lines = [];
    this.waiter = null;
    this.p.stdout.on('data', (d) => {
      this.buf += d.toString();
      let i;
      while ((i = this.buf.indexOf('\n')) >= 0) {
        const line = this.buf.slice(0, i).trim();
        this.buf = this.buf.slice(i + 1);
        this.lines.push(line);
        if (this.waiter && this.waiter.test(line)) { const w = this.waiter; this.waiter = null; w.done(); }
      }
    });
    this.p.on('exit', () => { if (this.waiter) { const w = this.waiter; this.waiter = null; w.done(); } });
  }
  send(s) { this.p.stdin.write(s + '\n'); }
  // Resolves with the lines read since the last call, once one matches re.
  until(re, ms = 60000) {
    return new Promise((resolve) => {
      const take = () => { const out = this.lines; this.lines = []; resolve(out); };
      if (this.lines.some((l) => re.test(l))) return take();
      const timer = setTimeout(() => { this.waiter = null; take(); }, ms);
      this.waiter = { test: (l) => re.test(l), done: () => { clearTimeout(timer); take(); } };
    });
  }
  quit() { this.send('quit'); }
}

// The rules of one game: chess.js for standard chess; chessops for Chess960,
// whose castling moves are the king taking its own rook as the engines print them.
let co = null;
async function loadChessops() {
  const url = (f) => 'file://' + path.join(chessopsDir, f);
  co = { ...(await import(url('chess.js'))), ...(await import(url('fen.js'))),
    ...(await import(url('san.js'))), ...(await import(url('util.js'))) };
}

class Board {
  constructor(fen, chess960) {
    this.chess960 = chess960;
    if (!chess960) { this.c = new Chess(fen); return; }
    this.pos = co.Chess.fromSetup(co.parseFen(fen).unwrap()).unwrap();
  }
  static standard() { return new Board(undefined, false); }
  fen() { return this.chess960 ? co.makeFen(this.pos.toSetup()) : this.c.fen(); }
  // Plays a PGN move; false if it is not legal here.
  playSan(san) {
    if (!this.chess960) { try { this.c.move(san); return true; } catch (err) { return false; } }
    const m = co.parseSan(this.pos, san);
    if (!m) return false;
    this.pos.play(m);
    return true;
  }
  // Plays a UCI move; false if it is not legal here.
  playUci(u) {
    if (!this.chess960) {
      const m = this.c.moves({ verbose: true }).find((x) => x.from + x.to + (x.promotion || '') === u);
      if (!m) return false;
      this.c.move(m);
      return true;
    }
    const m = co.parseUci(u);
    if (!m || !this.pos.isLegal(m)) return false;
    // A pawn reaching the last rank must name its piece, and nothing else may.
    const last = co.squareRank(m.to) === (this.pos.turn === 'white' ? 7 : 0);
    const pawn = this.pos.board.get(m.from)?.role === 'pawn';
    if ((pawn && last) !== (m.promotion !== undefined)) return false;
    this.pos.play(m);
    return true;
  }
  isCheckmate() { return this.chess960 ? this.pos.isCheckmate() : this.c.isCheckmate(); }
  isGameOver() { return this.chess960 ? this.pos.isEnd() : this.c.isGameOver(); }
}

// Plays UCI moves from fen; returns the first illegal one's index or -1, and the end position.
function play(fen, moves, chess960) {
  const b = new Board(fen, chess960);
  for (let i = 0; i < moves.length; i++) if (!b.playUci(moves[i])) return { bad: i, board: b };
  return { bad: -1, board: b };
}

function lastScore(lines) {
  // The last info line of the first pv that carries a score and a pv.
  for (let i = lines.length - 1; i >= 0; i--) {
    const l = lines[i];
    if (!l.startsWith('info') || !/ pv /.test(l) || !/ score /.test(l)) continue;
    const mpv = /\bmultipv (\d+)/.exec(l);
    if (mpv && mpv[1] !== '1') continue;
    const s = / score (cp|mate) (-?\d+)/.exec(l);
    return { kind: s[1], value: Number(s[2]), pv: l.split(' pv ')[1].trim().split(/\s+/), line: l };
  }
  return null;
}

async function confirmMate(sf, fen, n, ms, mateLimit) {
  sf.send('ucinewgame');
  sf.send(`position fen ${fen}`);
  if (n > 0 && mateLimit) sf.send(`go mate ${n}`);
  else sf.send(`go movetime ${ms}`);
  const timer = setTimeout(() => sf.send('stop'), ms);
  const lines = await sf.until(/^bestmove/, ms + 30000);
  clearTimeout(timer);
  const s = lastScore(lines);
  if (!s || s.kind !== 'mate') return { ok: false, said: s ? `${s.kind} ${s.value}` : 'nothing' };
  // A mate for the other side contradicts the claim outright.
  const against = (n > 0) !== (s.value > 0);
  if (n > 0) return { ok: s.value > 0 && s.value <= n, against, said: `mate ${s.value}` };
  return { ok: s.value < 0, against, said: `mate ${s.value}` };
}

async function main() {
  const games = [];
  for (const f of files) games.push(...parseGames(fs.readFileSync(f, 'utf8')));
  const e = new Uci(engine);
  const sf = new Uci(STOCKFISH);
  e.send('uci'); await e.until(/^uciok/);
  e.send(`setoption name Hash value ${HASH}`);
  e.send(`setoption name Threads value ${THREADS}`);
  e.send(`setoption name MultiPV value ${MULTIPV}`);
  sf.send('uci'); await sf.until(/^uciok/);
  await loadChessops();
  let positions = 0, mates = 0, confirmed = 0, faults = 0, unconfirmed = 0, notes = 0;
  const fault = (fen, what) => { faults++; console.log(`FAULT ${what}\n  fen ${fen}`); };
  const note = (fen, what) => { notes++; console.log(`NOTE ${what}\n  fen ${fen}`); };
  for (const g of games) {
    const chess960 = /^chess ?960$/i.test(g.tags.Variant || '');
    if (g.tags.Variant && !chess960 && g.tags.Variant !== 'Standard') continue;
    const c = g.tags.FEN ? new Board(g.tags.FEN, chess960) : Board.standard();
    const fens = [];
    for (const p of g.plies) {
      if (!c.playSan(p.san)) break;
      fens.push(c.fen());
    }
    for (const u of [e, sf]) u.send(`setoption name UCI_Chess960 value ${chess960}`);
    e.send('ucinewgame');
    for (let i = 0; i < fens.length; i++) {
      if (i % EVERY !== 0 && i < fens.length - LAST) continue;
      const fen = fens[i];
      if (new Board(fen, chess960).isGameOver()) continue;
      positions++;
      e.send(`position fen ${fen}`);
      e.send(`go movetime ${MOVETIME}`);
      const lines = await e.until(/^bestmove/, MOVETIME + 20000);
      const bm = lines.find((l) => l.startsWith('bestmove'));
      if (!bm) { fault(fen, 'no bestmove'); continue; }
      for (const l of lines) {
        if (!l.startsWith('info') || !/ pv /.test(l)) continue;
        const pv = l.split(' pv ')[1].trim().split(/\s+/);
        const r = play(fen, pv, chess960);
        if (r.bad >= 0) fault(fen, `pv move ${r.bad + 1} (${pv[r.bad]}) not legal: ${l}`);
      }
      const [, best, , ponder] = bm.split(/\s+/);
      const after = play(fen, ponder ? [best, ponder] : [best], chess960);
      if (after.bad >= 0) fault(fen, `${after.bad ? 'ponder' : 'best'} move not legal: ${bm}`);
      const s = lastScore(lines);
      if (!s) continue;
      if (s.pv[0] !== best) fault(fen, `bestmove ${best} is not the last pv's first move: ${s.line}`);
      if (s.kind !== 'mate') continue;
      mates++;
      // No search reaches a mate further than its deepest line.
      if (Math.abs(s.value) > 128) fault(fen, `a mate no search reaches: ${s.line}`);
      if (s.value > 0) {
        // The score can come through the hash table from another line than the
        // pv's (a transposition), so a pv that is not the mate is only noted.
        if (s.pv.length > 2 * s.value - 1) note(fen, `mate ${s.value} with a pv of ${s.pv.length} moves: ${s.line}`);
        const line = play(fen, s.pv, chess960);
        if (s.pv.length === 2 * s.value - 1 && line.bad < 0 && !line.board.isCheckmate()) {
          note(fen, `mate ${s.value} pv does not end in mate: ${s.line}`);
        }
      }
      // A long mate can take the oracle more than its first look: a claim it
      // does not confirm at once gets a second look, ten times as long. Its
      // "go mate N" can end on a longer mate than N that it found first, so
      // the second look searches on for the whole time.
      let ok = await confirmMate(sf, fen, s.value, CONFIRM_MS, true);
      if (!ok.ok) ok = await confirmMate(sf, fen, s.value, 10 * CONFIRM_MS, false);
      if (ok.ok) confirmed++;
      else if (ok.against) fault(fen, `claims mate ${s.value}, stockfish says ${ok.said}: ${s.line}`);
      else {
        unconfirmed++;
        console.log(`UNCONFIRMED mate ${s.value}, stockfish says ${ok.said}: ${s.line}\n  fen ${fen}`);
      }
    }
  }
  e.quit(); sf.quit();
  console.log(`${games.length} games, ${positions} positions, ${mates} mate claims (${confirmed} confirmed, ` +
    `${unconfirmed} not), ${notes} notes, ${faults} faults`);
  process.exit(faults ? 1 : 0);
}

main();
