// Endgame tablebases: the Syzygy win/draw/loss and distance-to-zeroing
// tables, probed through the Fathom library. This file loads them, turns a
// probe into a search score, and narrows the root moves to those that keep
// the best result. Built without the library, nothing is ever loaded and
// every probe answers "not in the tables".
#include "search/search.h"

#include "search/node_common.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#ifdef VESPIN_SYZYGY
#include <tbprobe.h>
#endif

int tb_search_men = 0;
int tb_search_depth = 2;
bool tb_path_set = false;
TbRootRanking tb_root;

namespace {

int largest_men = 0; // of the loaded tables; 0 = none
int probe_limit = 7;
bool rule50 = true;

void update_search_men() { tb_search_men = std::min(largest_men, probe_limit); }

#ifdef VESPIN_SYZYGY
// The library's own separator: Windows paths have a colon after the drive.
#ifdef _WIN32
constexpr char PATH_SEPARATOR = ';';
#else
constexpr char PATH_SEPARATOR = ':';
#endif

bool folder_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
#endif

} // namespace

std::string tb_load(const std::string &paths) {
  largest_men = 0;
  tb_path_set = false;
  update_search_men();
#ifdef VESPIN_SYZYGY
  if (paths.empty() || paths == "<empty>") {
    tb_free();
    return "Syzygy tables unloaded";
  }
  tb_path_set = true;
  std::string missing;
  for (size_t begin = 0; begin <= paths.size();) {
    size_t end = paths.find(PATH_SEPARATOR, begin);
    if (end == std::string::npos) end = paths.size();
    const std::string folder = paths.substr(begin, end - begin);
    if (!folder.empty() && !folder_exists(folder)) missing += (missing.empty() ? "" : ", ") + folder;
    begin = end + 1;
  }
  const std::string note = missing.empty() ? "" : " (no such folder: " + missing + ")";
  // The library reports files it cannot use itself, as info strings of its
  // own, and leaves them out: an incomplete one here, a damaged one on its
  // first probe.
  if (!tb_init(paths.c_str()) || TB_LARGEST == 0) {
    tb_free();
    return "no Syzygy tables found in " + paths + note + "; searching without tables";
  }
  largest_men = static_cast<int>(TB_LARGEST);
  update_search_men();
  return "Syzygy tables of up to " + std::to_string(largest_men) + " men found in " + paths + note;
#else
  (void)paths;
  return "built without Syzygy support";
#endif
}

void tb_configure(int probe_depth_plies, int men_limit, bool use_rule50) {
  tb_search_depth = 2 * probe_depth_plies;
  probe_limit = men_limit;
  rule50 = use_rule50;
  update_search_men();
}

#ifdef VESPIN_SYZYGY

namespace {

// A table's answer as a score for the side to move, a win `distance` plies
// away. A win or loss that the fifty-move rule turns into a draw scores just
// beside a draw, so that the search still prefers the side of it that a
// mistake could tip.
int wdl_score(unsigned wdl, int distance) {
  switch (wdl) {
  case TB_WIN: return TB_WIN_SCORE - distance;
  case TB_CURSED_WIN: return rule50 ? 1 : TB_WIN_SCORE - distance;
  case TB_DRAW: return 0;
  case TB_BLESSED_LOSS: return rule50 ? -1 : distance - TB_WIN_SCORE;
  default: return distance - TB_WIN_SCORE;
  }
}

// The result class behind a ranked move's score: the library scores wins
// and losses near its mate value, those the fifty-move rule spoils near 0.
unsigned wdl_of_ranked(int32_t score) {
  if (score > TB_VALUE_MATE / 2) return TB_WIN;
  if (score > 0) return TB_CURSED_WIN;
  if (score == 0) return TB_DRAW;
  return score >= -TB_VALUE_MATE / 2 ? TB_BLESSED_LOSS : TB_LOSS;
}

uint32_t promotion_kind(unsigned promotes) {
  switch (promotes) {
  case TB_PROMOTES_QUEEN: return MOVE_PROMOTE_QUEEN;
  case TB_PROMOTES_ROOK: return MOVE_PROMOTE_ROOK;
  case TB_PROMOTES_BISHOP: return MOVE_PROMOTE_BISHOP;
  case TB_PROMOTES_KNIGHT: return MOVE_PROMOTE_KNIGHT;
  default: return 0;
  }
}

// The win/draw/loss score of the current position (side to move's view,
// `ply` plies from the root), or TB_PROBE_FAILED. The library is safe to
// call from every thread at once here. The caller sees to the fifty-move
// counter being 0, no castling rights and few enough men.
template <Colour Us> int wdl_probe_score(Worker &w, int ply) {
  const TbPosition p = tb_position(w);
  const unsigned wdl = tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0,
                                    0, p.ep, Us == WHITE);
  // A damaged file can hand back anything; only the five results count.
  if (wdl > TB_WIN) return TB_PROBE_FAILED;
  ++w.tb_hits;
  return wdl_score(wdl, ply);
}

} // namespace

