// Move order, ordering keys and flags of the capture, quiet and evasion
// generators; the attack pass and the gain table.
#include "search/search.h"
#include "tests/movegen_helpers.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Fixture for the generator tests. The engine tables are built once for the whole suite, while the
// shared state w starts a new game before each test. The helpers below read w, so a test must set
// its position before it calls them, and a second set_fen replaces the first.
class Movegen : public ::testing::Test {
protected:
  static void SetUpTestSuite() { init_engine_tables(); }
  void SetUp() override { new_game(w); }
};

// The generator returns a pointer to the zero word that ends the list, so the moves are the
// half-open range from list to end. With no captures, end equals list and the vector is empty.
// targets limits the squares captured on, en passant excepted.
std::vector<uint32_t> captures(Bitboard targets = ~Bitboard{0}) {
  MoveList list;
  const uint32_t *end = gen_captures(w, list, targets);
  EXPECT_EQ(*end, 0u);
  return words(list, end);
}
std::vector<uint32_t> quiets() {
  MoveList list;
  const uint32_t *end = gen_quiet(w, list);
  EXPECT_EQ(*end, 0u);
  return words(list, end);
}
// The generator is a template on the moving side, so the lambda receives the colour of the side to
// move as Us and works for either colour. The positions used with it have that side in check. mask
// limits the destination squares, king steps included.
std::vector<uint32_t> evasions(Bitboard mask = ~Bitboard{0}) {
  MoveList list;
  const uint32_t *end = with_side_to_move(w, [&]<Colour Us> { return gen_evasions<Us>(w, list, mask); });
  EXPECT_EQ(*end, 0u);
  return words(list, end);
}
// Key and move share one 32-bit word: the ordering key sits above the move bits, so an OR joins
// them without disturbing either.
uint32_t word(uint32_t key_word, Square from, Square to, uint32_t kind = MOVE_ORDINARY) {
  return key_word | make_move_word(from, to, kind);
}
// Compares the move bits alone, so a move is found whatever its key, check hint or interpose flag.
// Inside the lambda w is a list word and hides the engine state of that name.
bool contains_move(const std::vector<uint32_t> &ws, Move m) {
  return std::any_of(ws.begin(), ws.end(), [&](uint32_t w) { return (w & MOVE_BITS) == m; });
}
// n must not exceed ws.size(), or the range would start before the vector.
std::vector<uint32_t> tail(const std::vector<uint32_t> &ws, size_t n) { return {ws.end() - n, ws.end()}; }

// ---- Capture keys -------------------------------------------------------

TEST_F(Movegen, CaptureKeyCellsAndTheirBits) {
  EXPECT_EQ(capture_key[W_KNIGHT][B_DARK_BISHOP], 0xBF100000u); // equal value: bit 20
  EXPECT_EQ(capture_key[W_LIGHT_BISHOP][B_KNIGHT], 0xB6100000u);
  EXPECT_EQ(capture_key[W_ROOK][B_KNIGHT], 0xB5000000u); // dearer attacker: neither bit
  EXPECT_EQ(capture_key[W_PAWN][B_KNIGHT], 0xB8200000u); // cheaper attacker: bit 21
  EXPECT_EQ(capture_key[B_QUEEN][W_QUEEN], 0xCC100000u);
  EXPECT_EQ(capture_key[B_KING][W_ROOK], 0xC3000000u);
  EXPECT_EQ(capture_key[W_KING][EMPTY], 0x07000000u);
  EXPECT_EQ(capture_key[B_PAWN][EMPTY], 0x06008000u);
  EXPECT_EQ(capture_key[W_QUEEN][EMPTY], 0x02008000u);
  // Adding 8 to a white piece code gives the same piece in black. The loops use this to check that
  // both colours have equal keys and that a piece of the mover's own side has key 0.
  for (int a = W_PAWN; a <= W_QUEEN; ++a) {
    EXPECT_EQ(capture_key[a][EMPTY], capture_key[a + 8][EMPTY]);
    for (int v = W_PAWN; v <= W_QUEEN; ++v) {
      EXPECT_EQ(capture_key[a][v + 8], capture_key[a + 8][v]) << a << " x " << v;
      EXPECT_EQ(capture_key[a][v], 0u) << "own piece " << v;
      EXPECT_EQ(capture_key[a + 8][v + 8], 0u);
      // The low half of a capture key must stay clear, because the move is ORed into it.
      EXPECT_EQ(capture_key[a][v + 8] & 0xFFFF, 0u);
    }
    // A king is no victim, so its cells hold 0 as those of own pieces do.
    EXPECT_EQ(capture_key[a][B_KING], 0u);
    // The bishop's square colour has no effect on the key, here as victim and in the last loop as
    // attacker.
    EXPECT_EQ(capture_key[a][W_LIGHT_BISHOP + 8], capture_key[a][W_DARK_BISHOP + 8]);
  }
  for (int v = 0; v < 16; ++v) EXPECT_EQ(capture_key[W_LIGHT_BISHOP][v], capture_key[W_DARK_BISHOP][v]);
}

