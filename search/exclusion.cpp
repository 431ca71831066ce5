// Exclusion searches: whether every move but one stays below a bound. They
// serve the singular-extension tests and the driver's instant-move test, and
// run the all-node algorithm (null_window.cpp) with the one move left out.
#include "search/node_common.h"

using namespace search_detail;

// The position key with the own king lifted off the excluded move's
// from-square and an enemy king put on its to-square: no real position has
// that key, so exclusion results never mix with the position's own entries,
// and different excluded moves get different keys.
template <Colour Us> uint64_t exclusion_key(Move excluded) {
  return cur_ply->key ^ zobrist_piece[own<Us>(W_KING)][move_from(excluded)] ^
         zobrist_piece[own<opponent<Us>>(W_KING)][move_to(excluded)];
}

template <Colour Us> int exclusion_search(int bound, int depth, Move excluded) {
  excluded &= MOVE_BITS;
  return all_node<Us, true>(bound, depth, excluded, exclusion_key<Us>(excluded));
}

template <Colour Us> int exclusion_search_in_check(int bound, int depth, Move excluded) {
  excluded &= MOVE_BITS;
  return all_node_in_check<Us, true>(bound, depth, excluded, exclusion_key<Us>(excluded));
}

template uint64_t exclusion_key<WHITE>(Move);
template uint64_t exclusion_key<BLACK>(Move);
template int exclusion_search<WHITE>(int, int, Move);
template int exclusion_search<BLACK>(int, int, Move);
template int exclusion_search_in_check<WHITE>(int, int, Move);
template int exclusion_search_in_check<BLACK>(int, int, Move);
