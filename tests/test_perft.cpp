// Perft: the generators, make/unmake and the legality rule against the
// published counts, colour-mirrored twins, and a full check of the
// incremental state at every node of a shallow tree.
#include "tests/movegen_helpers.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

class Perft : public ::testing::Test {
protected:
  static void SetUpTestSuite() { init_engine_tables(); }
};

// The deepest published depth whose count stays small enough for the
// default (and the sanitizer) suite.
int fast_depth(const PerftCase &c) {
  int d = 1;
  while (d < static_cast<int>(c.counts.size()) && c.counts[d] <= 700000) ++d;
  return d;
}

// Every depth of each case up to its fast depth (and `max_depth`).
void expect_counts(const std::vector<PerftCase> &cases, int max_depth = 99) {
  for (const auto &c : cases) {
    set_fen(c.fen);
    for (int d = 1; d <= std::min(fast_depth(c), max_depth); ++d)
      EXPECT_EQ(perft(w, d), c.counts[d - 1]) << c.fen << " depth " << d;
  }
}

// A white and a black routine that drifted apart show up as different
// counts for a position and its colour-flipped twin.
void expect_mirrored_counts(const std::vector<PerftCase> &cases) {
  for (const auto &c : cases) {
    const std::string twin = mirror_fen(c.fen);
    set_fen(twin);
    const int d = std::min(fast_depth(c), 4);
    EXPECT_EQ(perft(w, d), c.counts[d - 1]) << twin;
  }
}

TEST_F(Perft, PublishedCountsAtFastDepths) {
  const auto cases = load_perft_cases();
  ASSERT_EQ(cases.size(), 6u);
  expect_counts(cases);
}

TEST_F(Perft, MirroredPositionsGiveTheSameCounts) { expect_mirrored_counts(load_perft_cases()); }

TEST_F(Perft, UnusablePositionCountsNothing) {
  set_fen("8/8/8/8/8/8/8/4K3 w - - 0 1"); // no black king
  EXPECT_EQ(perft(w, 3), 0u);
}

// Full depths: seconds in a Release build, far longer under the
// sanitizers, so only the optimised build compiles them in.
#ifdef VESPIN_FULL_PERFT
constexpr bool FULL_PERFT = true;
#else
constexpr bool FULL_PERFT = false;
#endif

void expect_full_depths(const std::string &file) {
  for (const auto &c : load_perft_cases(file)) {
    set_fen(c.fen);
    EXPECT_EQ(perft(w, static_cast<int>(c.counts.size())), c.counts.back()) << c.fen;
  }
}

TEST(PerftSlow, FullDepths) {
  if (!FULL_PERFT) GTEST_SKIP() << "full depths run in the Release build";
  init_engine_tables();
  expect_full_depths("perft.txt");
}

// ---- Every node of a shallow tree, walked with the engine's own rule ----

// The rights' part of the key, from each right's rook file.
uint64_t castle_key_by_files() {
  uint64_t key = 0;
  for (int i = 0; i < 4; ++i)
    if (w.cur_ply->castling & (1 << i)) key ^= zobrist_castle_file[i][file_of(w.castling.rook_from[i])];
  return key;
}

uint64_t scratch_key() {
  uint64_t key = 0;
  for (Square s = 0; s < 64; ++s)
    if (w.board[s]) key ^= zobrist_piece[w.board[s]][s];
  key ^= castle_key_by_files();
  if (w.cur_ply->ep_square) key ^= zobrist_ep[w.cur_ply->ep_square & 7];
  if (w.side_to_move == WHITE) key ^= zobrist_side;
  return key;
}

uint64_t scratch_pawn_key() {
  uint64_t key = PAWN_KEY_OFFSET ^ castle_key_by_files();
  for (Square s = 0; s < 64; ++s)
    if (w.board[s] == W_PAWN || w.board[s] == B_PAWN || w.board[s] == W_KING || w.board[s] == B_KING)
      key ^= zobrist_piece[w.board[s]][s];
  return key;
}

