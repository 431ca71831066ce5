// The Vespin page: play against the engine or analyse with it. The rules
// and the move notation are chess.js's, the board is chessground; the
// engine runs in a Web Worker (engine/uci-worker.js) and speaks UCI.
import { Chessground } from './vendor/chessground.min.js';
import { Chess } from './vendor/chess.js';

const params = new URLSearchParams(location.search);
const $ = (id) => document.getElementById(id);
const COLOR = { w: 'white', b: 'black' };
const OUTPUT_LINES = 300;

// ---- The engine ----------------------------------------------------------

// One search at a time. A new one stops the running search first and starts
// once its bestmove is in; options are set only between searches, since the
// engine ignores them while it searches.
class Engine {
  constructor(url) {
    this.worker = new Worker(url);
    this.worker.onmessage = (e) => this.receive(String(e.data));
    this.worker.onerror = (e) => setEngineState(`The engine failed to load: ${e.message || 'unknown error'}`);
    this.running = null;
    this.queued = null;
    this.onLine = null;
    this.threadsMax = 1;
    this.name = 'Vespin';
  }

  send(command) {
    logOutput(`> ${command}`);
    this.worker.postMessage(command);
  }

  // Resolves once the engine has answered uci and isready.
  start() {
    return new Promise((resolve) => {
      this.onLine = (line) => {
        if (line.startsWith('id name ')) this.name = line.slice(8);
        const threads = /^option name Threads type spin .* max (\d+)/.exec(line);
        if (threads) this.threadsMax = Number(threads[1]);
        const elo = /^option name UCI_Elo type spin .* max (\d+)/.exec(line);
        if (elo) this.eloMax = Number(elo[1]);
        if (line === 'uciok') {
          const wanted = Number(params.get('threads')) ||
            Math.min(4, Math.max(1, (navigator.hardwareConcurrency || 2) - 1));
          this.threads = Math.max(1, Math.min(wanted, this.threadsMax));
          if (this.threads > 1) this.send(`setoption name Threads value ${this.threads}`);
          if (params.get('hash')) this.send(`setoption name Hash value ${Number(params.get('hash'))}`);
          this.send('isready');
        }
        if (line === 'readyok') {
          this.onLine = null;
          resolve();
        }
      };
      this.send('uci');
    });
  }

  receive(line) {
    logOutput(line);
    if (this.onLine) {
      this.onLine(line);
      return;
    }
    const job = this.running;
    if (!job) return;
    if (line.startsWith('bestmove')) {
      this.running = null;
      if (!job.cancelled && job.onBest) job.onBest(line.split(' ')[1]);
      if (this.queued) {
        const next = this.queued;
        this.queued = null;
        this.search(next);
      }
    } else if (line.startsWith('info') && !job.cancelled && job.onInfo) {
      job.onInfo(line);
    }
  }

  // job: { setup: [commands], go: 'go ...', onInfo(line), onBest(move) }
  search(job) {
    if (this.running) {
      this.cancel();
      this.queued = job;
      return;
    }
    this.running = job;
    for (const command of job.setup) this.send(command);
    this.send(job.go);
  }

  cancel() {
    this.queued = null;
    if (this.running && !this.running.cancelled) {
      this.running.cancelled = true;
      this.send('stop');
    }
  }

  get busy() {
    return this.running !== null && !this.running.cancelled;
  }
}

// ---- State ---------------------------------------------------------------

const state = {
  mode: 'play', // or 'analyse'
  startFen: new Chess().fen(),
  game: new Chess(),
  userColor: 'w',
  orientation: 'white',
  analysing: true,
  lines: [], // the analysis lines shown, by multipv index
  pendingPromotion: null,
  readyMs: null,
};

let engine = null;
let board = null;

function positionCommand() {
  const moves = state.game.history({ verbose: true }).map(uciOf);
  const start = state.startFen === new Chess().fen() ? 'startpos' : `fen ${state.startFen}`;
  return `position ${start}${moves.length ? ` moves ${moves.join(' ')}` : ''}`;
}

