// The UCI options: the table that the reply to "uci" lists, in order, and
// that "setoption" changes. Every option keeps its current value here;
// the subsystems read it, or are told of a change through the option's
// apply routine.
#include "driver/driver.h"
#include "board/board.h"
#include "search/search.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Hash is parsed as it always was: the first four letters of the name
// decide, case-sensitively, and a value outside the range is ignored. The
// options added later follow the habits of today's GUIs: names compared
// whole and without regard to case, spin values clamped into range.
void apply_hash(UciOption &o) { o.value = tt_allocate(static_cast<int>(o.value)); }
void apply_threads(UciOption &o) { set_search_threads(static_cast<int>(o.value)); }
// Read by the next position command and by every move written or read.
void apply_chess960(UciOption &o) { chess960 = o.value != 0; }

// The options the search reads, handed down as they change.
void apply_multipv(UciOption &o) { search_options.multipv = static_cast<int>(o.value); }
void apply_limit_strength(UciOption &o) { search_options.limit_strength = o.value != 0; }
void apply_elo(UciOption &o) { search_options.elo = static_cast<int>(o.value); }

// Between games a GUI sends ucinewgame; this is for the analyst who wants a
// fresh search of the position on the board without losing it.
void clear_hash(UciOption &) { clear_game_memory(main_worker()); }

#ifdef VESPIN_SYZYGY
void apply_syzygy_path(UciOption &o) { info_string("%s", tb_load(o.text).c_str()); }
void apply_syzygy_limits(UciOption &) {
  tb_configure(static_cast<int>(option_value("SyzygyProbeDepth")), static_cast<int>(option_value("SyzygyProbeLimit")),
               option_value("Syzygy50MoveRule") != 0);
}
#endif

std::vector<UciOption> &table() {
  static std::vector<UciOption> options = {
      {"Hash", OptionType::SPIN, 64, 4, 16384, "", apply_hash},
      {"Threads", OptionType::SPIN, 1, 1, MAX_SEARCH_THREADS, "", apply_threads},
      {"UCI_Chess960", OptionType::CHECK, 0, 0, 1, "", apply_chess960},
      // Read by the search at its start.
      {"MultiPV", OptionType::SPIN, 1, 1, MAX_MULTIPV, "", apply_multipv},
      {"Ponder", OptionType::CHECK, 0, 0, 1, "", nullptr},
      {"Clear Hash", OptionType::BUTTON, 0, 0, 0, "", clear_hash},
      {"Move Overhead", OptionType::SPIN, 100, 0, 5000, "", nullptr},
#ifdef VESPIN_SYZYGY
      {"SyzygyPath", OptionType::STRING, 0, 0, 0, "<empty>", apply_syzygy_path},
      {"SyzygyProbeDepth", OptionType::SPIN, 1, 1, 100, "", apply_syzygy_limits},
      {"Syzygy50MoveRule", OptionType::CHECK, 1, 0, 1, "", apply_syzygy_limits},
      {"SyzygyProbeLimit", OptionType::SPIN, 7, 0, 7, "", apply_syzygy_limits},
#endif
      // Read by the search at its start and when it picks its move.
      {"UCI_LimitStrength", OptionType::CHECK, 0, 0, 1, "", apply_limit_strength},
      {"UCI_Elo", OptionType::SPIN, STRENGTH_MIN_ELO, STRENGTH_MIN_ELO, STRENGTH_MAX_ELO, "", apply_elo},
      // Read by every info line with a score.
      {"UCI_ShowWDL", OptionType::CHECK, 0, 0, 1, "", nullptr},
  };
  return options;
}

bool same_name(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// Only the spin options' numbers need reading; a word that is not one
// leaves the option as it was.
bool parse_integer(const char *text, int64_t &out) {
  errno = 0;
  char *end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE) return false;
  while (*end == ' ') ++end;
  if (*end != '\0') return false;
  out = v;
  return true;
}

