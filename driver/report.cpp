// Search output: score text, the info lines with the principal variation
// that the search rebuilds, and the bestmove line.
#include "driver/driver.h"
#include "search/search.h"

#include <cinttypes>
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
  if (v > 28976) std::snprintf(text, sizeof text, "mate %d", (30001 - v) / 2);
  else if (v < -28976) std::snprintf(text, sizeof text, "mate %d", (-30000 - v) / 2);
  else std::snprintf(text, sizeof text, "cp %d", v);
  return text;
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
  if (tb_root.state == TbRoot::RANKED && v >= -28976 && v <= 28976) v = tb_root.score;
  char tbhits[32];
  char multipv_word[24] = "";
  if (multipv > 0) std::snprintf(multipv_word, sizeof multipv_word, " multipv %d", multipv);
  std::printf("info time %" PRId64 " nodes %" PRId64 " nps %" PRId64 "%s%s score %s depth %d seldepth %d pv %s\n", ms,
              nodes, nps, tbhits_text(w, tbhits), multipv_word, score_text(v), depth / 2, seldepth, pv);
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
