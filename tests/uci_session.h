// Whole UCI sessions through pipes to the real binary, and the legal moves
// of a position by the engine's own generators, for the session tests.
#pragma once

#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

// An engine process that a test talks to line by line.
class Session {
public:
  Session() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]); close(in[1]); close(out[0]); close(out[1]);
      exec_engine();
    }
    close(in[0]);
    close(out[1]);
    to_engine_ = in[1];
    from_engine_ = out[0];
    signal(SIGPIPE, SIG_IGN);
  }
  ~Session() {
    if (to_engine_ >= 0) close(to_engine_);
    close(from_engine_);
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void send(const std::string &text) {
    std::string s = text + "\n";
    ASSERT_EQ(write(to_engine_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  void close_input() {
    close(to_engine_);
    to_engine_ = -1;
  }
  // Reads until `what` has appeared in the output after `from`; false on
  // timeout or end of output.
  bool wait_for(const std::string &what, int timeout_ms = 10000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output.find(what, mark_) == std::string::npos) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (left <= 0 || !read_some(left)) return false;
    }
    mark_ = output.find(what, mark_) + what.size();
    return true;
  }
  // Waits for the process to end; its exit status, or -1 on timeout.
  int wait_exit(int timeout_ms = 10000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        while (read_some(10)) {}
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > deadline) return -1;
      read_some(10);
    }
  }
  std::string output;

private:
  bool read_some(int timeout_ms) {
    pollfd p = {from_engine_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[4096];
    ssize_t r = read(from_engine_, buf, sizeof buf);
    if (r <= 0) return false;
    output.append(buf, static_cast<size_t>(r));
    return true;
  }
  pid_t pid_ = -1;
  int to_engine_ = -1, from_engine_ = -1;
  size_t mark_ = 0;
  bool exited_ = false;
};

// The texts of the legal moves of a position, by the engine's own
// generators, with legality decided after making each move.
inline std::vector<std::string> legal_moves(const std::string &position) {
  init_engine_tables();
  position_command(w, position.c_str());
  evaluate(w, -0x7FFF0000, 0x7FFF0000, 0);
  Bitboard enemy = w.side_to_move == WHITE ? w.cur_ply->black_attacks : w.cur_ply->white_attacks;
  Square king = w.side_to_move == WHITE ? w.white_king_square : w.black_king_square;
  static MoveList list;
  uint32_t *end;
  if ((enemy >> king) & 1) {
    end = gen_evasions(w, list);
  } else {
    end = gen_captures(w, list, ~0ull);
    end = gen_quiet(w, end);
  }
  std::vector<std::string> legal;
  for (uint32_t *p = list; p < end; ++p) {
    Move m = *p & 0x7fff;
    bool white_moves = w.side_to_move == WHITE;
    make_move_uncounted(w, m);
    evaluate(w, -0x7FFF0000, 0x7FFF0000, m);
    bool ok = (white_moves ? w.cur_ply->white_king_checkers : w.cur_ply->black_king_checkers) == 0;
    if (white_moves) unmake_move<WHITE>(w, m);
    else unmake_move<BLACK>(w, m);
    if (ok) legal.push_back(move_text(m));
  }
  return legal;
}

inline bool is_legal(const std::string &position, const std::string &move) {
  for (const std::string &m : legal_moves(position))
    if (m == move) return true;
  return false;
}