// ---- Captures -------------------------------------------------------------

TEST_F(Movegen, NoCapturesGiveJustTheTerminator) {
  set_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_TRUE(captures().empty());
}

TEST_F(Movegen, EnPassantIgnoresTargetsAndComesFromTheHSideFirst) {
  set_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  // d6 is empty, so a mask made of enemy pieces would not contain it. Even with the empty mask 0
  // the en passant capture has to appear.
  EXPECT_EQ(captures(0), (std::vector<uint32_t>{word(0xB0100000, E5, D6, MOVE_EN_PASSANT)}));
  set_fen("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
  EXPECT_EQ(texts(captures()), (std::vector<std::string>{"e5d6", "c5d6"}));
  set_fen("4k3/8/8/8/2pPp3/8/8/4K3 b - d3 0 1");
  EXPECT_EQ(texts(captures()), (std::vector<std::string>{"e4d3", "c4d3"}));
}

TEST_F(Movegen, CapturePromotionsAreQueensAndCheckingKnights) {
  // A knight on b8 checks d7, one on a8 does not.
  set_fen("r7/1P1k4/8/8/8/8/8/4K3 w - - 0 1");
  // Taking the rook with promotion builds on the pawn-takes-rook key 0xC8200000: the queen adds
  // 0x28000000, giving 0xF0200000, and in the second position the knight adds 0x1A000000, giving
  // 0xE2200000. The push to b8 comes first although its key is lower.
  EXPECT_EQ(captures(), (std::vector<uint32_t>{word(0xD8000000, B7, B8, MOVE_PROMOTE_QUEEN),
                                               word(0xC2000000, B7, B8, MOVE_PROMOTE_KNIGHT),
                                               word(0xF0200000, B7, A8, MOVE_PROMOTE_QUEEN)}));
  // With the king on c7 it is the other way round.
  set_fen("r7/1Pk5/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(captures(), (std::vector<uint32_t>{word(0xD8000000, B7, B8, MOVE_PROMOTE_QUEEN),
                                               word(0xF0200000, B7, A8, MOVE_PROMOTE_QUEEN),
                                               word(0xE2200000, B7, A8, MOVE_PROMOTE_KNIGHT)}));
}

// The enemy rook stands where a shift without a file mask would land. From a5 (square 32) a step
// of +7 gives 39, which is h5; from h4 (31) a step of -7 gives 24, which is a4. The seventh-rank
// and second-rank cases repeat this for promoting pawns, where the plain push must remain.
TEST_F(Movegen, PawnCapturesNeverWrapAroundTheBoardEdge) {
  const struct {
    const char *fen;
    std::vector<std::string> expected;
  } cases[] = {
      {"4k3/8/8/P6r/8/8/8/4K3 w - - 0 1", {}},
      {"4k3/P6r/8/8/8/8/8/4K3 w - - 0 1", {"a7a8q"}},
      {"4k3/8/8/8/R6p/8/8/4K3 b - - 0 1", {}},
      {"4k3/8/8/8/8/8/R6p/4K3 b - - 0 1", {"h2h1q"}},
  };
  for (const auto &c : cases) {
    set_fen(c.fen);
    EXPECT_EQ(texts(captures()), c.expected) << c.fen;
  }
}

