#include "tests/test_support.h"

#include "driver/driver.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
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

std::vector<std::string> engine_command(const std::vector<std::string> &args) {
  std::vector<std::string> words;
  if (testing_other_build()) {
    std::istringstream in(std::getenv("VESPIN_ENGINE"));
    for (std::string word; in >> word;) words.push_back(word);
  } else {
    words.push_back(VESPIN_BINARY);
  }
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

void exec_engine(const std::vector<std::string> &args) {
  const std::vector<std::string> words = engine_command(args);
  std::vector<char *> argv;
  for (const std::string &word : words) argv.push_back(const_cast<char *>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

bool testing_other_build() {
  const char *engine = std::getenv("VESPIN_ENGINE");
  return engine != nullptr && *engine != '\0';
}

namespace {

// One run of the engine; `status` gets its wait status, -1 if it was killed
// for running past the timeout.
std::string run_engine_once(const std::string &input, const std::string &cwd, int timeout_seconds, int &status) {
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    close(in_pipe[0]); close(in_pipe[1]); close(out_pipe[0]); close(out_pipe[1]);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    exec_engine();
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
  bool timed_out = false;
  for (;;) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    int n = poll(fds, in_pipe[1] >= 0 ? 2 : 1, 100);
    if (n == 0) {
      waited_ms += 100;
      if (waited_ms > timeout_seconds * 1000) { kill(pid, SIGKILL); timed_out = true; break; }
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
  status = 0;
  waitpid(pid, &status, 0);
  if (timed_out) status = -1;
  return output;
}

} // namespace

std::string run_engine(const std::string &input, const std::string &cwd, int timeout_seconds) {
  // Every run that reaches the engine and does not crash prints something:
  // its banner goes out at the latest when it exits. A run of the Windows
  // build under Wine was once seen to end within milliseconds with no answer
  // and nothing on standard error, which is how a start that fails before the
  // program runs looks; such a run (nothing printed, a failure status, no
  // timeout) is made again. An engine that fails that way every time still
  // fails.
  const int attempts = testing_other_build() ? 3 : 1;
  std::string output;
  int status = 0;
  for (int i = 0; i < attempts; ++i) {
    output = run_engine_once(input, cwd, timeout_seconds, status);
    if (!output.empty() || status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) break;
    std::fprintf(stderr, "the engine printed nothing and ended with wait status %d\n", status);
  }
  return output;
}

std::string without_times(const std::string &text) {
  std::string kept;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.find(" cpuload ") != std::string::npos || line.rfind("info currmove ", 0) == 0) continue;
    for (const char *field : {" time ", " nps "}) {
      size_t at = line.find(field);
      if (at == std::string::npos) continue;
      size_t stop = line.find(' ', at + std::strlen(field));
      line.erase(at, (stop == std::string::npos ? line.size() : stop) - at);
    }
    // The bench's last line, "N nodes M nps".
    const size_t nodes = line.find(" nodes ");
    if (line.ends_with(" nps") && nodes != std::string::npos) line.erase(nodes + 6);
    kept += line + "\n";
  }
  return kept;
}

std::string temp_dir(const std::string &prefix) {
  std::string tmpl = "/tmp/" + prefix + "_XXXXXX";
  const char *d = mkdtemp(tmpl.data());
  return d ? d : "/tmp";
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
