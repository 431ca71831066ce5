// Reading the principal variation back for the reports: the line from a
// root move through the PV table, and the reply to ponder on.
#include "search/search.h"

#include "movegen/movegen.h"

namespace {

bool valid_for_side_to_move(Worker &w, Move m) {
  return with_side_to_move(w, [&]<Colour Us> { return move_valid<Us>(w, m); });
}

// The stored best move of the current position, 0 if none.
Move pv_hash_move(Worker &w) {
  uint64_t key = w.cur_ply->key;
  const PVSlot *bucket = pv_bucket(key);
  for (int i = 0; i < 4; ++i) {
    const PVEntry e = bucket[i].load();
    if (e.key_low == static_cast<uint32_t>(key) && e.key_high == static_cast<uint32_t>(key >> 32)) return e.move;
  }
  return 0;
}

// After a move is made and evaluated: whether it left the mover's own king
// attacked (the validity test admits pseudo-legal moves only).
bool mover_in_check(const Worker &w) {
  return (w.side_to_move == WHITE ? w.cur_ply->black_king_checkers : w.cur_ply->white_king_checkers) != 0;
}

// A stored move of the current position (evaluated) that is legal here:
// pseudo-legal by the validity test, and not leaving the own king attacked.
bool playable(Worker &w, Move m) {
  if (m == 0 || !valid_for_side_to_move(w, m)) return false;
  make_move_uncounted(w, m);
  evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, 0);
  const bool illegal = mover_in_check(w);
  unmake_last(w, m);
  return !illegal;
}

// The opponent's reply to expect after the best move (made and evaluated):
// the variation's next move, or else the transposition table's move.
Move expected_reply(Worker &w) {
  if (Move m = pv_hash_move(w); playable(w, m)) return m;
  uint64_t key = w.cur_ply->key;
  const TTSlot *bucket = tt_bucket(key);
  for (int i = 0; i < 4; ++i) {
    const TTEntry e = bucket[i].load();
    if (e.key_high == static_cast<uint32_t>(key >> 32) && playable(w, e.move)) return e.move;
  }
  return 0;
}

} // namespace

int rebuild_pv(Worker &w, Move first, Move (&line)[PV_LINE_SIZE]) {
  int n = 0;
  line[n++] = first;
  if (first == 0) return n;
  Move played[PV_LINE_SIZE];
  int n_played = 0;
  uint64_t seen[PV_LINE_SIZE];
  int n_seen = 0;
  seen[n_seen++] = w.cur_ply->key;
  Move m = first;
  for (;;) {
    make_move_uncounted(w, m);
    played[n_played++] = m;
    evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, 0);
    // The validity test admits pseudo-legal moves only; a stored move that
    // leaves its own king attacked (a key collision) ends the line here.
    if (mover_in_check(w) && n_played > 1) {
      unmake_last(w, played[--n_played]);
      --n;
      break;
    }
    uint64_t key = w.cur_ply->key;
    bool repeated = false;
    for (int i = 0; i < n_seen; ++i) repeated |= seen[i] == key;
    if (repeated) break;
    seen[n_seen++] = key;
    m = pv_hash_move(w);
    if (m == 0 || !valid_for_side_to_move(w, m)) break;
    if (n_seen > MAX_PV_KEYS) break;
    line[n++] = m;
  }
  while (n_played > 0) unmake_last(w, played[--n_played]);
  return n;
}

Move ponder_reply(Worker &w, bool wanted) {
  if (w.best_move == 0) return 0;
  // Leaves the evaluation cache and pawn hash warm for the reply.
  make_move_uncounted(w, w.best_move);
  evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, 0);
  const Move reply = wanted ? expected_reply(w) : 0;
  unmake_last(w, w.best_move);
  return reply;
}