TEST_F(Movegen, CapturesComeInPieceOrderWithTheirKeys) {
  // Pawn towards the a-file, pawn towards the h-file, knight, bishop, rook
  // (none here), queen, king, then the promotion.
  set_fen("4k3/P7/8/8/1r1n4/2P2b2/3N1r1Q/R3K1B1 w - - 0 1");
  // The keys run 0xC8, 0xB8, 0xBF, 0xC6 and so on, so the list keeps generation order and is not
  // sorted. Code that wants the highest key first has to select it.
  EXPECT_EQ(captures(), (std::vector<uint32_t>{
                            word(0xC8200000, C3, B4), // pawn takes rook
                            word(0xB8200000, C3, D4), // pawn takes knight
                            word(0xBF100000, D2, F3), // knight takes bishop
                            word(0xC6200000, G1, F2), // bishop takes rook
                            word(0xC4000000, H2, F2), // queen takes rook
                            word(0xC3000000, E1, F2), // king takes rook
                            word(0xD8000000, A7, A8, MOVE_PROMOTE_QUEEN),
                        }));
  // The king may take a defended piece: the legality test rejects it later.
  set_fen("4k3/8/8/b7/8/8/3r4/4K3 w - - 0 1");
  EXPECT_EQ(captures(), (std::vector<uint32_t>{word(0xC3000000, E1, D2)}));
}

// ---- Quiet moves ----------------------------------------------------------

