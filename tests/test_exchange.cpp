// The static exchange test on positions that exercise each of its rules:
// the cheap-defender exits, the exchange loop, pinned defenders, x-ray
// attackers behind the mover and behind a capturer, and king moves. Every
// case is also run colour-flipped with the black variant.
#include "tests/position_fixture.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: a position, a white move in it and the verdict both colour variants must
// return for it. The move is judged, not played, by the test body.
struct ExchangeCase {
  const char *name;
  const char *fen; // white to move
  const char *move;
  // Expected result for the white call and, unchanged, for the black call on the mirrored
  // position.
  bool safe;
};

// Many rows are near twins in which one piece flips the verdict. With a pawn on d4, Nf3-e5 is safe
// against the e8 rook: the rook (500) would win a knight (325) and be retaken. Without the pawn
// the knight is simply lost.
const ExchangeCase CASES[] = {
    {"knight onto a pawn-guarded square fails", "4k3/8/3p4/8/8/5N2/8/4K3 w - - 0 1", "f3e5", false},
    {"pawn onto a pawn-guarded square, backed by a pawn", "4k3/8/3p4/8/3PP3/8/8/4K3 w - - 0 1", "e4e5", true},
    {"pawn onto a pawn-guarded square, unbacked", "4k3/8/3p4/8/4P3/8/8/4K3 w - - 0 1", "e4e5", false},
    {"knight guarded by a pawn against a rook", "4r1k1/8/8/8/3P4/5N2/8/4K3 w - - 0 1", "f3e5", true},
    {"knight unguarded against a rook", "4r1k1/8/8/8/8/5N2/8/4K3 w - - 0 1", "f3e5", false},
    {"queen onto a bishop-guarded square, even if backed", "4k3/8/2b5/8/4P3/8/8/3QK3 w - - 0 1", "d1d5", false},
    {"pinned rook cannot leave the pin line to defend", "4k3/8/4r3/8/5Q2/8/8/4RK2 w - - 0 1", "f4d6", true},
    {"the same rook defends when not pinned", "4k3/8/4r3/8/5Q2/8/8/5K2 w - - 0 1", "f4d6", false},
    {"pinned rook still defends along the pin line", "4k3/8/4r3/8/5Q2/8/8/4RK2 w - - 0 1", "f4e5", false},
    {"queen behind the moving rook joins the exchange", "4r1k1/8/8/8/8/8/4R3/4QK2 w - - 0 1", "e2e5", true},
    {"without the queen the rook is lost", "4r1k1/8/8/8/8/8/4R3/5K2 w - - 0 1", "e2e5", false},
    {"a second rook behind the capturer joins", "4r1k1/4r3/8/8/8/8/4R3/4QK2 w - - 0 1", "e2e5", false},
    {"king into an attacked square fails", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1e2", false},
    {"king to a free square passes", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1f1", true},
    {"king takes an undefended rook", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d2", true},
    {"own king recaptures the last attacker", "4k3/8/8/8/8/3r1N2/8/4K3 w - - 0 1", "f3d2", true},
    {"own king cannot recapture into an x-ray", "3rk3/8/8/8/8/3r1N2/8/4K3 w - - 0 1", "f3d2", false},
    {"enemy king cannot take a defended piece", "8/8/8/3k4/8/5PN1/8/4K3 w - - 0 1", "g3e4", true},
    {"enemy king takes an undefended piece", "8/8/8/3k4/8/6N1/8/4K3 w - - 0 1", "g3e4", false},
};

// Holds no state of its own; the position lives in the shared w, so the body loads one before each
// group of calls.
class Exchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(Exchange, WhiteAndMirroredBlack) {
  const ExchangeCase &c = GetParam();
  fixture::set_fen(c.fen);
  const Move m = fixture::parse(c.move);
  EXPECT_EQ(exchange_safe_white(w, m), c.safe) << c.name;
  // Key bits above the move are ignored.
  EXPECT_EQ(exchange_safe_white(w, m | 0xB5100000u), c.safe) << c.name;

  // The move is mirrored from the white one, so f3e5 becomes f6e4, and the board must be flipped
  // with it.
  fixture::set_fen(fixture::mirror_fen(c.fen));
  EXPECT_EQ(exchange_safe_black(w, fixture::mirror_move(m)), c.safe) << c.name << " (mirrored)";
}

// Generates one test per row, so a new row is run for both colours without further code.
INSTANTIATE_TEST_SUITE_P(Cases, Exchange, ::testing::ValuesIn(CASES));

// Bit 3 of a piece code is the colour, so codes 6 and 14 must both give 500, and codes 0 and 8
// both give 0.
TEST(ExchangeValues, SeeValueTable) {
  const int expected[8] = {0, 100, 325, 12345678, 325, 325, 500, 975};
  for (int p = 0; p < 16; ++p) EXPECT_EQ(see_value[p], expected[p & 7]) << p;
}

} // namespace
