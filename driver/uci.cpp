// Start-up, the standard-input line reader and the command dispatcher.
#include "driver/driver.h"
#include "driver/input.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "platform/platform.h"
#include "search/hooks.h"
#include "search/search.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

void init_engine() {
  // The search reports and reads through the UCI face.
  search_poll = poll_search;
  search_hooks = {print_depth, print_current_move, print_line, print_bestmove, read_and_dispatch};
  // The main worker's pawn hash comes zeroed with it.
  Worker &w = main_worker();
  tt_allocate(64);
  init_capture_keys();
  init_attack_tables();
  init_zobrist();
  init_shelter_tables();
  init_kpk_bitbases();
  init_material_table();
  init_pst();
  new_game(w);
  strength_new_game();
}

// ---- Line reader -----------------------------------------------------------
// Our own buffer over the system's reads, so that the poller can tell
// whether a whole line is waiting: lines already read but not yet
// dispatched count too.
namespace {

char in_buffer[2 * (INPUT_LINE_CHARS + 1)];
size_t in_head = 0, in_tail = 0;
bool in_eof = false;
bool in_ended_in_search = false;

// Where the next line ends (one past its line feed), or 0 if no complete
// line or full piece is buffered.
size_t next_line_length() {
  size_t avail = in_tail - in_head;
  size_t n = avail < INPUT_LINE_CHARS ? avail : INPUT_LINE_CHARS;
  const void *lf = std::memchr(in_buffer + in_head, '\n', n);
  if (lf != nullptr) return static_cast<size_t>(static_cast<const char *>(lf) - (in_buffer + in_head)) + 1;
  return avail >= INPUT_LINE_CHARS ? INPUT_LINE_CHARS : 0;
}

// Copies the next line into `out` (room for INPUT_LINE_CHARS + 1) without
// its line feed and a carriage return before it. At the end of input the
// last unterminated text counts as a line. False when nothing is left.
bool take_line(char *out) {
  size_t len = next_line_length();
  if (len == 0) {
    if (!in_eof || in_tail == in_head) return false;
    len = in_tail - in_head;
  }
  std::memcpy(out, in_buffer + in_head, len);
  in_head += len;
  if (len > 0 && out[len - 1] == '\n') {
    --len;
    if (len > 0 && out[len - 1] == '\r') --len;
  }
  out[len] = '\0';
  return true;
}

// Standard input is over. Outside a search the engine ends here. A search
// with a depth, time, node or mate limit runs on to it and answers first
// (the loop then ends the process); one without any limit would never end,
// so it stops as on "stop", and so does a ponder search, which would wait
// for a "ponderhit" that can no longer come.
void end_of_input() {
  if (!searching) {
    std::fflush(stdout);
    end_search_threads();
    std::exit(0);
  }
  in_ended_in_search = true;
  if (!perft_running && (pondering || only_stop_ends_search())) throw SearchAborted{};
}

} // namespace

bool input_line_ready() { return in_eof || next_line_length() != 0; }

bool next_line_is_urgent() {
  size_t len = next_line_length();
  if (len == 0) return false;
  const char *text = in_buffer + in_head;
  if (text[len - 1] == '\n') --len;
  if (len > 0 && text[len - 1] == '\r') --len;
  const std::string_view line(text, len);
  return line == "isready" || line == "stop";
}

bool input_ended() { return in_ended_in_search; }

void input_fill(bool wait) {
  if (in_eof) return;
  if (in_head > 0) {
    std::memmove(in_buffer, in_buffer + in_head, in_tail - in_head);
    in_tail -= in_head;
    in_head = 0;
  }
  long r = platform_read_input(in_buffer + in_tail, sizeof in_buffer - in_tail, wait);
  if (r < 0) return; // nothing has arrived
  if (r == 0) in_eof = true;
  else in_tail += static_cast<size_t>(r);
}

void read_and_dispatch() {
  while (!input_line_ready()) input_fill(true);
  // Local, because a search started by this line reads further lines from
  // inside the poller.
  char line[INPUT_LINE_CHARS + 1];
  if (take_line(line)) dispatch_command(line);
  else end_of_input();
}

