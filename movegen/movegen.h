// Move lists and their ordering keys, the capture, quiet, evasion and
// checking-move generators, the static exchange test and the stored-move
// validity test.
#pragma once

#include "board/board.h"

// ==== Move lists, capture keys, captures, quiet moves, evasions ====

// ==== Checking moves, exchange test, validity test, list clean-up ====
