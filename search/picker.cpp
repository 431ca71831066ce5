// The staged move picker: hands out a node's moves one at a time and
// generates each kind only when the earlier ones did not cut the node off.
// Also the quiet-move history the searches update.
#include "movegen/colour_view.h"
#include "movegen/movegen.h"
#include "search/search.h"

#include <algorithm>

static_assert(PICKER_LIST_SIZE >= MOVE_LIST_CAPACITY, "the picker's list must hold any generated list");


void history_clear(Worker &w) { std::fill(&w.history_table[0][0], &w.history_table[0][0] + 16 * 64, HISTORY_START); }

namespace {

// Takes the word at the read position after swapping every larger later
// word into it, so the largest remaining word comes out; 0 at the list end
// (the read position then stays on the terminator).
inline uint32_t select_next(MovePicker &p) {
  uint32_t *list = p.moves;
  const int i = p.index;
  uint32_t w = list[i];
  if (w == 0) return 0;
  for (int j = i + 1; list[j] != 0; ++j)
    if (list[j] > w) std::swap(list[j], w);
  list[i] = w;
  p.index = i + 1;
  return w;
}

// The word at the read position, advancing past it; 0 at the end.
inline uint32_t take_next(MovePicker &p) {
  const uint32_t w = p.moves[p.index];
  if (w != 0) ++p.index;
  return w;
}

// Captures whose key says they cannot lose by piece values.
constexpr uint32_t EVEN_OR_BETTER = (1u << 20) | (1u << 21);

inline bool is_hash_move(const MovePicker &p, uint32_t word) { return (word & 0x7fff) == p.hash_move; }

// A killer is tried only while it is still a quiet move of this position
// and was not already tried as the hash move (or as the other killer).
template <Colour Us> inline bool killer_playable(Worker &w, const MovePicker &p, uint16_t killer, uint16_t tried) {
  return killer != 0 && killer != p.hash_move && killer != tried &&
         (w.board[move_to(killer)] == EMPTY || move_kind(killer) == MOVE_CASTLE) && move_valid<Us>(w, killer);
}

} // namespace

template <Colour Us> uint32_t next_move(Worker &w, MovePicker &p) {
  using E = ColourView<opponent<Us>>;
  uint32_t word;
  switch (p.stage) {
  // ---- Full order: hash move, good captures, killers, quiet moves, losing captures.
  case 0:
    p.stage = 1;
    if (p.hash_move != 0 && move_valid<Us>(w, p.hash_move)) return p.hash_move;
    [[fallthrough]];
  case 1:
    p.stage = 2;
    p.index = 0;
    gen_captures<Us>(w, p.moves, E::pieces(w));
    [[fallthrough]];
  case 2:
    while ((word = select_next(p)) != 0) {
      if (is_hash_move(p, word)) continue;
      if ((word & EVEN_OR_BETTER) || exchange_safe<Us>(w, word)) return word;
      p.deferred[p.deferred_count++] = word;
    }
    p.stage = 3;
    if (killer_playable<Us>(w, p, w.cur_ply->killer1, 0)) return w.cur_ply->killer1;
    [[fallthrough]];
  case 3:
    p.stage = 4;
    if (killer_playable<Us>(w, p, w.cur_ply->killer2, w.cur_ply->killer1)) return w.cur_ply->killer2;
    [[fallthrough]];
  case 4: {
    p.stage = 5;
    p.index = 0;
    uint32_t *end = gen_quiet<Us>(w, p.moves);
    sort_and_drop(end, p.moves, p.hash_move, w.cur_ply->killer1, w.cur_ply->killer2);
  }
    [[fallthrough]];
  case 5:
    if ((word = take_next(p)) != 0) return word;
    p.stage = 6;
    p.deferred[p.deferred_count] = 0;
    p.index = 0;
    [[fallthrough]];
  case 6:
    word = p.deferred[p.index];
    if (word != 0) ++p.index;
    return word;

  // ---- Reduced order: hash move, captures of target_mask, quiet checks.
  case 7:
    p.stage = 8;
    if (p.hash_move != 0 && move_valid<Us>(w, p.hash_move)) return p.hash_move;
    [[fallthrough]];
  case 8:
    p.stage = 9;
    p.index = 0;
    gen_captures<Us>(w, p.moves, p.target_mask);
    [[fallthrough]];
  case 9:
    while ((word = select_next(p)) != 0)
      if (!is_hash_move(p, word)) return word;
    p.stage = 10;
    p.index = 0;
    gen_checks<Us>(w, p.moves, p.target_mask);
    [[fallthrough]];
  case 10:
  case 11: // a list the caller generated and sorted
    return take_next(p);

  // ---- Shallow order: hash move, all captures, quiet checks, high-gain quiet moves.
  case 12:
    p.stage = 13;
    if (p.hash_move != 0 && move_valid<Us>(w, p.hash_move)) return p.hash_move;
    [[fallthrough]];
  case 13:
    p.stage = 14;
    p.index = 0;
    gen_captures<Us>(w, p.moves, E::pieces(w));
    [[fallthrough]];
  case 14:
    while ((word = select_next(p)) != 0)
      if (!is_hash_move(p, word)) return word;
    p.stage = 15;
    p.index = 0;
    gen_checks<Us>(w, p.moves, E::pieces(w));
    [[fallthrough]];
  case 15:
    if ((word = take_next(p)) != 0) return word;
    p.stage = 16;
    p.index = 0;
    gen_quiet_gain<Us>(w, p.moves, p.margin);
    [[fallthrough]];
  case 16:
    return take_next(p);

  default:
    return 0;
  }
}

template uint32_t next_move<WHITE>(Worker &w, MovePicker &);
template uint32_t next_move<BLACK>(Worker &w, MovePicker &);
