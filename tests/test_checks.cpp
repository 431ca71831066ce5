// The checking-move generator: the documented examples (white and
// colour-flipped), and a brute-force cross-check on varied positions. The
// brute force plays every legal move, sees which ones check and how, and
// derives from the generator's rules which of them must be listed; every
// listed move must be pseudo-legal and either such a check or a lone
// blocker's move that the rules allow to miss the check.
#include "tests/position_fixture.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using fixture::mirror_fen;
using fixture::mirror_move;
using fixture::parse;
using fixture::set_fen;

template <Colour Us> std::set<Move> generated(Bitboard exclude) {
  uint32_t list[MOVE_LIST_CAPACITY];
  uint32_t *end = gen_checks<Us>(w, list, exclude);
  std::set<Move> out;
  for (uint32_t *p = list; p != end; ++p) {
    EXPECT_EQ(*p & ~MOVE_BITS, 0u) << "checking moves carry no key";
    out.insert(*p);
  }
  EXPECT_EQ(*end, 0u);
  return out;
}

// ---- Documented examples ----------------------------------------------------

struct ChecksCase {
  const char *name;
  const char *fen; // white to move
  bool quiet_only; // exclude every enemy piece, as the picker's shallow order does
  std::vector<const char *> listed;
  std::vector<const char *> absent;
};

const ChecksCase EXAMPLES[] = {
    {"knight uncovers the long diagonal: every move, no exchange test",
     "7k/3p4/8/8/3N4/8/1B6/4K3 w - - 0 1", false,
     {"d4b3", "d4b5", "d4c2", "d4c6", "d4e2", "d4e6", "d4f3", "d4f5"}, {}},
    {"pawn on the king's file: captures only", "4k3/8/8/3n1p2/4P3/8/8/4R1K1 w - - 0 1", false,
     {"e4d5", "e4f5"}, {"e4e5"}},
    {"pawn on the king's file, captures excluded", "4k3/8/8/3n1p2/4P3/8/8/4R1K1 w - - 0 1", true, {},
     {"e4d5", "e4f5", "e4e5"}},
    {"a blocker on the 7th rank never promotes here", "5n1r/R5Pk/8/8/8/8/8/6K1 w - - 0 1", false, {},
     {"g7f8q", "g7h8q", "g7g8q", "g7f8", "g7h8", "g7g8"}},
    {"knight checks onto pawn-guarded squares are dropped", "4k3/4p3/8/8/4N3/8/8/4K3 w - - 0 1", false, {},
     {"e4d6", "e4f6"}},
    {"a pinned knight does not stop a rook check", "4k3/5n2/6B1/8/8/8/8/4K2R w - - 0 1", false, {"h1h8"}, {}},
    {"a free knight does", "4k3/5n2/8/8/8/8/8/4K2R w - - 0 1", false, {}, {"h1h8"}},
    {"checking push backed by a rook below", "8/8/4k3/8/3P4/8/8/3RK3 w - - 0 1", true, {"d4d5"}, {}},
    {"checking push backed by a pawn", "8/8/4k3/8/2PP4/8/8/4K3 w - - 0 1", true, {"d4d5"}, {}},
    {"unbacked checking push is dropped", "8/8/4k3/8/3P4/8/8/4K3 w - - 0 1", true, {}, {"d4d5"}},
    {"checking double push", "8/8/8/4k3/8/8/3P4/3RK3 w - - 0 1", true, {"d2d4"}, {}},
    {"checking push against a king on the 4th rank", "8/8/8/8/4k3/8/3P4/3RK3 w - - 0 1", true, {"d2d3"}, {}},
};

class ChecksExample : public ::testing::TestWithParam<ChecksCase> {};

template <Colour Us> void check_example(const ChecksCase &c, bool mirrored) {
  const Bitboard exclude = c.quiet_only ? w.piece_bb[side_set<opponent<Us>>] : 0;
  const std::set<Move> got = generated<Us>(exclude);
  for (const char *text : c.listed) {
    Move m = parse(text);
    if (mirrored) m = mirror_move(m);
    EXPECT_TRUE(got.count(m)) << c.name << ": " << text << (mirrored ? " (mirrored)" : "") << " missing";
  }
  for (const char *text : c.absent) {
    Move m = parse(text);
    if (mirrored) m = mirror_move(m);
    EXPECT_FALSE(got.count(m)) << c.name << ": " << text << (mirrored ? " (mirrored)" : "") << " listed";
  }
}

TEST_P(ChecksExample, WhiteAndMirroredBlack) {
  const ChecksCase &c = GetParam();
  set_fen(c.fen);
  check_example<WHITE>(c, false);
  set_fen(mirror_fen(c.fen));
  check_example<BLACK>(c, true);
}

INSTANTIATE_TEST_SUITE_P(Examples, ChecksExample, ::testing::ValuesIn(EXAMPLES));

// ---- Brute force ------------------------------------------------------------

