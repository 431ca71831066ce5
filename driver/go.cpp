// The "go" command: its parameters and the time budget they give, the
// clock, and the once-a-second statistics line.
#include "driver/driver.h"
#include "search/search.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int64_t last_info_time = 0;
bool ponder_searched_enough = false;

namespace {

// About thirty years in milliseconds: larger clock values would overflow
// the microsecond arithmetic below, and no game needs them.
constexpr int64_t MAX_MS = 1000000000000LL;

int64_t milliseconds(const char *word) { return std::clamp<int64_t>(std::strtoll(word, nullptr, 10), -MAX_MS, MAX_MS); }

// Splits `line` at runs of spaces and tabs; returns the number of words.
int split_words(char *line, char **words, int max_words) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  int n = 0;
  for (char *p = line; *p != '\0' && n < max_words;) {
    while (blank(*p)) ++p;
    if (*p == '\0') break;
    words[n++] = p;
    while (*p != '\0' && !blank(*p)) ++p;
    if (blank(*p)) *p++ = '\0';
  }
  return n;
}

bool is_go_keyword(const char *w) {
  static constexpr const char *KEYWORDS[] = {"depth",     "movetime", "wtime", "btime", "winc",  "binc",
                                             "movestogo", "infinite", "ponder", "nodes", "mate", "searchmoves"};
  for (const char *k : KEYWORDS)
    if (std::strcmp(w, k) == 0) return true;
  return false;
}

// The move words after "searchmoves", up to the next keyword; a word too
// long to be a move cannot match a root move and is dropped here already.
int read_search_moves(char **words, int i, int n) {
  for (; i < n && !is_go_keyword(words[i]); ++i)
    if (std::strlen(words[i]) <= 5 && search_move_count < MAX_SEARCH_MOVES)
      std::snprintf(search_moves[search_move_count++], sizeof search_moves[0], "%s", words[i]);
  return i - 1;
}

// The move words that are written as one of the searchmoves texts, so that
// the root keeps exactly the moves whose text was listed.
void resolve_search_moves() {
  search_move_words.reset();
  char text[6];
  for (int i = 0; i < search_move_count; ++i) {
    const char *given = search_moves[i];
    if (given[0] < 'a' || given[0] > 'h' || given[1] < '1' || given[1] > '8') continue;
    const Square from = make_square(given[0] - 'a', given[1] - '1');
    for (Move kind = 0; kind < 8; ++kind)
      for (Square to = 0; to < 64; ++to) {
        const Move m = make_move_word(from, to, kind);
        if (m != 0 && std::strcmp(move_text(m, text), given) == 0) search_move_words.set(m);
      }
  }
}

// The clock words' time budget, for the side to move's time t and
// increment inc; no clock (t unset) leaves the limits as they are.
void set_clock_limits(int64_t t, int64_t inc, int64_t moves_to_go) {
  if (t == NO_TIME_LIMIT) return;
  // Time lost between the engine and the clock (the GUI, a loaded machine,
  // a network) is charged to us; leaving it out of the clock keeps that
  // much in hand. A clock already below 1 ms is not raised.
  if (int64_t overhead = option_value("Move Overhead") * 1000; overhead > 0)
    t = std::max(t - overhead, std::min<int64_t>(t, 1000));

  // Every move gets at least 5 ms, but never more than a twentieth of the
  // clock left: a fixed floor would spend a nearly empty clock (and the
  // overhead kept in hand) in a few moves, where sudden death needs many.
  const int64_t least = std::clamp<int64_t>(t / 20, 1, 5000);
  int64_t target;
  if (moves_to_go != 0) {
    int64_t m = std::min<int64_t>(moves_to_go, 25);
    target = t / m + inc;
    int64_t reserve = std::min<int64_t>(t / 10, 1000000);
    hard_time_limit = std::max<int64_t>(t * m / (2 * m - 1) - reserve, least);
  } else {
    hard_time_limit = std::max<int64_t>(t / 2 - 10000, least);
    target = hard_time_limit / 22 + inc;
  }
  if (target > hard_time_limit) target = hard_time_limit;
  if (target < least) target = least;

  target_time = target;
  easy_move_time = target / 4;
  stable_time = target * 3 / 4;
  no_time_limit = false;
}

} // namespace

