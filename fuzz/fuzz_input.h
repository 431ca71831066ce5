// How a fuzz input becomes command lines; shared by the libFuzzer target
// and the unit test that replays saved crash inputs.
#pragma once

#include "driver/driver.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fuzz_input {

inline bool starts_with(const std::string &s, const char *prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Perft lines only with a depth of at most 2, so one input stays fast.
inline bool cheap_perft(const std::string &s) {
  return s.find_first_of("3456789") == std::string::npos && s.find("10") == std::string::npos;
}

// Commands that end the process, start a search or clear large tables are
// left out; of the options only the cheap Chess960 switch.
inline bool allowed(const std::string &s) {
  if (starts_with(s, "setoption name UCI_Chess960 ")) return true;
  for (const char *c : {"quit", "go", "bench", "setoption", "ucinewgame"})
    if (starts_with(s, c)) return false;
  return !starts_with(s, "perft") || cheap_perft(s);
}

inline void dispatch(std::string line) {
  if (allowed(line)) dispatch_command(line.data());
}

// Plays the input's lines on a fresh start position. A line beginning like
// a position argument ("fen", "startpos", "moves") is taken as position
// text, so that most inputs exercise the position command.
inline void run(const uint8_t *data, size_t size) {
  dispatch("setoption name UCI_Chess960 value false");
  dispatch("position startpos");
  const std::string input(reinterpret_cast<const char *>(data), size);
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start);
    if (!line.empty() && (line[0] == 'f' || line[0] == 's' || line[0] == 'm')) line = "position " + line;
    dispatch(line);
    start = end + 1;
  }
}

} // namespace fuzz_input
