// Search output: score text, the info lines with the principal variation
// that the search rebuilds, and the bestmove line.
#include "driver/driver.h"
#include "search/search.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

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
  if (v > MATE_BOUND) std::snprintf(text, sizeof text, "mate %d", (30001 - v) / 2);
  else if (v < -MATE_BOUND) std::snprintf(text, sizeof text, "mate %d", (-30000 - v) / 2);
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
  int m = 0;
  for (PieceCode c = W_PAWN; c <= B_QUEEN; ++c)
    if (c != BLACK_PIECES) m += root_piece_values[c] * popcount(pos.piece_bb[c]);
  return m;
}

void print_depth(int plies) {
  std::printf("info depth %d\n", plies);
  std::fflush(stdout);
}

void print_current_move(Move move, int number) {
  std::printf("info currmove %s currmovenumber %d\n", move_text(move), number);
  std::fflush(stdout);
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

  Move line[PV_LINE_SIZE];
  const int count = rebuild_pv(w, first, line);
  // Room for every move of the variation with its separator.
  char pv[PV_LINE_SIZE * 6 + 8];
  size_t len = 0;
  for (int i = 0; i < count; ++i) {
    const char *t = move_text(line[i]);
    const size_t n = std::strlen(t);
    std::memcpy(pv + len, t, n);
    pv[len + n] = ' ';
    len += n + 1;
  }
  pv[len - 1] = '\0';

  // A root in the tables reports their result unless the search saw a mate.
  const bool tablebase_result = tb_root.state == TbRoot::RANKED && v >= -MATE_BOUND && v <= MATE_BOUND;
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
  const Move reply = ponder_reply(w, option_value("Ponder") != 0);
  char reply_text[6];
  std::printf("bestmove %s%s%s\n", move_text(w.best_move), reply != 0 ? " ponder " : "",
              reply != 0 ? move_text(reply, reply_text) : "");
  std::fflush(stdout);
}
