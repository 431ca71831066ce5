// Playing levels. The rating scale is Debian stockfish's UCI_Elo: the
// anchors below were fitted by games against it at the same setting
// (scripts/long/calibrate_elo.sh); see the README for the method.
#include "search/limits.h"
#include "search/search.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

struct Anchor {
  int elo;
  StrengthLevel level;
};

// Between anchors the node budget is interpolated on a log scale (each
// doubling of nodes is worth about the same rating), the rest linearly.
//
// What the games showed (10+0.1, one thread each, against stockfish at the
// same level): the random choice costs far more than the budget, and MultiPV
// splits the budget over the lines. At 2000, 100000 nodes over four lines
// (T = 10) scored 40.5 % in 200 games, 250000 over four 44 % (58 games),
// 400000 over three 66.5 % (100): three lines and 250000 nodes sit between.
// The 1750 anchor is there because the log line from 1500 to 2000 played
// about 75 points too strong in the middle (60.5 % in 100 games); 1350 and
// 1500 played a little weak (37.5 % in 100, 44 % in 200) and were raised.
// The full engine is about stockfish's 2315 at this clock (52.3 % in 150
// games against its 2300; earlier 34.2 % in 240 against its 2500), so the
// range ends there: the top level is the full engine, no random choice, and
// a budget that a clock this fast cuts first (at slower clocks it keeps the
// level near its rating). Thinking longer than usual did not help there
// (1.5 and 2.5 times the usual marks scored 28.7 % and 25.8 % against 2500:
// the time taken early is missed later in the game). The 2250 anchor sits
// between the old 2250 (two lines, T = 4, 19 below the best at most, about
// 1180000 nodes: 43.5 % in 100 games) and the full engine.
constexpr Anchor ANCHORS[] = {
    {1350, {2700, 4, 50, 300}},          {1500, {7000, 4, 35, 190}},  {1750, {24000, 4, 27, 140}},
    {2000, {250000, 3, 8, 50}},          {2250, {1500000, 2, 3, 12}}, {STRENGTH_MAX_ELO, {3000000, 1, 1, 0}},
};
static_assert(ANCHORS[std::size(ANCHORS) - 1].elo == STRENGTH_MAX_ELO && ANCHORS[0].elo == STRENGTH_MIN_ELO);

uint64_t game_random = 0;
constexpr uint64_t GAME_SEED = 0x5eed0f7e57a11e5ull;

// splitmix64: small, fast and good enough for choosing among four moves.
uint64_t next_random() {
  uint64_t z = (game_random += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Uniform in (0, 1), never 0 or 1, so that both logarithms below are finite.
double next_unit() { return (static_cast<double>(next_random() >> 11) + 0.5) / 9007199254740992.0; }

bool limited() { return search_options.limit_strength; }

int current_elo() { return search_options.elo; }

} // namespace

StrengthLevel strength_level(int elo) {
  elo = std::clamp(elo, STRENGTH_MIN_ELO, STRENGTH_MAX_ELO);
  int i = 0;
  while (ANCHORS[i + 1].elo < elo) ++i;
  const Anchor &a = ANCHORS[i], &b = ANCHORS[i + 1];
  const double t = static_cast<double>(elo - a.elo) / (b.elo - a.elo);
  auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + t * (y - x))); };
  const double log_nodes = std::log(static_cast<double>(a.level.nodes)) * (1 - t) + std::log(static_cast<double>(b.level.nodes)) * t;
  return {static_cast<int64_t>(std::llround(std::exp(log_nodes))), mix(a.level.lines, b.level.lines),
          mix(a.level.temperature, b.level.temperature), mix(a.level.max_loss, b.level.max_loss)};
}

int strength_lines() { return limited() ? strength_level(current_elo()).lines : 0; }

bool strength_search_alone() { return limited(); }

void strength_limit_search() {
  if (!limited()) return;
  const StrengthLevel level = strength_level(current_elo());
  // A ponder search's clock waits in ponder_clock until "ponderhit".
  const int64_t clock_limit = pondering ? ponder_clock.hard_time_limit : hard_time_limit;
  const bool bounded = clock_limit != NO_TIME_LIMIT || node_limit != 0 || max_depth != 255 || mate_limit != 0;
  if (bounded && (node_limit == 0 || level.nodes < node_limit)) node_limit = level.nodes;
}

int strength_choose(const RootLine *lines, int count) {
  if (!limited()) return 0;
  const StrengthLevel level = strength_level(current_elo());
  // More lines shown for the GUI must not make the level weaker.
  count = std::min(count, level.lines);
  if (count <= 1) return 0;
  // A mate that the search found is played: letting noise pass it up can
  // walk the game round in circles.
  if (lines[0].score > 25000) return 0;
  // Gumbel-max: the largest of -loss / T plus Gumbel noise picks line i with
  // probability proportional to exp(-loss_i / T).
  int chosen = 0;
  double chosen_key = -1e300;
  for (int i = 0; i < count; ++i) {
    const double noise = -std::log(-std::log(next_unit()));
    // A line kept from the iteration before can score above line 0, which
    // is the deeper look: it counts as no loss, not as a gain.
    const int loss = std::max(0, lines[0].score - lines[i].score);
    if (loss > level.max_loss) continue;
    const double key = -static_cast<double>(loss) / level.temperature + noise;
    if (key > chosen_key) {
      chosen_key = key;
      chosen = i;
    }
  }
  return chosen;
}

void strength_new_game() { game_random = GAME_SEED; }
