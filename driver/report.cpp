// Search output: score text, the full info line with the principal
// variation rebuilt from pv_hash, and the bestmove line.
#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int WIDEST = 0x7FFF0000;
constexpr int MAX_PV_KEYS = 250;

// Takes back a move made by the side not to move now.
void unmake_last(Worker &w, Move m) {
  if (w.side_to_move == WHITE) unmake_move<BLACK>(w, m);
  else unmake_move<WHITE>(w, m);
}

bool valid_for_side_to_move(Worker &w, Move m) {
  return w.side_to_move == WHITE ? move_valid<WHITE>(w, m) : move_valid<BLACK>(w, m);
}

// The stored best move of the current position, 0 if none.
Move pv_hash_move(Worker &w) {
  uint64_t key = w.cur_ply->key;
  const PVSlot *bucket = pv_bucket(key);
  for (int i = 0; i < 4; ++i) {
    const PVEntry e = bucket[i].load();
    if (e.key_low == static_cast<uint32_t>(key) && e.key_high == static_cast<uint32_t>(key >> 32)) return e.move;
  }
  return 0;
}

// After a move is made and evaluated: whether it left the mover's own king
// attacked (the validity test admits pseudo-legal moves only).
bool mover_in_check(const Worker &w) {
  return (w.side_to_move == WHITE ? w.cur_ply->black_king_checkers : w.cur_ply->white_king_checkers) != 0;
}

// A stored move of the current position (evaluated) that is legal here:
// pseudo-legal by the validity test, and not leaving the own king attacked.
bool playable(Worker &w, Move m) {
  if (m == 0 || !valid_for_side_to_move(w, m)) return false;
  make_move_uncounted(w, m);
  evaluate(w, -WIDEST, WIDEST, 0);
  const bool illegal = mover_in_check(w);
  unmake_last(w, m);
  return !illegal;
}

// The opponent's reply to expect after the best move (made and evaluated):
// the variation's next move, or else the transposition table's move.
Move expected_reply(Worker &w) {
  if (Move m = pv_hash_move(w); playable(w, m)) return m;
  uint64_t key = w.cur_ply->key;
  const TTSlot *bucket = tt_bucket(key);
  for (int i = 0; i < 4; ++i) {
    const TTEntry e = bucket[i].load();
    if (e.key_high == static_cast<uint32_t>(key >> 32) && playable(w, e.move)) return e.move;
  }
  return 0;
}

} // namespace

