// What the search needs from the program that runs it and cannot know
// itself: where its output goes and how it reads its input while it runs.
// The program installs them at start-up (the UCI face: init_engine); the
// board's poll (board.h) is the third way out, from inside the tree.
#pragma once

#include "bitboard/types.h"

#include <cstdint>

struct Worker;

struct SearchHooks {
  // An iteration starts its root moves at `plies` (main thread, deep ones).
  void (*depth)(int plies);
  // The root move now searched and its number from 1 (main thread, long
  // searches).
  void (*current_move)(Move move, int number);
  // One line of the analysis: the variation from `first`, its score and
  // depth in half-plies; `multipv` is the line's number, 0 for none.
  void (*line)(Worker &w, int64_t elapsed, int score, uint32_t first, int depth, int multipv);
  // The answer, once the board is back at the root.
  void (*best_move)(Worker &w);
  // Waits for one line of input and acts on it: how a ponder search that
  // ended by itself waits for "ponderhit" or "stop", and an analysis search
  // for "stop". Throws SearchAborted to end the waiting.
  void (*wait_for_input)();
};
// Silent, and waiting for nothing, until the program installs its own.
extern SearchHooks search_hooks;
