// Helpers shared by the unit tests: one-time engine start-up and a run of
// the real binary on a fixed input (tests/uci_session.h talks to it line by
// line).
#pragma once

#include "search/search.h"

#include <string>
#include <vector>

// The engine's main worker: the position every command and helper below
// works on, as in the engine.
inline Worker &w = main_worker();

// Fills every start-up table once per test process (idempotent).
void init_engine_tables();

// The engine that the process tests start: the words of VESPIN_ENGINE when
// it is set (split at spaces: "wine /path/vespin.exe" checks the Windows
// build), otherwise this build's binary; then `args`.
std::vector<std::string> engine_command(const std::vector<std::string> &args = {});
// For a forked child whose standard streams are set up: becomes the engine.
[[noreturn]] void exec_engine(const std::vector<std::string> &args = {});
// True when VESPIN_ENGINE names another engine than this build's.
bool testing_other_build();

// Runs the engine binary with `input` on its standard input and returns
// everything it printed on standard output. `cwd` (if non-empty) is the
// working directory of the child. Another build's run (VESPIN_ENGINE) that
// prints nothing and fails is started again, up to three times.
std::string run_engine(const std::string &input, const std::string &cwd = "", int timeout_seconds = 60);

// `text` without what depends on the clock: the time and speed fields, the
// once-a-second statistics lines (the only ones with "cpuload") and the
// current-move lines that start only after seconds of searching, and the
// speed in the bench's last line.
std::string without_times(const std::string &text);

// A fresh, empty folder under /tmp whose name starts with `prefix`.
std::string temp_dir(const std::string &prefix = "vespin_test");
// A whole file's bytes ("" when it cannot be read).
std::string read_file(const std::string &path);

// The rest of the last "bestmove" line of `out` ("" when there is none).
inline std::string last_bestmove(const std::string &out) {
  const size_t p = out.rfind("bestmove ");
  return p == std::string::npos ? "" : out.substr(p + 9, out.find('\n', p) - p - 9);
}
