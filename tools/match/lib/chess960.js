'use strict';
// Chess960 start positions by the usual numbering (0..959, 518 is the
// classical array) and their FEN in X-FEN or Shredder-FEN castling form.

const FILES = 'abcdefgh';
// Knight pairs among the five squares left after bishops and queen.
const KNIGHTS = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]];

/** White's back rank for position n, a-file first, e.g. 518 -> 'RNBQKBNR'. */
function backRank(n) {
  if (!Number.isInteger(n) || n < 0 || n > 959) throw new Error(`no Chess960 position ${n}`);
  const r = new Array(8).fill(null);
  r[2 * (n % 4) + 1] = 'B'; // light-squared bishop: b, d, f, h
  n = Math.floor(n / 4);
  r[2 * (n % 4)] = 'B'; // dark-squared bishop: a, c, e, g
  n = Math.floor(n / 4);
  const empty = () => r.map((p, i) => (p ? -1 : i)).filter((i) => i >= 0);
  r[empty()[n % 6]] = 'Q';
  n = Math.floor(n / 6);
  const e = empty();
  for (const k of KNIGHTS[n]) r[e[k]] = 'N';
  const [a, k, h] = empty();
  r[a] = 'R'; r[k] = 'K'; r[h] = 'R';
  return r.join('');
}

/**
 * Castling field for one colour. rookFiles: files (0..7) of the rooks that
 * may still castle; rank: that colour's back rank as 8 letters, own pieces
 * upper-case. X-FEN writes K/Q unless another rook stands further out on
 * the same side, where only the file letter says which rook is meant.
 */
function castlingField(rank, rookFiles, style) {
  const king = rank.indexOf('K');
  let s = '';
  for (const f of [...rookFiles].sort((x, y) => y - x)) {
    let letter = FILES[f].toUpperCase();
    if (style === 'xfen') {
      const outward = f > king ? rank.slice(f + 1) : rank.slice(0, f);
      if (!outward.includes('R')) letter = f > king ? 'K' : 'Q';
    }
    s += letter;
  }
  return s;
}

/** Start FEN of position n; style 'xfen' (KQkq) or 'shredder' (HAha). */
function startFen(n, style = 'xfen') {
  const rank = backRank(n);
  const rooks = [...rank].map((p, i) => (p === 'R' ? i : -1)).filter((i) => i >= 0);
  const white = castlingField(rank, rooks, style);
  const castling = white + white.toLowerCase();
  return `${rank.toLowerCase()}/pppppppp/8/8/8/8/PPPPPPPP/${rank} w ${castling} - 0 1`;
}

module.exports = { backRank, startFen, castlingField };
