// The basic types live on the ground floor with the bitboards.
#pragma once

#include "bitboard/types.h"
