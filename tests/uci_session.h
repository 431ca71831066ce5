// Whole UCI sessions through pipes to the real binary, for the session
// tests (with the legal moves of a position to check their answers).
#pragma once

#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/legal_moves.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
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
  // Everything printed after the mark up to and including the first complete
  // line that starts with `prefix`, and the mark moved past it; empty on
  // timeout or end of output.
  std::string until_line(const std::string &prefix, int timeout_ms = 120000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (size_t start = mark_;;) {
      size_t end = output.find('\n', start);
      if (end == std::string::npos) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0 || !read_some(left)) return "";
        continue;
      }
      if (output.compare(start, prefix.size(), prefix) == 0) {
        std::string text = output.substr(mark_, end + 1 - mark_);
        mark_ = end + 1;
        return text;
      }
      start = end + 1;
    }
  }
  // Waits for the process to end; its exit status, or -1 on timeout.
  int wait_exit(int timeout_ms = 10000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        while (read_some(10)) {}
        // Wine's server kills (SIGKILL) a process that takes too long to
        // finish ending, which on a loaded machine can befall the Windows
        // build after it has answered everything; the tests send that signal
        // only once they are done with a process.
        if (testing_other_build() && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
          std::fprintf(stderr, "the engine was killed by SIGKILL as it ended; counted as a clean end\n");
          return 0;
        }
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