// ---- Commands ----------------------------------------------------------------
namespace {

const char *const ENGINE_NAME = "Vespin 1.0";

// "ucinewgame" arrived during the search that is ending.
bool new_game_after_search = false;

// A position the generators and the evaluation cannot work on (no proper
// kings) is not searched; the answer is an empty result.
void answer_without_search(Worker &w) {
  w.best_move = 0;
  w.best_score = 0;
  w.best_depth = 0;
  std::printf("info time 0 nodes 0 nps 0%s score cp 0 depth 0 seldepth 0 pv NULL\n", tb_path_set ? " tbhits 0" : "");
  std::fflush(stdout);
  print_bestmove(w);
}

} // namespace

void print_banner() {
  std::printf("%s\n", ENGINE_NAME);
  std::printf("%s\n", "by the Vespin developers");
}

void uci_identify() {
  char name[64];
  bool have_name = false;
  if (FILE *f = std::fopen("Vespin.txt", "r")) {
    // An empty file gives no line; the built-in name is used then.
    if (std::fgets(name, sizeof name, f) != nullptr) {
      have_name = true;
      // Read as text: a carriage return before the line feed is not part of it.
      size_t len = std::strlen(name);
      if (len >= 2 && name[len - 2] == '\r' && name[len - 1] == '\n') {
        name[len - 2] = '\n';
        name[len - 1] = '\0';
      }
    }
    std::fclose(f);
  }
  if (have_name) std::printf("id name %s\n", name);
  else std::printf("id name %s\n", ENGINE_NAME);
  std::printf("id author %s\n", "The Vespin developers");
  std::printf("id copyright %s\n", "Copyright (C) 2026 The Vespin developers");
  std::printf("id dedication %s\n", "To everyone who keeps playing over the board");
  print_options();
  std::printf("uciok\n");
  std::fflush(stdout);
}

void dispatch_command(char *line) {
  Worker &w = main_worker();
  if (std::strcmp(line, "quit") == 0) {
    std::fflush(stdout);
    // Inside a search this runs on the main thread from the poller: the
    // helpers are stopped and joined before the process goes.
    if (searching) stop_helpers();
    end_search_threads();
    std::exit(0);
  }
  if (std::strcmp(line, "stop") == 0) {
    pondering = false;
    if (searching) throw SearchAborted{};
    return;
  }
  if (std::strcmp(line, "ponderhit") == 0) {
    ponder_hit();
    return;
  }
  if (std::strcmp(line, "isready") == 0) {
    std::printf("readyok\n");
    std::fflush(stdout);
    return;
  }
  if (std::strcmp(line, "ucinewgame") == 0) {
    pondering = false;
    // The tables are in use until the search has ended: "go" clears them
    // once it has answered.
    if (searching) {
      new_game_after_search = true;
      throw SearchAborted{};
    }
    new_game(w);
    strength_new_game();
    return;
  }
  if (searching) return;

  if (std::strncmp(line, "setoption", 9) == 0) {
    setoption_command(line);
    return;
  }
  if (std::strncmp(line, "go", 2) == 0) {
    go_command(w, line);
    if (position_usable(w)) start_search(w);
    else answer_without_search(w);
    if (new_game_after_search) {
      new_game_after_search = false;
      new_game(w);
      strength_new_game();
    }
    return;
  }
  if (std::strncmp(line, "position", 8) == 0) {
    // "position" alone has no text after it.
    position_command(w, line[8] == '\0' ? line + 8 : line + 9);
    return;
  }
  if (std::strcmp(line, "uci") == 0) {
    uci_identify();
    return;
  }
  // Extra commands for testing and measuring.
  if (std::strncmp(line, "perft", 5) == 0 && (line[5] == '\0' || line[5] == ' ')) {
    perft_command(w, line);
    return;
  }
  if (std::strcmp(line, "d") == 0) {
    display_command(w);
    return;
  }
  if (std::strcmp(line, "eval") == 0) {
    eval_command(w);
    return;
  }
  if (std::strncmp(line, "bench", 5) == 0 && (line[5] == '\0' || line[5] == ' ')) {
    bench_command(w, line);
    return;
  }
}
