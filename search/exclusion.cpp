// Exclusion searches: whether every move but one stays below a bound. They
// serve the singular-extension tests and the driver's instant-move test, and
// run the all-node algorithm (null_window.cpp) with the one move left out.
#include "search/node_common.h"
#include "search/search.h"

using namespace search_detail;

// The position key with the own king lifted off the excluded move's
// from-square and an enemy king put on its to-square: no real position has
// that key, so exclusion results never mix with the position's own entries,
// and different excluded moves get different keys.
template <Colour Us> uint64_t exclusion_key(Worker &w, Move excluded) {
  return w.cur_ply->key ^ zobrist_piece[own<Us>(W_KING)][move_from(excluded)] ^
         zobrist_piece[own<opponent<Us>>(W_KING)][move_to(excluded)];
}

template <Colour Us> int exclusion_search(Worker &w, int bound, int depth, Move excluded) {
  excluded &= MOVE_BITS;
  return all_node<Us, true>(w, bound, depth, excluded, exclusion_key<Us>(w, excluded));
}

template <Colour Us> int exclusion_search_in_check(Worker &w, int bound, int depth, Move excluded) {
  excluded &= MOVE_BITS;
  return all_node_in_check<Us, true>(w, bound, depth, excluded, exclusion_key<Us>(w, excluded));
}

template uint64_t exclusion_key<WHITE>(Worker &w, Move);
template uint64_t exclusion_key<BLACK>(Worker &w, Move);
template int exclusion_search<WHITE>(Worker &w, int, int, Move);
template int exclusion_search<BLACK>(Worker &w, int, int, Move);
template int exclusion_search_in_check<WHITE>(Worker &w, int, int, Move);
template int exclusion_search_in_check<BLACK>(Worker &w, int, int, Move);