function uciOf(move) {
  return move.from + move.to + (move.promotion || '');
}

function legalDests(game) {
  const dests = new Map();
  for (const m of game.moves({ verbose: true })) {
    if (!dests.has(m.from)) dests.set(m.from, []);
    if (!dests.get(m.from).includes(m.to)) dests.get(m.from).push(m.to);
  }
  return dests;
}

// ---- Drawing -------------------------------------------------------------

function refreshBoard() {
  const game = state.game;
  const history = game.history({ verbose: true });
  const last = history[history.length - 1];
  const userMayMove = state.mode === 'analyse' ||
    (game.turn() === state.userColor && !game.isGameOver() && engine !== null);
  board.set({
    fen: game.fen(),
    orientation: state.orientation,
    turnColor: COLOR[game.turn()],
    check: game.inCheck() ? COLOR[game.turn()] : false,
    lastMove: last ? [last.from, last.to] : undefined,
    movable: {
      free: false,
      color: userMayMove ? COLOR[game.turn()] : undefined,
      dests: userMayMove ? legalDests(game) : new Map(),
    },
  });
  if (state.mode !== 'analyse') board.setAutoShapes([]);
  renderMoves();
  renderStatus();
}

function renderMoves() {
  const list = $('moves');
  list.textContent = '';
  const history = state.game.history({ verbose: true });
  const first = new Chess(state.startFen);
  let number = first.moveNumber();
  let item = null;
  history.forEach((m, i) => {
    if (!item || m.color === 'w') {
      item = document.createElement('li');
      item.value = number;
      list.appendChild(item);
      if (m.color === 'b') item.appendChild(span('…', 'move skipped'));
    }
    item.appendChild(span(m.san, i === history.length - 1 ? 'move current' : 'move'));
    if (m.color === 'b') number += 1;
  });
  list.parentElement.scrollTop = list.parentElement.scrollHeight;
}

function span(text, className) {
  const s = document.createElement('span');
  s.className = className;
  s.textContent = text;
  return s;
}

function gameOverText(game) {
  if (game.isCheckmate()) return `Checkmate: ${game.turn() === 'w' ? 'Black' : 'White'} wins`;
  if (game.isStalemate()) return 'Stalemate: a draw';
  if (game.isThreefoldRepetition()) return 'Draw by threefold repetition';
  if (game.isInsufficientMaterial()) return 'Draw: neither side can mate';
  if (game.isDraw()) return 'Draw by the fifty-move rule';
  return null;
}

function renderStatus() {
  const game = state.game;
  const over = gameOverText(game);
  let text;
  if (over) text = over;
  else if (!engine) text = 'Waiting for the engine…';
  else if (state.mode === 'analyse') text = `${COLOR[game.turn()] === 'white' ? 'White' : 'Black'} to move`;
  else if (game.turn() === state.userColor) text = game.inCheck() ? 'Your move: you are in check' : 'Your move';
  else text = 'Vespin is thinking…';
  $('status').textContent = text;
}

function setEngineState(text) {
  $('engine-state').textContent = text;
}

const output = [];
function logOutput(line) {
  output.push(line);
  if (output.length > OUTPUT_LINES) output.splice(0, output.length - OUTPUT_LINES);
  scheduleOutput();
}

// Runs `draw` at the next frame, once however often it was asked for.
function throttled(draw) {
  let pending = false;
  return () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      draw();
    });
  };
}

const scheduleOutput = throttled(() => {
  const pre = $('output');
  if (!pre.parentElement.open) return;
  pre.textContent = output.join('\n');
  pre.scrollTop = pre.scrollHeight;
});

// ---- Play ----------------------------------------------------------------

function strengthSetup() {
  const [kind, value] = $('strength').value.split(':');
  if (kind === 'elo') {
    return {
      setup: ['setoption name UCI_LimitStrength value true', `setoption name UCI_Elo value ${value}`],
      go: 'go movetime 2000',
    };
  }
  return { setup: ['setoption name UCI_LimitStrength value false'], go: `go movetime ${value}` };
}

