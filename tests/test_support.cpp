#include "tests/test_support.h"

#include "driver/driver.h"

#include <cerrno>
#include <csignal>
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