void info_string(const char *format, ...) {
  std::fputs("info string ", stdout);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

const char *tbhits_text(Worker &w, char (&text)[32]) {
  text[0] = '\0';
  if (tb_path_set) std::snprintf(text, sizeof text, " tbhits %" PRIu64, total_tb_hits(w));
  return text;
}

const char *score_text(int v) {
  static char text[32];
  if (v > 28976) std::snprintf(text, sizeof text, "mate %d", (30001 - v) / 2);
  else if (v < -28976) std::snprintf(text, sizeof text, "mate %d", (-30000 - v) / 2);
  else std::snprintf(text, sizeof text, "cp %d", v);
  return text;
}

// The chances for the side to move, fitted by scripts/long/wdl_fit.sh to
// this engine's scores for its own moves in 240 games at 2 s + 0.02 s (80
// each against itself, toga2 and stockfish at UCI_Elo 2300; 21549 scored
// moves):
//   W(x) = 1 / (1 + exp((a - x) / b)),  L(x) = W(-x),  D = 1 - W - L
// with a = A0 + A1 t and b = B0 + B1 t, t = (material - 40) / 40. Mean
// log-loss on every fourth game, fitted on the rest: 0.653 nats, against
// 0.755 for a and b constant (98.65, 91.01) and 1.091 for the results'
// frequencies alone. Much material on the board leaves a level score far
// from a draw; little makes it nearly one.
namespace {
constexpr double WDL_A0 = 100.10, WDL_A1 = -75.32, WDL_B0 = 77.04, WDL_B1 = 1.43;
}

Wdl wdl_model(int v, int material) {
  material = std::clamp(material, 0, 78);
  const double t = (material - 40) / 40.0;
  const double a = WDL_A0 + WDL_A1 * t, b = WDL_B0 + WDL_B1 * t;
  auto per_mille = [&](double x) { return static_cast<int>(std::lround(1000.0 / (1.0 + std::exp((a - x) / b)))); };
  int win = per_mille(v), loss = per_mille(-v);
  // Both rounded up past 1000 leaves no draw; the less likely side gives way,
  // which keeps the figures mirror images for the other side.
  if (win + loss > 1000) (win < loss ? win : loss) = 1000 - std::max(win, loss);
  return {win, 1000 - win - loss, loss};
}

Wdl wdl_of(int v, int material, bool known_result) {
  if (v > DECIDED_SCORE) return {1000, 0, 0};
  if (v < -DECIDED_SCORE) return {0, 0, 1000};
  // The tables' draws include the wins and losses that the fifty-move rule
  // spoils, which score one beside a draw.
  if (known_result && v >= -1 && v <= 1) return {0, 1000, 0};
  return wdl_model(v, material);
}

int wdl_material(const Position &pos) {
  constexpr int VALUE[8] = {0, 1, 3, 0, 3, 3, 5, 9}; // by kind: code & 7
  int m = 0;
  for (PieceCode c = W_PAWN; c <= B_QUEEN; ++c)
    if (c != BLACK_PIECES) m += VALUE[c & 7] * popcount(pos.piece_bb[c]);
  return m;
}

void print_info(Worker &w, int64_t elapsed, int v) { print_line(w, elapsed, v, w.best_move, w.best_depth, 0); }

void print_line(Worker &w, int64_t elapsed, int v, uint32_t first, int depth, int multipv) {
  int64_t nodes = static_cast<int64_t>(total_nodes(w));
  int64_t ms = elapsed / 1000;
  int64_t nps = ms == 0 ? 0 : nodes / ms * 1000;

  // The search clears the records above the root, so the first zero key
  // marks the deepest ply reached.
  int seldepth = 0;
  for (int i = 1; i < PLY_STACK_SIZE && w.ply_stack[i].key != 0; ++i) ++seldepth;

  // Room for every move of the variation with its separator.
  char pv[(MAX_PV_KEYS + 2) * 6 + 8];
  size_t len = 0;
  auto append = [&](Move m) {
    const char *t = move_text(m);
    size_t n = std::strlen(t);
    std::memcpy(pv + len, t, n);
    pv[len + n] = ' ';
    len += n + 1;
  };
  append(first);

  Move played[MAX_PV_KEYS + 2];
  int n_played = 0;
  if (first != 0) {
    uint64_t seen[MAX_PV_KEYS + 2];
    int n_seen = 0;
    seen[n_seen++] = w.cur_ply->key;
    Move m = first;
    for (;;) {
      make_move_uncounted(w, m);
      played[n_played++] = m;
      evaluate(w, -WIDEST, WIDEST, 0);
      // The validity test admits pseudo-legal moves only; a stored move that
      // leaves its own king attacked (a key collision) ends the line here.
      if (mover_in_check(w) && n_played > 1) {
        unmake_last(w, played[--n_played]);
        len -= std::strlen(move_text(m)) + 1;
        break;
      }
      uint64_t key = w.cur_ply->key;
      bool repeated = false;
      for (int i = 0; i < n_seen; ++i) repeated |= seen[i] == key;
      if (repeated) break;
      seen[n_seen++] = key;
      m = pv_hash_move(w);
      if (m == 0 || !valid_for_side_to_move(w, m)) break;
      if (n_seen > MAX_PV_KEYS) break;
      append(m);
    }
  }
  pv[len - 1] = '\0';
  while (n_played > 0) unmake_last(w, played[--n_played]);

  // A root in the tables reports their result unless the search saw a mate.
  const bool tablebase_result = tb_root.state == TbRoot::RANKED && v >= -28976 && v <= 28976;
  if (tablebase_result) v = tb_root.score;
  char tbhits[32];
  char multipv_word[24] = "";
  if (multipv > 0) std::snprintf(multipv_word, sizeof multipv_word, " multipv %d", multipv);
  char wdl_words[32] = "";
  if (option_value("UCI_ShowWDL") != 0) {
    // A root without a move is mate or stalemate: its score is the result.
    const Wdl f = wdl_of(v, wdl_material(w), tablebase_result || first == 0);
    std::snprintf(wdl_words, sizeof wdl_words, " wdl %d %d %d", f.win, f.draw, f.loss);
  }
  std::printf("info time %" PRId64 " nodes %" PRId64 " nps %" PRId64 "%s%s score %s%s depth %d seldepth %d pv %s\n", ms,
              nodes, nps, tbhits_text(w, tbhits), multipv_word, score_text(v), wdl_words, depth / 2, seldepth, pv);
  std::fflush(stdout);
}

void print_bestmove(Worker &w) {
  if (w.best_move == 0) {
    std::printf("bestmove NULL\n");
    std::fflush(stdout);
    return;
  }
  // Leaves the evaluation cache and pawn hash warm for the reply.
  make_move_uncounted(w, w.best_move);
  evaluate(w, -WIDEST, WIDEST, 0);
  const Move reply = option_value("Ponder") != 0 ? expected_reply(w) : 0;
  unmake_last(w, w.best_move);
  char reply_text[6];
  std::printf("bestmove %s%s%s\n", move_text(w.best_move), reply != 0 ? " ponder " : "",
              reply != 0 ? move_text(reply, reply_text) : "");
  std::fflush(stdout);
}