void set_option(UciOption &o, const char *value) {
  switch (o.type) {
  case OptionType::BUTTON:
    break;
  case OptionType::CHECK:
    if (same_name(value, "true")) o.value = 1;
    else if (same_name(value, "false")) o.value = 0;
    else {
      info_string("option %s takes true or false, not '%s'", o.name, value);
      return;
    }
    break;
  case OptionType::SPIN: {
    int64_t v = 0;
    if (!parse_integer(value, v)) {
      info_string("option %s takes a number, not '%s'", o.name, value);
      return;
    }
    if (v < o.min || v > o.max) {
      int64_t clamped = v < o.min ? o.min : o.max;
      info_string("option %s ranges from %" PRId64 " to %" PRId64 "; %" PRId64 " is taken as %" PRId64, o.name, o.min,
                  o.max, v, clamped);
      v = clamped;
    }
    o.value = v;
    break;
  }
  case OptionType::STRING:
    o.text = value;
    break;
  }
  if (o.apply != nullptr) o.apply(o);
}

// Hash, the one option of the original protocol subset, keeps its rule.
void set_hash(UciOption &o, const char *value) {
  long long mb = std::strtoll(value, nullptr, 10);
  if (mb >= o.min && mb <= o.max) {
    o.value = mb;
    apply_hash(o);
  } else {
    info_string("option Hash ranges from %" PRId64 " to %" PRId64 "; '%s' is ignored", o.min, o.max, value);
  }
}

} // namespace

UciOption *find_option(const char *name) {
  for (UciOption &o : table())
    if (same_name(o.name, name)) return &o;
  return nullptr;
}

int64_t option_value(const char *name) {
  const UciOption *o = find_option(name);
  return o != nullptr ? o->value : 0;
}

void print_options() {
  for (const UciOption &o : table()) {
    switch (o.type) {
    case OptionType::SPIN:
      std::printf("option name %s type spin default %" PRId64 " min %" PRId64 " max %" PRId64 "\n", o.name,
                  o.default_value, o.min, o.max);
      break;
    case OptionType::CHECK:
      std::printf("option name %s type check default %s\n", o.name, o.default_value ? "true" : "false");
      break;
    case OptionType::BUTTON:
      std::printf("option name %s type button\n", o.name);
      break;
    case OptionType::STRING:
      std::printf("option name %s type string default %s\n", o.name, o.default_text);
      break;
    }
  }
}

void setoption_command(char *line) {
  // Tabs separate words as spaces do.
  for (char *p = line; *p != '\0'; ++p)
    if (*p == '\t') *p = ' ';
  char *name = std::strstr(line, "name ");
  if (name == nullptr) return;
  name += 5;
  // The name runs to " value " or to the end of the line (a button has no
  // value); spaces around it are not part of it. A line that ends in
  // " value" gives an empty value.
  for (size_t n = std::strlen(name); n > 0 && name[n - 1] == ' '; --n) name[n - 1] = '\0';
  char *value = std::strstr(name, " value ");
  if (const size_t n = std::strlen(name); value == nullptr && n >= 6 && std::strcmp(name + n - 6, " value") == 0)
    value = name + n - 6;
  const char *value_text = "";
  if (value != nullptr) {
    value_text = value[6] == '\0' ? value + 6 : value + 7;
    *value = '\0';
  } else if (char *bare = std::strstr(name, "value"); bare == name && (bare[5] == ' ' || bare[5] == '\0')) {
    // "setoption name value 5" names nothing.
    return;
  }
  while (*name == ' ') ++name;
  for (size_t n = std::strlen(name); n > 0 && name[n - 1] == ' '; --n) name[n - 1] = '\0';
  while (*value_text == ' ') ++value_text;
  std::string text = value_text;
  while (!text.empty() && text.back() == ' ') text.pop_back();

  if (std::strncmp(name, "Hash", 4) == 0) {
    if (value != nullptr) set_hash(table().front(), text.c_str());
    return;
  }
  UciOption *o = find_option(name);
  if (o == nullptr || o == &table().front()) {
    info_string("no such option: %s", name);
    return;
  }
  if (o->type != OptionType::BUTTON && value == nullptr) return;
  set_option(*o, text.c_str());
}