TEST_F(Movegen, QueenSideCastlingIgnoresAnAttackOnB1) {
  set_fen("1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
  // Only the rook crosses b1, so the black rook on b8 does not matter. On c8 it attacks c1, where
  // the king would land, and the move must vanish. Castling is generated first, hence front().
  EXPECT_EQ(quiets().front(), word(0x08000000, E1, C1, MOVE_CASTLE));
  set_fen("2r1k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
  EXPECT_FALSE(contains_move(quiets(), make_move_word(E1, C1, MOVE_CASTLE)));
  set_fen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  EXPECT_EQ(quiets().front(), word(0x08000000, E1, G1, MOVE_CASTLE));
  set_fen("4k3/8/8/8/8/8/8/4K2R b K - 0 1"); // black's rights are not white's
  EXPECT_FALSE(contains_move(quiets(), make_move_word(E8, G8, MOVE_CASTLE)));
}

TEST_F(Movegen, DoublePushBeforeSinglePushAndHistoryKeys) {
  set_fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  w.history_table[W_PAWN][E4] = 0x1234;
  auto q = quiets();
  ASSERT_GE(q.size(), 2u);
  // The history value becomes the upper half of the word: 0x1234 gives 0x12340000. The cell for e3
  // is left alone and shows up as 0x0800, the same upper half that castling carries.
  EXPECT_EQ(q[0], word(0x12340000, E2, E4));
  EXPECT_EQ(q[1], word(0x08000000, E2, E3));
  set_fen("4k3/8/8/8/4p3/8/4P3/4K3 w - - 0 1");
  q = quiets();
  // The pawn on e4 blocks the double push but leaves e3 free, so the single push now leads the
  // list.
  EXPECT_EQ(q[0] & MOVE_BITS, make_move_word(E2, E3));
  EXPECT_FALSE(contains_move(q, make_move_word(E2, E4)));
  set_fen("4k3/4p3/8/8/8/8/8/4K3 b - - 0 1");
  q = quiets();
  EXPECT_EQ(texts({q.begin(), q.begin() + 2}), (std::vector<std::string>{"e7e5", "e7e6"}));
}

// The capture and quiet lists divide the promotions between them. Queens and checking knights
// belong to captures, rooks, bishops and the other knights to quiets, so running both generators
// meets each promotion once.
TEST_F(Movegen, QuietPromotionsLeaveTheCheckingKnightToCaptures) {
  set_fen("8/1P1k4/8/8/8/8/8/4K3 w - - 0 1");
  // Promotions end the quiet list, so the tail isolates them. On b8 a knight would check the king
  // on d7, which leaves two moves here; with the king on h8 there are three.
  EXPECT_EQ(texts(tail(quiets(), 2)), (std::vector<std::string>{"b7b8r", "b7b8b"}));
  EXPECT_FALSE(contains_move(quiets(), make_move_word(B7, B8, MOVE_PROMOTE_KNIGHT)));
  set_fen("7k/1P6/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(texts(tail(quiets(), 3)), (std::vector<std::string>{"b7b8n", "b7b8r", "b7b8b"}));
  // Capturing promotions to the under-pieces are quiet-list moves too.
  set_fen("1r5k/P7/8/8/8/8/8/4K3 w - - 0 1");
  // The moves are grouped by target square, a8 before b8, with knight, rook, bishop within each
  // group.
  EXPECT_EQ(texts(tail(quiets(), 6)),
            (std::vector<std::string>{"a7a8n", "a7a8r", "a7a8b", "a7b8n", "a7b8r", "a7b8b"}));
}

TEST_F(Movegen, CheckHintMarksDirectChecksOnly) {
  set_fen("4k3/8/8/8/4N3/8/8/4K3 w - - 0 1");
  for (uint32_t word : quiets()) {
    if (move_from(word) == E4) {
      // From d6 and f6 the knight attacks e8 itself.
      EXPECT_EQ((word & CHECK_HINT) != 0, move_to(word) == D6 || move_to(word) == F6) << move_text(word);
    }
  }
  // The rook uncovers the bishop's check on every move; only c8 and e6
  // check by the rook itself.
  set_fen("4k3/8/2R5/8/B7/8/8/4K3 w - - 0 1");
  for (uint32_t word : quiets()) {
    if (move_from(word) == C6) {
      // Moving the rook to c1, say, also gives check by the bishop, yet the hint stays clear. A
      // clear hint therefore does not prove that a move gives no check.
      EXPECT_EQ((word & CHECK_HINT) != 0, move_to(word) == C8 || move_to(word) == E6) << move_text(word);
    }
    if (move_from(word) == E1) { EXPECT_EQ(word & CHECK_HINT, 0u) << move_text(word); }
  }
}

TEST_F(Movegen, QuietListOrder) {
  // Castling, pawn pushes, queens, rooks, bishops, king, knights, promotions;
  // each piece in increasing square order, its moves likewise.
  set_fen("7k/1P6/8/8/8/3Q4/4P3/R3KB1N w Q - 0 1");
  const auto q = quiets();
  // Gives each move the number of its generation stage. Castling and promotion are tested before
  // the board is read, because the moving piece alone would class them as king and pawn moves. The
  // mask 7 removes the colour from the piece code.
  auto group = [](uint32_t word) {
    if (move_kind(word) == MOVE_CASTLE) return 0;
    if (is_promotion(word)) return 7;
    switch (w.board[move_from(word)] & 7) {
    case W_PAWN:
      return 1;
    case W_QUEEN:
      return 2;
    case W_ROOK:
      return 3;
    case W_LIGHT_BISHOP:
    case W_DARK_BISHOP:
      return 4;
    case W_KING:
      return 5;
    default:
      return 6;
    }
  };
  for (size_t i = 1; i < q.size(); ++i) {
    const int g0 = group(q[i - 1]), g1 = group(q[i]);
    ASSERT_LE(g0, g1) << move_text(q[i - 1]) << " before " << move_text(q[i]);
    // Castling, pawn pushes and promotions are held to their stage but not to square order: e2e4
    // comes before e2e3, and several promotions can share one target square.
    if (g0 == g1 && g0 >= 2 && g0 <= 6) {
      const bool in_order = move_from(q[i - 1]) < move_from(q[i]) ||
                            (move_from(q[i - 1]) == move_from(q[i]) && move_to(q[i - 1]) < move_to(q[i]));
      EXPECT_TRUE(in_order) << move_text(q[i - 1]) << " before " << move_text(q[i]);
    }
  }
  // Each stage must have produced a move, or the order checks above could pass without having
  // compared it.
  for (int g = 0; g <= 7; ++g)
    EXPECT_TRUE(std::any_of(q.begin(), q.end(), [&](uint32_t word) { return group(word) == g; })) << "group " << g;
}

TEST_F(Movegen, GainGeneratorFiltersAndSorts) {
  set_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  gain_entry(w, W_PAWN, make_move_word(E2, E4)) = 50;
  gain_entry(w, W_KNIGHT, make_move_word(G1, F3)) = 30;
  gain_entry(w, W_KNIGHT, make_move_word(B1, C3)) = 70;
  gain_entry(w, W_PAWN, make_move_word(D2, D4)) = 40;
  MoveList list;
  // The threshold is inclusive: 40 keeps d2d4, while g1f3 with 30 is dropped. The rest is sorted
  // by falling gain, whatever order the entries were written in, with the gain in the upper half
  // of the word.
  uint32_t *end = gen_quiet_gain_white(w, list, 40);
  EXPECT_EQ(*end, 0u);
  EXPECT_EQ(words(list, end), (std::vector<uint32_t>{word(70u << 16, B1, C3), word(50u << 16, E2, E4),
                                                     word(40u << 16, D2, D4)}));
  // A threshold above the highest gain, 70, gives an empty list. The terminator must then
  // overwrite the first word, since the buffer still holds the moves of the previous call.
  end = gen_quiet_gain_white(w, list, 71);
  EXPECT_EQ(end, list);
  EXPECT_EQ(list[0], 0u);
  // Black's moves read black's rows.
  set_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  gain_entry(w, B_KNIGHT, make_move_word(G8, F6)) = 12;
  end = gen_quiet_gain_black(w, list, 1);
  EXPECT_EQ(words(list, end), (std::vector<uint32_t>{word(12u << 16, G8, F6)}));
  // Clears the gains written here so that they cannot carry over into another test.
  gain_table_clear(w);
}

// ---- Evasions -------------------------------------------------------------

TEST_F(Movegen, DoubleCheckLeavesOnlyKingMoves) {
  set_fen("4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1");
  // Evasions already omit attacked squares: e2 lies on the rook's file and f2 is covered by the
  // knight. The capture generator, by contrast, lets the king take a defended piece.
  EXPECT_EQ(evasions(), (std::vector<uint32_t>{word(0x07000000, E1, D1), word(0x07000000, E1, F1),
                                               word(0x07000000, E1, D2)}));
}

TEST_F(Movegen, APawnCheckCoversNoLine) {
  set_fen("7k/8/8/3p4/4K3/8/8/8 w - - 0 1");
  // f3 continues the diagonal from d5 through the king's square. A bishop on d5 covers it as soon
  // as the king steps back, but a pawn attacks no further than e4, so that line may be ruled out
  // for sliders alone.
  EXPECT_TRUE(contains_move(evasions(), make_move_word(E4, F3)));
  set_fen("7k/8/8/3b4/4K3/8/8/8 w - - 0 1");
  EXPECT_FALSE(contains_move(evasions(), make_move_word(E4, F3)));
}

TEST_F(Movegen, BlocksCarryTheInterposeFlag) {
  set_fen("4k3/8/8/3N4/1b6/8/8/4K3 w - - 0 1");
  const auto e = evasions();
  // c3 is the one square where the knight can block the diagonal from b4 to e1. The next check
  // takes the bishop instead, with the ordinary capture key and no flag.
  EXPECT_NE(std::find(e.begin(), e.end(), word(0x05008000, D5, C3)), e.end());
  EXPECT_NE(std::find(e.begin(), e.end(), word(0xBF100000, D5, B4)), e.end());
  // The flag marks a piece other than the king moving to an empty square. King steps reach empty
  // squares too but do not block.
  for (uint32_t word : e)
    EXPECT_EQ((word & INTERPOSE_FLAG) != 0, move_from(word) != E1 && w.board[move_to(word)] == EMPTY);
  // A mask without empty squares leaves captures only.
  EXPECT_EQ(evasions(w.piece_bb[BLACK_PIECES]), (std::vector<uint32_t>{word(0xBF100000, D5, B4)}));
}

TEST_F(Movegen, BlockingPromotionsQueenFirstUnderPromotionsBare) {
  set_fen("r6K/4P3/8/8/8/8/8/k7 w - - 0 1");
  const auto e = evasions();
  const std::vector<uint32_t> expected = {word(0x06008000, E7, E8, MOVE_PROMOTE_QUEEN), word(0, E7, E8, MOVE_PROMOTE_KNIGHT),
                                          word(0, E7, E8, MOVE_PROMOTE_ROOK), word(0, E7, E8, MOVE_PROMOTE_BISHOP)};
  // std::search demands the four words side by side in this order. The queen has the key of a pawn
  // move to an empty square. The others have key 0, yet their words are not zero because of the
  // move bits, so they cannot be mistaken for the terminator.
  EXPECT_NE(std::search(e.begin(), e.end(), expected.begin(), expected.end()), e.end());
  // Capturing the checker with promotion: the queen gets the capture key
  // plus 0x20000000.
  set_fen("1r5K/P7/8/8/8/8/8/k7 w - - 0 1");
  const auto e2 = evasions();
  // The sum is 0xE8200000, lower than the 0xF0200000 that the capture generator gives a pawn
  // taking a rook with promotion to a queen.
  EXPECT_NE(std::find(e2.begin(), e2.end(), word(0xC8200000 + 0x20000000, A7, B8, MOVE_PROMOTE_QUEEN)), e2.end());
}

TEST_F(Movegen, EnPassantRemovesTheCheckingPawn) {
  // The double push is played as a move so that it creates the en passant square and the check
  // together. attack_pass then brings the attack sets up to date before the evasions are
  // generated.
  position_command(w, "fen 8/3p4/8/2P1P3/4K3/8/8/7k b - - 0 1 moves d7d5");
  attack_pass(w);
  ASSERT_EQ(w.cur_ply->ep_square, D6);
  std::vector<std::string> ep;
  for (uint32_t word : evasions())
    if (move_kind(word) == MOVE_EN_PASSANT) {
      ep.emplace_back(move_text(word));
      // The target d6 is empty, but the move removes the checker rather than blocking, so it
      // carries the capture key without the interpose flag.
      EXPECT_EQ(word & ~MOVE_BITS, 0xB0100000u);
    }
  // Here the pawn on c5 comes first, the reverse of the order in the capture list.
  EXPECT_EQ(ep, (std::vector<std::string>{"c5d6", "e5d6"}));
}

// ---- Attack pass and gain table ------------------------------------------

TEST_F(Movegen, AttackPassSetsOfTheInitialPosition) {
  set_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  // Attack sets include defended squares of the same side. Nothing protects the rooks on a1 and
  // h1, so those corners are missing.
  EXPECT_EQ(w.cur_ply->white_attacks, RANK_2 | RANK_3 | (RANK_1 & ~square_bit[A1] & ~square_bit[H1]));
  EXPECT_EQ(w.cur_ply->black_attacks, RANK_7 | RANK_6 | (RANK_8 & ~square_bit[A8] & ~square_bit[H8]));
  EXPECT_EQ(w.cur_ply->white_king_checkers | w.cur_ply->black_king_checkers, 0u);
}

TEST_F(Movegen, AttackPassPinsAndChecks) {
  // A lone piece between a slider and the king: in the x-ray set, with its pinner.
  set_fen("4k3/8/8/4n3/8/8/8/4R1K1 w - - 0 1");
  EXPECT_TRUE(w.cur_ply->xray_black_king & square_bit[E5]);
  // The pinner table is indexed by the square of the piece in between and gives the square of the
  // slider behind it.
  EXPECT_EQ(w.white_pinner[E5], E1);
  EXPECT_EQ(w.cur_ply->black_king_checkers, 0u);
  // A checking slider records its square and no x-ray.
  set_fen("4k3/8/8/8/8/8/8/4Q1K1 b - - 0 1");
  EXPECT_EQ(w.cur_ply->black_king_checkers, square_bit[E1]);
  EXPECT_EQ(w.cur_ply->xray_black_king, 0u);
  // Touching kings check each other.
  set_fen("8/8/8/3kK3/8/8/8/8 w - - 0 1");
  // No legal game reaches this position, but the attack pass records a king like any other
  // attacker.
  EXPECT_EQ(w.cur_ply->black_king_checkers, square_bit[E5]);
  EXPECT_EQ(w.cur_ply->white_king_checkers, square_bit[D5]);
}

TEST_F(Movegen, GainTableUpdates) {
  const Move e2e4 = make_move_word(E2, E4);
  position_command(w, "startpos moves e2e4");
  w.ply_stack[0].positional_eval = 999;
  w.cur_ply->positional_eval = 14;
  update_gain(w, e2e4);
  // The change for White is 14 - 999 = -985. The entry does not jump there but goes from 0 to -1,
  // so one bad result costs little.
  EXPECT_EQ(gain_entry(w, W_PAWN, e2e4), -1); // below the entry: decays by one
  w.cur_ply->positional_eval = 999 + 40;
  update_gain(w, e2e4);
  // The change is now 1039 - 999 = 40, above the stored -1, and replaces it in one step.
  EXPECT_EQ(gain_entry(w, W_PAWN, e2e4), 40); // above it: rises at once
  // Black's gain is the fall of white's score.
  position_command(w, "startpos moves e2e4 e7e5");
  w.cur_ply[-1].positional_eval = 10;
  w.cur_ply->positional_eval = -15;
  update_gain(w, make_move_word(E7, E5));
  // positional_eval is seen from White's side, so Black's gain is 10 - (-15) = 25.
  EXPECT_EQ(gain_entry(w, B_PAWN, make_move_word(E7, E5)), 25);
  // A capture never changes the table.
  position_command(w, "startpos moves e2e4 d7d5 e4d5");
  // A score this large would make an update easy to see, so an entry still at 0 shows that the
  // capture was passed over.
  w.cur_ply->positional_eval = 5000;
  update_gain(w, make_move_word(E4, D5));
  EXPECT_EQ(gain_entry(w, W_PAWN, make_move_word(E4, D5)), 0);
  gain_table_clear(w);
}

} // namespace
