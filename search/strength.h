// Playing levels for people: with UCI_LimitStrength on, the engine searches
// a node budget set by UCI_Elo and then picks its move with a noisy choice
// among a few MultiPV lines, so that it errs like a player of that rating.
// With the option off nothing here changes what the search does.
#pragma once

#include "search/search.h"

#include <cstdint>

constexpr int STRENGTH_MIN_ELO = 1350;
constexpr int STRENGTH_MAX_ELO = 2850;

// How one rating plays: the nodes it may search, the MultiPV lines it
// chooses from, the temperature of the choice (centipawns: a line that many
// below the best is e times less likely), the most a chosen line may score
// below the best, and its share of the usual thinking time in percent.
struct StrengthLevel {
  int64_t nodes;
  int lines;
  int temperature;
  int max_loss;
  int time_share;
};
// The level of a rating; ratings outside the range take its nearest end.
StrengthLevel strength_level(int elo);

// The MultiPV lines the choice needs this search, 0 with the limit off.
int strength_lines();
// Sets this search's limits under the last "go" for the playing level: the
// node budget (a smaller "go nodes" stands) and the share of the clock's
// thinking-time marks (never past the hard limit). Does nothing with the
// limit off, and gives no budget to a search that only "stop" may end ("go
// infinite", a bare "go"), which must not answer on its own.
void strength_limit_search();
// The move to play from the final lines (best first, `count` >= 1). Every
// call draws from the game's random sequence; with the limit off it is the
// first line's move.
uint32_t strength_choose(const RootLine *lines, int count);
// A new game starts the random sequence afresh, so that replaying a game's
// commands from "ucinewgame" replays its moves.
void strength_new_game();
