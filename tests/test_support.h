// Helpers shared by the unit tests: one-time engine start-up and a pipe to
// the real binary for whole UCI sessions.
#pragma once

#include "search/search.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// The engine's main worker: the position every command and helper below
// works on, as in the engine.
inline Worker &w = main_worker();

// Fills every start-up table once per test process (idempotent).
void init_engine_tables();

// Runs the engine binary with `input` on its standard input and returns
// everything it printed on standard output. `cwd` (if non-empty) is the
// working directory of the child.
std::string run_engine(const std::string &input, const std::string &cwd = "", int timeout_seconds = 60);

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
      execl(VESPIN_BINARY, VESPIN_BINARY, static_cast<char *>(nullptr));
      _exit(127);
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
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output.find(what, mark_) == std::string::npos) {
      const auto left_time = deadline - std::chrono::steady_clock::now();
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left_time).count());
      if (left <= 0 || !read_some(left)) return false;
    }
    mark_ = output.find(what, mark_) + what.size();
    return true;
  }
  // Waits for the process to end; its exit status, or -1 on timeout.
  int wait_exit(int timeout_ms = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        while (read_some(10)) {}
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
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