function engineTurn() {
  const game = state.game;
  if (state.mode !== 'play' || !engine || game.isGameOver() || game.turn() === state.userColor) return;
  const { setup, go } = strengthSetup();
  const fenAtStart = game.fen();
  engine.search({
    setup: [...setup, 'setoption name MultiPV value 1', positionCommand()],
    go,
    onBest: (uci) => {
      if (state.mode !== 'play' || state.game.fen() !== fenAtStart) return;
      let move = null;
      try {
        move = state.game.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
      } catch (e) {
        move = null;
      }
      if (!move) setEngineState(`The engine played an illegal move: ${uci}`);
      refreshBoard();
    },
  });
  renderStatus();
}

function afterPositionChange() {
  refreshBoard();
  if (state.mode === 'play') engineTurn();
  else startAnalysis();
}

function onUserMove(from, to) {
  const game = state.game;
  const candidates = game.moves({ square: from, verbose: true }).filter((m) => m.to === to);
  if (candidates.length === 0) {
    refreshBoard();
    return;
  }
  if (candidates.some((m) => m.promotion)) {
    state.pendingPromotion = { from, to };
    $('promotion').hidden = false;
    return;
  }
  game.move({ from, to });
  afterPositionChange();
}

function promote(piece) {
  const p = state.pendingPromotion;
  state.pendingPromotion = null;
  $('promotion').hidden = true;
  if (!p) return;
  if (piece) state.game.move({ from: p.from, to: p.to, promotion: piece });
  afterPositionChange();
}

function takeBack() {
  const game = state.game;
  if (game.history().length === 0) return;
  if (engine) engine.cancel();
  if (state.mode === 'analyse') {
    game.undo();
  } else {
    // Back to the visitor's previous move: the engine's reply and the
    // visitor's move, or the visitor's move alone while the engine thinks.
    game.undo();
    if (game.turn() !== state.userColor && game.history().length > 0) game.undo();
  }
  afterPositionChange();
}

function newGame() {
  if (engine) engine.cancel();
  state.startFen = new Chess().fen();
  state.game = new Chess();
  clearLines();
  afterPositionChange();
}

function loadPosition() {
  const text = $('load-text').value.trim();
  const error = $('load-error');
  error.textContent = '';
  if (!text) return;
  const game = new Chess();
  let start;
  try {
    if (/^\s*([pnbrqkPNBRQK1-8]+\/){7}[pnbrqkPNBRQK1-8]+\s/.test(text + ' ')) {
      game.load(text);
      start = game.fen();
    } else {
      game.loadPgn(text);
      const replay = new Chess();
      const setup = game.getHeaders().FEN;
      if (setup) replay.load(setup);
      start = replay.fen();
    }
  } catch (e) {
    error.textContent = `Not a FEN or PGN this page can read: ${e.message}`;
    return;
  }
  if (engine) engine.cancel();
  state.startFen = start;
  state.game = game;
  clearLines();
  afterPositionChange();
}

// ---- Analysis ------------------------------------------------------------

function clearLines() {
  state.lines = [];
  renderLines();
}

function startAnalysis() {
  clearLines();
  if (!engine || state.mode !== 'analyse') return;
  if (!state.analysing || state.game.isGameOver()) {
    engine.cancel();
    if (state.game.isCheckmate()) renderScoreBar(state.game.turn() === 'w' ? 0 : 1, '#');
    return;
  }
  const fen = state.game.fen();
  // The engine prints an iteration's lines best first; they are shown a
  // whole iteration at a time, so that a move that changes places between
  // iterations is never shown twice. A position may have fewer moves.
  const count = Math.min(Number($('multipv').value), state.game.moves().length);
  let incoming = [];
  engine.search({
    setup: ['setoption name UCI_LimitStrength value false', `setoption name MultiPV value ${count}`, positionCommand()],
    go: 'go infinite',
    onInfo: (line) => {
      const info = parseInfo(line, fen);
      if (!info || info.multipv > count) return;
      if (info.multipv === 1) incoming = [];
      incoming[info.multipv - 1] = info;
      if (info.multipv === count || state.lines.length === 0) {
        state.lines = incoming.slice();
        scheduleLines();
      }
    },
  });
}

