// Zobrist key tables and the generator that fills them. The seed is fixed,
// so keys (and hence hash-table contents) are reproducible from run to run.
#include "board/board.h"

uint64_t rng_state = 1;
uint64_t zobrist_side;
uint64_t zobrist_castle[16];
uint64_t zobrist_piece[16][64];
uint64_t zobrist_ep[8];
uint64_t zobrist_castle_file[4][8];

namespace {
// One step of the linear congruential generator; its low bits are weak, so
// only bits 32-47 of the new state are used.
uint64_t random16() {
  rng_state = rng_state * 0x79A51220A173D66Dull + 0x499602D3ull;
  return (rng_state >> 32) & 0xFFFF;
}
} // namespace

uint64_t random64() {
  uint64_t r = random16() << 48;
  r |= random16() << 32;
  r |= random16() << 16;
  return r | random16();
}

// The drawing order is part of the key definition: changing it changes
// every key.
void init_zobrist() {
  zobrist_side = random64();
  zobrist_castle[0] = 0;
  for (int b = 1; b <= 8; b <<= 1) zobrist_castle[b] = random64();
  // Composite rights are the XOR of their single rights, so the entry of
  // (old rights ^ new rights) is exactly the change to apply.
  for (int i = 1; i < 16; ++i) {
    if ((i & (i - 1)) == 0) continue;
    uint64_t k = 0;
    for (int b = 1; b <= 8; b <<= 1)
      if (i & b) k ^= zobrist_castle[b];
    zobrist_castle[i] = k;
  }
  for (int p = 0; p < 16; ++p)
    for (int s = 0; s < 64; ++s) zobrist_piece[p][s] = random64();
  for (int f = 0; f < 8; ++f) zobrist_ep[f] = random64();

  // Rights on other rook files draw from a generator of their own, so that
  // the standard keys and the shared sequence stay exactly as they were.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto splitmix = [&state] {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  for (int i = 0; i < 4; ++i) {
    const int standard_file = i % 2 == 0 ? 7 : 0;
    for (int f = 0; f < 8; ++f) zobrist_castle_file[i][f] = f == standard_file ? zobrist_castle[1 << i] : splitmix();
  }
}