template <Colour Us> bool tb_node_decided(Worker &w, int depth, int alpha, int beta, int &result) {
  const int v = wdl_probe_score<Us>(w, search_detail::root_distance(w));
  if (v == TB_PROBE_FAILED) return false;
  const uint64_t key = w.cur_ply->key;
  const uint32_t key_low = static_cast<uint32_t>(key), key_high = static_cast<uint32_t>(key >> 32);
  const bool win = v > 1, loss = v < -1;
  if (win && v < beta) return false;
  if (loss && v > alpha) return false;
  if (!loss) tt_store_lower(key_low, key_high, 0, depth, table_value_in(w, v));
  if (!win) tt_store_upper(key_low, key_high, depth, table_value_in(w, v));
  result = v;
  return true;
}

void tb_rank_root(Worker &w) {
  tb_root.state = TbRoot::NOT_IN_TABLES;
  tb_root.count = 0;
  if (largest_men == 0 || w.cur_ply->castling != 0 || std::popcount(w.occupied) > largest_men) return;

  const TbPosition p = tb_position(w);
  const unsigned fifty = w.cur_ply->fifty_count;
  const bool white = w.side_to_move == WHITE;
  static TbRootMoves ranked; // large, and only ever used here
  // Winning moves are ranked by their distance to the zeroing move alone, as
  // the library does once a position has repeated, not all alike while the
  // fifty-move rule is far: each move then brings the zeroing move nearer,
  // so no position can come back, and the win does not hang on the
  // evaluation knowing the mating technique (it does not for bishop and
  // knight; the looser ranking let such a game repeat three times).
  int ok = tb_probe_root_dtz(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, fifty, 0,
                             p.ep, white, true, rule50, &ranked);
  // Without the distance tables the win/draw/loss ones still rank the moves
  // by result.
  if (!ok)
    ok = tb_probe_root_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, fifty, 0, p.ep,
                           white, rule50, &ranked);
  // A mated or stalemated root has nothing to rank; the search sees to it.
  if (ok && ranked.size == 0) return;
  if (!ok) {
    tb_root.state = TbRoot::PROBE_FAILED;
    std::printf("info string tablebase probe failed (missing or damaged table); searching without it\n");
    std::fflush(stdout);
    return;
  }

  const TbRootMove *best = &ranked.moves[0];
  for (unsigned i = 1; i < ranked.size; ++i)
    if (ranked.moves[i].tbRank > best->tbRank) best = &ranked.moves[i];
  for (unsigned i = 0; i < ranked.size; ++i) {
    const TbMove m = ranked.moves[i].move;
    if (ranked.moves[i].tbRank == best->tbRank)
      tb_root.moves[tb_root.count++] = make_move_word(static_cast<Square>(TB_MOVE_FROM(m)),
                                                      static_cast<Square>(TB_MOVE_TO(m)),
                                                      promotion_kind(TB_MOVE_PROMOTES(m)));
  }

  // The reported score: the result of the best moves, a win the higher the
  // nearer the root's zeroing move (unknown without the distance tables).
  const unsigned root = tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns,
                                      fifty, 0, p.ep, white, nullptr);
  const int distance = root == TB_RESULT_FAILED ? 0 : std::min(static_cast<int>(TB_GET_DTZ(root)), TB_MAX_DISTANCE);
  tb_root.score = wdl_score(wdl_of_ranked(best->tbScore), distance);
  tb_root.state = TbRoot::RANKED;
  ++w.tb_hits;
}

#else

template <Colour Us> bool tb_node_decided(Worker &, int, int, int, int &) { return false; }
void tb_rank_root(Worker &) {}

#endif

TbPosition tb_position(const Position &pos) {
  auto both = [&](PieceCode white_code) { return pos.piece_bb[white_code] | pos.piece_bb[white_code + 8]; };
  return {pos.piece_bb[WHITE_PIECES],
          pos.piece_bb[BLACK_PIECES],
          both(W_KING),
          both(W_QUEEN),
          both(W_ROOK),
          both(W_LIGHT_BISHOP) | both(W_DARK_BISHOP),
          both(W_KNIGHT),
          both(W_PAWN),
          pos.cur_ply->ep_square};
}

int tb_narrow_root_moves(uint32_t *moves) {
  // The library writes a promotion's kind, the generators also mark en
  // passant and castling in theirs: compare squares and promotion only.
  auto key = [](Move m) { return (m & 0xfff) | (is_promotion(m) ? m & 0x7000 : 0); };
  auto kept = [&](uint32_t word) {
    for (int i = 0; i < tb_root.count; ++i)
      if (key(word & 0x7fff) == key(tb_root.moves[i])) return true;
    return false;
  };
  int n = 0, total = 0;
  for (uint32_t *m = moves; *m != 0; ++m, ++total) n += kept(*m);
  // A ranking that matches none of the moves is no ranking of this root.
  if (n == 0) return total;
  uint32_t *out = moves;
  for (uint32_t *m = moves; *m != 0; ++m)
    if (kept(*m)) *out++ = *m;
  *out = 0;
  return n;
}

template bool tb_node_decided<WHITE>(Worker &, int, int, int, int &);
template bool tb_node_decided<BLACK>(Worker &, int, int, int, int &);