// A search line: "info ... depth D ... multipv K score cp X|mate X ... pv M1 M2 ..."
function parseInfo(line, fen) {
  const words = line.split(' ');
  const pvAt = words.indexOf('pv');
  const scoreAt = words.indexOf('score');
  if (pvAt < 0 || scoreAt < 0) return null;
  const value = (key) => {
    const at = words.indexOf(key);
    return at >= 0 && at < pvAt ? Number(words[at + 1]) : null;
  };
  const kind = words[scoreAt + 1];
  const score = Number(words[scoreAt + 2]);
  const game = new Chess(fen);
  const white = game.turn() === 'w' ? 1 : -1;
  const san = [];
  const plies = [];
  for (const uci of words.slice(pvAt + 1)) {
    try {
      const m = game.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
      san.push(m);
      plies.push(uci);
    } catch (e) {
      break;
    }
  }
  if (san.length === 0) return null;
  return {
    multipv: value('multipv') || 1,
    depth: value('depth'),
    mate: kind === 'mate' ? score * white : null,
    cp: kind === 'cp' ? score * white : null,
    san,
    plies,
    startMove: new Chess(fen).moveNumber(),
  };
}

// In pawns from White's view; the narrow score bar takes one decimal.
function scoreText(info, decimals = 2) {
  if (info.mate !== null) return info.mate > 0 ? `#${info.mate}` : `#-${-info.mate}`;
  const text = Math.abs(info.cp / 100).toFixed(decimals);
  const zero = Number(text) === 0;
  return `${zero ? '' : info.cp > 0 ? '+' : '−'}${text}`;
}

function pvText(info) {
  let number = info.startMove;
  const parts = [];
  info.san.forEach((m, i) => {
    if (m.color === 'w') parts.push(`${number}.`);
    else if (i === 0) parts.push(`${number}…`);
    parts.push(m.san);
    if (m.color === 'b') number += 1;
  });
  return parts.join(' ');
}

const scheduleLines = throttled(() => renderLines());

const BRUSHES = ['paleBlue', 'paleGreen', 'paleGrey'];
function renderLines() {
  const list = $('lines');
  list.textContent = '';
  const shapes = [];
  state.lines.forEach((info, i) => {
    if (!info) return;
    const item = document.createElement('li');
    item.className = 'line';
    item.appendChild(span(scoreText(info), 'score'));
    item.appendChild(span(`d${info.depth}`, 'depth'));
    item.appendChild(span(pvText(info), 'pv'));
    list.appendChild(item);
    const first = info.plies[0];
    shapes.push({ orig: first.slice(0, 2), dest: first.slice(2, 4), brush: BRUSHES[i] || 'paleGrey' });
  });
  if (state.mode === 'analyse' && board) board.setAutoShapes(shapes.reverse());
  const best = state.lines[0];
  if (best) {
    const share = best.mate !== null ? (best.mate > 0 ? 1 : 0) : 1 / (1 + Math.exp(-best.cp / 250));
    renderScoreBar(share, scoreText(best, 1));
  } else if (!gameOverText(state.game)) {
    renderScoreBar(0.5, '');
  }
}

// White's share of the bar, 0 to 1; the style sheet lays it out along the
// board's edge or under it, from White's side of the board.
function renderScoreBar(share, text) {
  const bar = $('score-bar');
  bar.style.setProperty('--share', String(share));
  bar.classList.toggle('flipped', state.orientation === 'black');
  $('score-bar-text').textContent = text;
}

// ---- Modes and controls --------------------------------------------------

function setMode(mode) {
  if (state.mode === mode) return;
  if (engine) engine.cancel();
  state.mode = mode;
  $('tab-play').setAttribute('aria-selected', String(mode === 'play'));
  $('tab-analyse').setAttribute('aria-selected', String(mode === 'analyse'));
  $('play-controls').hidden = mode !== 'play';
  $('analyse-controls').hidden = mode !== 'analyse';
  $('score-bar').hidden = mode !== 'analyse';
  state.analysing = true;
  $('analyse-toggle').textContent = 'Stop';
  clearLines();
  afterPositionChange();
  window.dispatchEvent(new Event('resize'));
}

