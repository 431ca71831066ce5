// Helpers shared by the unit tests: one-time engine start-up and a pipe to
// the real binary for whole UCI sessions.
#pragma once

#include "search/search.h"

#include <string>

// The engine's main worker: the position every command and helper below
// works on, as in the engine.
inline Worker &w = main_worker();

// Fills every start-up table once per test process (idempotent).
void init_engine_tables();

// Runs the engine binary with `input` on its standard input and returns
// everything it printed on standard output. `cwd` (if non-empty) is the
// working directory of the child.
std::string run_engine(const std::string &input, const std::string &cwd = "", int timeout_seconds = 60);