// Which of Us's legal moves the rules require in the list, and which listed
// moves are tolerated although they do not check.
template <Colour Us> void cross_check(Bitboard exclude, const std::string &where) {
  using V = ColourView<Us>;
  using E = ColourView<opponent<Us>>;
  const Square k = king_square<opponent<Us>>(w);
  const Bitboard allowed = ~V::pieces(w) & ~exclude;
  const Bitboard blockers = V::xray_enemy_king(w) & V::pieces(w);
  const Bitboard free_pawns = E::pawns(w) & ~V::xray_enemy_king(w);
  const Bitboard free_knights = E::knights(w) & ~V::xray_enemy_king(w);
  const Bitboard our_attacks = V::attacks(w);
  const Bitboard enemy_attacks = E::attacks(w);
  const Bitboard from_k[8] = {
      0, 0, knight_attacks[k], 0, bishop_attacks(w, k), bishop_attacks(w, k), rook_attacks(w, k), queen_attacks(w, k)};

  // Playing moves overwrites the pinner arrays the exchange test reads, so
  // the position is evaluated again after each trial.
  const std::vector<Move> moves = fixture::legal<Us>();
  fixture::refresh();
  std::set<Move> expected, tolerated;
  for (Move m : moves) {
    const Square from = move_from(m), to = move_to(m);
    const PieceCode kind = w.board[from] & 7;
    // The generator makes no promotions, castling or en-passant captures.
    if (is_promotion(m) || move_kind(m) == MOVE_CASTLE || move_kind(m) == MOVE_EN_PASSANT) continue;
    const bool push = kind == W_PAWN && file_of(from) == file_of(to);
    const bool pawn_guarded = (V::pawn_attacks[to] & free_pawns) != 0;
    const bool knight_guarded = (knight_attacks[to] & free_knights) != 0;
    const bool safe = exchange_safe<Us>(w, m);
    const bool defended_push =
        (our_attacks & square_bit[to]) || (line_attacks_from(w, LINE_FILE, from) & (V::rooks(w) | V::queens(w)));

    fixture::play<Us>(m);
    const Bitboard checkers = V::enemy_king_checkers(w);
    unmake_move<Us>(w, m);
    fixture::refresh();
    const bool direct = (checkers & square_bit[to]) != 0;
    const bool discovered = (checkers & ~square_bit[to]) != 0;

    if (!push && !(allowed & square_bit[to])) continue;
    if (blockers & square_bit[from]) {
      // A lone blocker: listed by its kind's rule whether or not it checks.
      bool listed = kind != W_QUEEN;
      if (kind == W_KING) {
        const bool straight = file_of(from) == file_of(k) || rank_of(from) == rank_of(k);
        listed = (~enemy_attacks & (straight ? off_rook_lines[k] : off_bishop_lines[k]) & square_bit[to]) != 0;
      }
      if (kind == W_PAWN && push) listed = file_of(from) != file_of(k);
      if (listed && discovered) expected.insert(m);
      else if (listed) tolerated.insert(m);
    }
    if (!direct) continue;
    switch (kind) {
    case W_PAWN:
      if (!push || (defended_push && safe)) expected.insert(m);
      break;
    case W_KNIGHT:
    case W_LIGHT_BISHOP:
    case W_DARK_BISHOP:
    case W_ROOK:
    case W_QUEEN: {
      // Seen from the king through the current occupancy; a check that
      // only opens once the mover has left is one the rules miss.
      const bool visible = (from_k[kind] & square_bit[to]) != 0;
      const bool knight_test = kind == W_ROOK || kind == W_QUEEN;
      if (visible && !pawn_guarded && !(knight_test && knight_guarded) && safe) expected.insert(m);
      break;
    }
    default:
      break;
    }
  }

  const std::set<Move> got = generated<Us>(exclude);
  for (Move m : expected)
    EXPECT_TRUE(got.count(m)) << where << ": missing " << move_text(m);
  for (Move m : got) {
    if (expected.count(m) || tolerated.count(m)) continue;
    EXPECT_TRUE(move_valid<Us>(w, m)) << where << ": listed " << move_text(m) << " is not pseudo-legal";
    EXPECT_FALSE(is_promotion(m)) << where;
    // Whatever else is listed must be a move the pinning rules reject.
    const bool legal = fixture::play<Us>(m);
    unmake_move<Us>(w, m);
    fixture::refresh();
    EXPECT_FALSE(legal) << where << ": listed " << move_text(m) << " is neither a check by the rules nor illegal";
  }
}

const char *const SEEDS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    // Lone blockers of every kind in front of sliders aimed at the king.
    "3k4/2N5/1B6/2n1b3/3P4/8/3R4/3RK3 w - - 0 1",
    "4k3/8/4P3/8/1q2N2B/8/4R3/R3K3 w - - 0 1",
    "7k/6p1/8/4B3/8/2Q3N1/1K6/8 w - - 0 1",
    "k7/8/2K5/8/8/8/8/7B w - - 0 1",
    "r1bk3r/ppp2ppp/2n5/3Np3/2B1P1n1/5N2/PPP2PPP/R3K2R w KQ - 0 1",
};

TEST(ChecksBruteForce, VariedPositionsBothColours) {
  std::mt19937 rng(20240611);
  int positions = 0;
  for (const char *seed : SEEDS) {
    for (const std::string &fen : {std::string(seed), mirror_fen(seed)}) {
      for (int walk = 0; walk < 12; ++walk) {
        set_fen(fen);
        fixture::random_walk(rng, walk == 0 ? 0 : static_cast<int>(rng() % 24));
        const bool white = w.side_to_move == WHITE;
        if (white ? fixture::in_check<WHITE>() : fixture::in_check<BLACK>()) continue;
        const std::string where = std::string(seed) + " walk " + std::to_string(walk);
        const Bitboard enemies = w.piece_bb[white ? PieceCode{BLACK_PIECES} : WHITE_PIECES];
        const Bitboard some = enemies & static_cast<Bitboard>(rng() | (uint64_t{rng()} << 32));
        for (Bitboard exclude : {Bitboard(0), enemies, some}) {
          if (white) cross_check<WHITE>(exclude, where);
          else cross_check<BLACK>(exclude, where);
        }
        ++positions;
      }
    }
  }
  EXPECT_GT(positions, 100);
}

} // namespace
