// The fixed-seed key tables: the published first values pin down both the
// generator and the drawing order.
#include "bitboard/bitboard.h"
#include "board/board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

void tables() {
  static bool done = (init_attack_tables(), init_zobrist(), true);
  (void)done;
}

TEST(Zobrist, KnownValuesFixTheGeneratorAndDrawOrder) {
  tables();
  EXPECT_EQ(zobrist_side, 0x1220AB8C8D92BD3Dull);
  EXPECT_EQ(zobrist_castle[0], 0u);
  EXPECT_EQ(zobrist_castle[1], 0x11C6F2A70F50E768ull);
  EXPECT_EQ(zobrist_castle[3], 0x387B865B102AD7C8ull);
  EXPECT_EQ(zobrist_piece[W_PAWN][E2], 0xCCB647ABDD191E5Full);
  EXPECT_EQ(zobrist_ep[0], 0xF7AF5050F048AA92ull);
  // The last of the 1037 draws.
  EXPECT_EQ(zobrist_ep[7], 0x47D4765F542515ECull);
}

TEST(Zobrist, CastleEntriesComposeByXor) {
  tables();
  // Any change of rights is applied as one entry: old ^ new.
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b) ASSERT_EQ(zobrist_castle[a] ^ zobrist_castle[b], zobrist_castle[a ^ b]);
  for (int b : {1, 2, 4, 8}) EXPECT_NE(zobrist_castle[b], 0u);
  // Losing both white rights at once (KQkq -> kq).
  EXPECT_EQ(zobrist_castle[15] ^ zobrist_castle[12], zobrist_castle[WHITE_OO | WHITE_OOO]);
}

TEST(Zobrist, DrawnKeysAreDistinct) {
  tables();
  std::vector<uint64_t> keys(&zobrist_piece[0][0], &zobrist_piece[0][0] + 16 * 64);
  keys.insert(keys.end(), zobrist_ep, zobrist_ep + 8);
  for (int b : {1, 2, 4, 8}) keys.push_back(zobrist_castle[b]);
  keys.push_back(zobrist_side);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

} // namespace
