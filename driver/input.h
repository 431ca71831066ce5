// The standard-input line reader shared by the command loop and the poller.
#pragma once

#include <cstddef>

// At most this many characters per line; a longer line arrives in pieces.
constexpr size_t INPUT_LINE_CHARS = 65535;

// True when a complete line, a full piece of a long line, or the end of
// input can be taken without waiting.
bool input_line_ready();
// True when the next complete line is one that a perft answers while it
// runs ("isready", "stop"). Any other line, and all that follow it, wait in
// the buffer until the count has ended, so that a session piped in whole
// keeps every command. "quit" and "ucinewgame" wait too, as they do in other
// engines: a script that pipes "perft N" and "quit" gets its count.
bool next_line_is_urgent();
// Reads what standard input has into the buffer; waits for data only when
// `wait` is set.
void input_fill(bool wait);
// True once the end of input was met during a search that runs on to its
// depth or time limit: the poller stops looking at standard input.
bool input_ended();