function bindControls() {
  $('tab-play').addEventListener('click', () => setMode('play'));
  $('tab-analyse').addEventListener('click', () => setMode('analyse'));
  $('new-game').addEventListener('click', newGame);
  $('take-back').addEventListener('click', takeBack);
  $('analyse-back').addEventListener('click', takeBack);
  const flip = () => {
    state.orientation = state.orientation === 'white' ? 'black' : 'white';
    board.set({ orientation: state.orientation });
    $('score-bar').classList.toggle('flipped', state.orientation === 'black');
  };
  $('flip').addEventListener('click', flip);
  $('flip-analysis').addEventListener('click', flip);
  $('side').addEventListener('change', () => {
    state.userColor = $('side').value;
    state.orientation = COLOR[state.userColor];
    if (engine) engine.cancel();
    afterPositionChange();
  });
  $('multipv').addEventListener('change', startAnalysis);
  $('analyse-toggle').addEventListener('click', () => {
    state.analysing = !state.analysing;
    $('analyse-toggle').textContent = state.analysing ? 'Stop' : 'Analyse';
    startAnalysis();
  });
  $('load').addEventListener('click', loadPosition);
  // Into the box, selected, for the visitor to copy.
  const show = (text) => {
    const box = $('load-text');
    box.value = text;
    box.select();
  };
  $('show-fen').addEventListener('click', () => show(state.game.fen()));
  $('show-pgn').addEventListener('click', () => show(state.game.pgn()));
  document.querySelectorAll('#promotion button').forEach((b) =>
    b.addEventListener('click', () => promote(b.dataset.piece)));
  $('output').parentElement.addEventListener('toggle', scheduleOutput);
  // chessground measures the board again on this event.
  window.addEventListener('resize', () => document.body.dispatchEvent(new Event('chessground.resize')));
}

// The page lists a few levels; the engine's own range decides which stay,
// and its top level is offered as it is.
function offerLevelsUpTo(max) {
  if (!max) return;
  const select = $('strength');
  for (const o of [...select.options]) {
    if (o.value.startsWith('elo:') && Number(o.value.slice(4)) > max) o.remove();
  }
  if (![...select.options].some((o) => o.value === `elo:${max}`)) {
    select.add(new Option(`Level ${max} (strongest)`, `elo:${max}`));
  }
}

async function main() {
  board = Chessground($('board'), {
    fen: state.game.fen(),
    orientation: state.orientation,
    coordinates: true,
    animation: { enabled: true, duration: 150 },
    highlight: { lastMove: true, check: true },
    premovable: { enabled: false },
    movable: { free: false, color: undefined, showDests: true, events: { after: onUserMove } },
  });
  bindControls();
  refreshBoard();

  const threaded = self.crossOriginIsolated === true && params.get('engine') !== 'single';
  engine = new Engine(`engine/uci-worker.js${threaded ? '' : '#single'}`);
  await engine.start();
  // From the start of the page's navigation.
  state.readyMs = performance.now();
  state.variant = threaded ? 'threaded' : 'single';
  offerLevelsUpTo(engine.eloMax);
  setEngineState(`${engine.name} · ${engine.threads} ${engine.threads === 1 ? 'thread' : 'threads'}`);
  if (params.get('mode') === 'analyse') setMode('analyse');
  else afterPositionChange();
}

// For the page's tests and for the curious: the position and the lines.
window.vespinPage = {
  state,
  fen: () => state.game.fen(),
  moves: () => state.game.history({ verbose: true }).map(uciOf),
  startFen: () => state.startFen,
  lines: () => state.lines.filter(Boolean).map((l) => ({ score: scoreText(l), depth: l.depth, pv: pvText(l) })),
  engineBusy: () => engine !== null && engine.busy,
};

main();
