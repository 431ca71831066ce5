// The search: transposition and PV tables, the search driver and root move
// loop, the node searches, quiescence, and the move picker with its history
// and killers.
#pragma once

#include "board/board.h"

// ==== Transposition table, PV table, driver, root loop ====

// ==== Move picker, history, killers, quiescence ====

// ==== Principal-variation, null-window, shallow and exclusion searches ====