void go_command(Worker &w, const char *line) {
  max_depth = 255;
  hard_time_limit = NO_TIME_LIMIT;
  target_time = NO_TIME_LIMIT;
  easy_move_time = NO_TIME_LIMIT;
  stable_time = NO_TIME_LIMIT;
  last_info_time = 0;
  no_time_limit = true;
  node_limit = 0;
  mate_limit = 0;
  pondering = false;
  ponder_searched_enough = false;
  search_move_count = 0;

  int64_t clock_time[2] = {NO_TIME_LIMIT, NO_TIME_LIMIT}; // by Colour
  int64_t increment[2] = {0, 0};
  int64_t moves_to_go = 0;

  static char copy[65536];
  std::snprintf(copy, sizeof copy, "%s", line);
  static char *words[32768];
  int n = split_words(copy, words, 32768);

  // A keyword needs a value word after it; at the end of the line it counts
  // as not given. "ponder" and "searchmoves" take none.
  for (int i = 1; i < n; ++i) {
    const char *word = words[i];
    if (std::strcmp(word, "ponder") == 0) {
      pondering = true;
      continue;
    }
    if (std::strcmp(word, "searchmoves") == 0) {
      i = read_search_moves(words, i + 1, n);
      continue;
    }
    if (i + 1 == n) break;
    const char *value = words[i + 1];
    bool used = true;
    if (std::strcmp(word, "depth") == 0) {
      int64_t d = std::strtoll(value, nullptr, 10);
      max_depth = d < 2 ? 1 : static_cast<int32_t>(std::min<int64_t>(d, INT32_MAX));
    } else if (std::strcmp(word, "movetime") == 0) {
      int64_t t = milliseconds(value);
      hard_time_limit = (t < 2 ? 1 : t) * 1000;
    } else if (std::strcmp(word, "wtime") == 0) {
      clock_time[WHITE] = milliseconds(value) * 1000;
    } else if (std::strcmp(word, "btime") == 0) {
      clock_time[BLACK] = milliseconds(value) * 1000;
    } else if (std::strcmp(word, "winc") == 0) {
      increment[WHITE] = milliseconds(value) * 1000;
    } else if (std::strcmp(word, "binc") == 0) {
      increment[BLACK] = milliseconds(value) * 1000;
    } else if (std::strcmp(word, "movestogo") == 0) {
      // A negative count means nothing; treating it as absent also keeps
      // 2m - 1 and t x m in range.
      moves_to_go = std::clamp<int64_t>(std::strtoll(value, nullptr, 10), 0, 1000000);
    } else if (std::strcmp(word, "nodes") == 0) {
      const int64_t nodes = std::strtoll(value, nullptr, 10);
      // 0, as elsewhere, sets no limit; a negative count is said to do the same.
      if (nodes < 0) info_string("go nodes %" PRId64 " is negative: no node limit", nodes);
      node_limit = std::max<int64_t>(nodes, 0);
    } else if (std::strcmp(word, "mate") == 0) {
      const int64_t moves = std::strtoll(value, nullptr, 10);
      if (moves < 0) info_string("go mate %" PRId64 " is negative: no mate limit", moves);
      mate_limit = static_cast<int32_t>(std::clamp<int64_t>(moves, 0, 1000));
    } else {
      used = false;
    }
    if (used) ++i;
  }

  // A ponder search polls four times as often: its "ponderhit" usually ends
  // it at once, and on a nearly empty clock the wait for the poll that reads
  // it cost more than the whole of an ordinary search there.
  w.poll_mask = pondering ? WHITE_POLL_MASK >> 2 : WHITE_POLL_MASK;
  set_clock_limits(clock_time[w.side_to_move], increment[w.side_to_move], moves_to_go);
  resolve_search_moves();

  // While pondering the clock is not ours yet: the limits wait for
  // "ponderhit" and then count from it.
  if (pondering) {
    ponder_clock = {hard_time_limit, target_time, easy_move_time, stable_time};
    hard_time_limit = target_time = easy_move_time = stable_time = NO_TIME_LIMIT;
  }
}

void ponder_hit() {
  if (!pondering) return;
  pondering = false;
  main_worker().poll_mask = WHITE_POLL_MASK;
  const int64_t now = clock_micros() - search_start_time;
  auto from_now = [now](int64_t limit) { return limit == NO_TIME_LIMIT ? limit : limit + now; };
  hard_time_limit = from_now(ponder_clock.hard_time_limit);
  target_time = from_now(ponder_clock.target_time);
  easy_move_time = from_now(ponder_clock.easy_move_time);
  stable_time = from_now(ponder_clock.stable_time);
  // The time already spent on this move counts: when an ordinary search of
  // this clock would have ended already, the answer comes at once, as on
  // "stop". Waiting for the next poll made a ponderhit cost three times an
  // ordinary "go" on a nearly empty clock, and in a long sudden-death game
  // that ran out the reserve kept by Move Overhead.
  if (ponder_searched_enough) throw SearchAborted{};
}

void print_statistics(Worker &w, int64_t elapsed) {
  uint64_t nodes = total_nodes(w);
  last_info_time = elapsed;
  int64_t ms = elapsed / 1000;
  uint64_t nps = ms <= 0 ? 0 : nodes / static_cast<uint64_t>(ms) * 1000;
  // Both stamps are taken together at the start, so this stays near 1000.
  // The difference is kept in 64 bits: a 32-bit one wraps after 35 minutes.
  int64_t since_stats = clock_micros() - stats_start_time;
  int cpuload = elapsed <= 0 ? 0 : static_cast<int>(static_cast<double>(since_stats) / static_cast<double>(elapsed) * 1000.0);
  char tbhits[32];
  std::printf("info time %" PRId64 " nodes %" PRIu64 " nps %" PRIu64 " hashfull %d%s cpuload %d\n", ms, nodes, nps,
              tt_hashfull(), tbhits_text(w, tbhits), cpuload);
  std::fflush(stdout);
}
