// Static evaluation: material table, piece-square tables, pawn structure
// and pawn hash, piece and king-safety terms, passed pawns, pawn endings,
// the attack pass and the gain table.
#pragma once

#include "board/board.h"

// ==== Piece-square tables ====

// ==== Attack pass and gain table ====

// ==== Material table, pawn structure and pawn hash, pawn endings ====

// ==== Evaluation frame, piece terms, passed pawns ====
