// The gain table of quiet moves: what each tends to gain positionally,
// learnt by the evaluation and read by the shallow move orders.
#include "eval/eval.h"

void gain_table_clear(GenTables &t) {
  for (int16_t &e : t.gain_table) e = 0;
}

void update_gain(EvalContext &w, Move move) {
  const PlyState *ps = w.cur_ply;
  if (ps->captured != EMPTY) return;
  int16_t &entry = gain_entry(w, w.board[move & 63], move);
  // The change of the positional score as seen by the side that moved.
  const int gained = w.side_to_move == BLACK ? ps->positional_eval - ps[-1].positional_eval
                                             : ps[-1].positional_eval - ps->positional_eval;
  if (entry < gained) entry = static_cast<int16_t>(gained);
  else if (entry > gained) --entry;
}
