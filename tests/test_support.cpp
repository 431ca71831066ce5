#include "tests/test_support.h"

#include "driver/driver.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

void init_engine_tables() {
  static bool done = false;
  if (!done) {
    init_engine();
    done = true;
  }
}

std::string run_engine(const std::string &input, const std::string &cwd, int timeout_seconds) {
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    close(in_pipe[0]); close(in_pipe[1]); close(out_pipe[0]); close(out_pipe[1]);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execl(VESPIN_BINARY, VESPIN_BINARY, static_cast<char *>(nullptr));
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  signal(SIGPIPE, SIG_IGN);
  // Feed the input and drain the output together, so neither side blocks.
  std::string output;
  size_t written = 0;
  if (input.empty()) { close(in_pipe[1]); in_pipe[1] = -1; }
  fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  int waited_ms = 0;
  for (;;) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    int n = poll(fds, in_pipe[1] >= 0 ? 2 : 1, 100);
    if (n == 0) {
      waited_ms += 100;
      if (waited_ms > timeout_seconds * 1000) { kill(pid, SIGKILL); break; }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (in_pipe[1] >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t wrote = write(in_pipe[1], input.data() + written, input.size() - written);
      if (wrote > 0) written += static_cast<size_t>(wrote);
      if (wrote < 0 || written == input.size()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      ssize_t r = read(out_pipe[0], buf, sizeof buf);
      if (r > 0) output.append(buf, static_cast<size_t>(r));
      else if (r == 0) break;
    }
  }
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return output;
}