// Attacks of the piece on s, walked square by square on the board array.
Bitboard walked_attacks(Square s) {
  static const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  static const int king[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  const PieceCode p = w.board[s];
  const int kind = p & 7;
  Bitboard a = 0;
  auto add = [&](int f, int r) {
    if (f < 0 || f > 7 || r < 0 || r > 7) return false;
    a |= Bitboard{1} << make_square(f, r);
    return w.board[make_square(f, r)] == EMPTY;
  };
  const int f = file_of(s), r = rank_of(s);
  if (kind == W_PAWN) {
    const int up = p < 8 ? 1 : -1;
    add(f - 1, r + up);
    add(f + 1, r + up);
  } else if (kind == W_KNIGHT || kind == W_KING) {
    for (const auto &st : kind == W_KNIGHT ? knight : king) add(f + st[0], r + st[1]);
  } else {
    for (int i = 0; i < 8; ++i) {
      const bool diagonal = king[i][0] != 0 && king[i][1] != 0;
      if (kind == W_ROOK && diagonal) continue;
      if ((kind == W_LIGHT_BISHOP || kind == W_DARK_BISHOP) && !diagonal) continue;
      for (int n = 1; add(f + n * king[i][0], r + n * king[i][1]); ++n) {
      }
    }
  }
  return a;
}

struct Snapshot {
  PieceCode board_copy[64];
  Bitboard pieces[16], occ[4];
  uint8_t kings[2], side;
  PlyState *ply;
  int32_t reps;
  static Snapshot take() {
    Snapshot s;
    std::memcpy(s.board_copy, w.board, sizeof w.board);
    std::memcpy(s.pieces, w.piece_bb, sizeof w.piece_bb);
    s.occ[0] = w.occupied, s.occ[1] = w.occupied_rot90, s.occ[2] = w.occupied_rot45, s.occ[3] = w.occupied_rot315;
    s.kings[0] = w.white_king_square, s.kings[1] = w.black_king_square, s.side = w.side_to_move;
    s.ply = w.cur_ply, s.reps = w.rep_count;
    return s;
  }
  bool operator==(const Snapshot &o) const {
    return std::memcmp(board_copy, o.board_copy, sizeof board_copy) == 0 &&
           std::memcmp(pieces, o.pieces, sizeof pieces) == 0 && std::memcmp(occ, o.occ, sizeof occ) == 0 &&
           kings[0] == o.kings[0] && kings[1] == o.kings[1] && side == o.side && ply == o.ply && reps == o.reps;
  }
};

// Every fact the generators and the evaluation rely on, against values
// computed from the board alone. Returns false (after reporting) on the
// first mismatch, so a broken tree does not flood the log.
bool node_is_consistent(const std::string &path) {
  uint32_t material = 0;
  PackedScore pst = 0;
  Bitboard attacks[2] = {0, 0}, checkers_of[2] = {0, 0};
  for (Square s = 0; s < 64; ++s) {
    const PieceCode p = w.board[s];
    if (!p) continue;
    material += material_delta[p];
    pst += pst_table[p][s];
    const int colour = p < 8 ? WHITE : BLACK;
    const Bitboard a = walked_attacks(s);
    attacks[colour] |= a;
    const Square enemy_king = colour == WHITE ? w.black_king_square : w.white_king_square;
    if (a & square_bit[enemy_king]) checkers_of[colour] |= square_bit[s];
  }
  const PlyState &ps = *w.cur_ply;
  bool ok = true;
  auto check = [&](bool good, const char *what) {
    if (!good) {
      ADD_FAILURE() << what << " differs after " << path;
      ok = false;
    }
  };
  check(ps.key == scratch_key(), "key");
  check(ps.pawn_key == scratch_pawn_key(), "pawn_key");
  check((ps.material & ~MATERIAL_OUT_OF_TABLE) == material, "material");
  check(ps.pst == pst, "pst");
  check(ps.white_attacks == attacks[WHITE], "white_attacks");
  check(ps.black_attacks == attacks[BLACK], "black_attacks");
  check(ps.black_king_checkers == checkers_of[WHITE], "black_king_checkers");
  check(ps.white_king_checkers == checkers_of[BLACK], "white_king_checkers");
  return ok;
}

template <Colour Us> uint64_t checked_walk(int depth, std::string &path, bool &ok) {
  MoveList list;
  const uint32_t *end = king_attacked<Us>(w)
                            ? gen_evasions<Us>(w, list, ~Bitboard{0})
                            : gen_quiet<Us>(w, gen_captures<Us>(w, list, w.piece_bb[side_set<opponent<Us>>]));
  uint64_t n = 0;
  for (const uint32_t *word = list; word < end && ok; ++word) {
    const Move m = *word & MOVE_BITS;
    const Snapshot before = Snapshot::take();
    const size_t path_length = path.size();
    path += std::string(" ") + move_text(m);
    make_move<Us>(w, m);
    attack_pass(w);
    if (!king_attacked<Us>(w)) {
      ok = node_is_consistent(path) && ok;
      n += depth == 1 ? 1 : checked_walk<opponent<Us>>(depth - 1, path, ok);
    }
    unmake_move<Us>(w, m);
    if (!(Snapshot::take() == before)) {
      ADD_FAILURE() << "unmake did not restore the position after" << path;
      ok = false;
    }
    path.resize(path_length);
  }
  return n;
}

void expect_consistent_walk(const PerftCase &c) {
  set_fen(c.fen);
  std::string path = c.fen + " moves";
  bool ok = node_is_consistent(path);
  const uint64_t n = with_side_to_move(w, [&]<Colour Us> { return checked_walk<Us>(3, path, ok); });
  EXPECT_TRUE(ok);
  // The walk makes every move and applies the legality rule as the search
  // does; perft decides the last ply by its shortcut. Both must agree.
  EXPECT_EQ(n, c.counts[2]) << c.fen;
}

TEST_F(Perft, IncrementalStateMatchesScratchAtEveryNode) {
  for (const auto &c : load_perft_cases()) expect_consistent_walk(c);
}

// Positions with en passant (also pinned along a rank or diagonal),
// promotions, castling through attacked squares, double checks and pins;
// counts from Debian's stockfish.
TEST_F(Perft, TrickyPositionsAgreeWithReferenceCounts) {
  const struct {
    const char *fen;
    int depth;
    uint64_t count;
  } cases[] = {
      {"8/8/8/2k5/2pP4/8/B7/4K3 b - d3 0 1", 4, 5380},
      {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 4, 13931},
      {"3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", 4, 10138},
      {"8/5bk1/8/2Pp4/8/1K6/8/8 w - d6 0 1", 4, 9287},
      {"4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 1", 4, 10826},
      {"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", 4, 20471},
      {"r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", 4, 1720476},
      {"r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", 4, 1274206},
      {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", 4, 142850},
      {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 4, 182838},
      {"2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", 4, 19174},
      {"r6k/1P6/8/8/8/8/8/4K3 w - - 0 1", 4, 15828},
      {"4k3/8/8/8/8/5n2/8/4K2r w - - 0 1", 4, 5769},
      {"8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1", 4, 23527},
      {"rnbqkb1r/ppppp1pp/7n/4Pp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 4, 351806},
  };
  for (const auto &c : cases) {
    set_fen(c.fen);
    EXPECT_EQ(perft(w, c.depth), c.count) << c.fen;
    set_fen(mirror_fen(c.fen));
    EXPECT_EQ(perft(w, c.depth), c.count) << mirror_fen(c.fen);
  }
}

// ---- Chess960 ----

class Chess960Perft : public Perft {
protected:
  void SetUp() override { chess960 = true; }
  void TearDown() override { chess960 = false; }
};

TEST_F(Chess960Perft, OracleCountsAtFastDepths) {
  const auto cases = load_perft_cases("perft960.txt");
  ASSERT_GE(cases.size(), 30u);
  expect_counts(cases);
}

TEST_F(Chess960Perft, MirroredPositionsGiveTheSameCounts) { expect_mirrored_counts(load_perft_cases("perft960.txt")); }

// KQkq read as X-FEN names the corner rooks: the same game as without the
// option, move for move.
TEST_F(Chess960Perft, StandardPositionsCountAsWithTheOptionOff) {
  expect_counts(load_perft_cases(), 4);
}

// Keys follow the rook files, and make/unmake keep every incremental value
// through castlings of every geometry.
TEST_F(Chess960Perft, IncrementalStateMatchesScratchAtEveryNode) {
  for (const auto &c : load_perft_cases("perft960.txt"))
    if (c.counts[2] <= 60000) expect_consistent_walk(c);
}

TEST_F(Chess960Perft, FullDepths) {
  if (!FULL_PERFT) GTEST_SKIP() << "full depths run in the Release build";
  expect_full_depths("perft960.txt");
}

} // namespace
