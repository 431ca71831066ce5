// The UCI driver: start-up, the command loop, the position and go commands,
// time control, polling during the search and all search output.
#pragma once

#include <cstdint>

// Start-up steps after the banner: every table, then a new game. Tests call
// it to get an engine ready without the command loop.
void init_engine();

// ==== Command loop, go and time control, polling, reporting ====

// ==== Position command, FEN reader, perft ====
