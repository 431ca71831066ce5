// The shared tables: the transposition table (bounds and moves of every
// thread's nodes) and the PV table (exact results, from which the reports
// rebuild the principal variation), their entries and slot layout.
#pragma once

#include "board/board.h"

#include <atomic>
#include <cstdint>
#include <cstring>

struct Worker;

// One transposition entry: a lower-bound half (with the move that failed
// high) and an upper-bound half, each with its own depth (0 = empty).
struct TTEntry {
  uint32_t key_high;
  uint8_t flags;
  uint8_t generation;
  uint8_t upper_depth;
  uint8_t lower_depth;
  uint16_t move;
  int16_t lower_value;
  uint16_t spare;
  int16_t upper_value;
};
static_assert(sizeof(TTEntry) == 16);

enum : uint8_t {
  TT_LOWER = 1,
  TT_UPPER = 2,
  TT_UPPER_FROM_CUT = 4,
  TT_LOWER_FROM_ALL = 8,
  TT_EXACT = 16,
};

// Exact results only, with the full key; read by the reporting code.
struct PVEntry {
  uint32_t key_low;
  uint32_t key_high;
  int32_t value;
  uint16_t move;
  uint8_t depth;
  uint8_t generation;
};
static_assert(sizeof(PVEntry) == 16);

constexpr int PV_HASH_ENTRIES = 65536;

// One slot of a shared table: an entry's 16 bytes as two atomic words, so
// that the search threads may read and write the same slot at once. A
// reader takes a copy and a writer puts a whole entry back. The first word
// is kept XORed with the second: a slot whose two words come from different
// writes then fails the key test instead of pairing one position's key with
// another's bounds and move.
template <class Entry> class TableSlot {
  static_assert(sizeof(Entry) == 16);

public:
  Entry load() const {
    const uint64_t second = words_[1].load(std::memory_order_relaxed);
    const uint64_t first = words_[0].load(std::memory_order_relaxed) ^ second;
    Entry e;
    std::memcpy(static_cast<void *>(&e), &first, 8);
    std::memcpy(reinterpret_cast<char *>(&e) + 8, &second, 8);
    return e;
  }
  void store(const Entry &e) {
    uint64_t first, second;
    std::memcpy(&first, &e, 8);
    std::memcpy(&second, reinterpret_cast<const char *>(&e) + 8, 8);
    words_[0].store(first ^ second, std::memory_order_relaxed);
    words_[1].store(second, std::memory_order_relaxed);
  }

private:
  std::atomic<uint64_t> words_[2];
};
using TTSlot = TableSlot<TTEntry>;
using PVSlot = TableSlot<PVEntry>;
static_assert(sizeof(TTSlot) == 16 && sizeof(PVSlot) == 16);

extern TTSlot *trans_table;
extern uint64_t tt_entries;
extern uint64_t tt_mask; // tt_entries - 4: the first entry of a bucket
extern uint8_t tt_generation;
// Set for a search with helpers: several threads then write the table, and
// its replacement rule lets the deep entries of earlier searches live longer.
extern bool tt_many_writers;
extern PVSlot pv_hash[PV_HASH_ENTRIES];

// The 4-entry bucket of a key (its lower 32 bits choose it).
inline TTSlot *tt_bucket(uint64_t key) { return trans_table + (static_cast<uint32_t>(key) & tt_mask); }
inline PVSlot *pv_bucket(uint64_t key) { return pv_hash + (static_cast<uint32_t>(key) & 0xfffc); }
// A probe hit keeps its entry from ageing out; an entry of this search is
// not written again, which would only take the line from the other threads.
inline void tt_refresh(TTSlot &slot, TTEntry e) {
  if (e.generation == tt_generation) return;
  e.generation = tt_generation;
  slot.store(e);
}

// Resizes to the largest power of two of megabytes not above `megabytes`
// (clears both tables); returns the size in MB actually in use, which is
// smaller when memory is short.
int tt_allocate(int megabytes);
void tt_clear();
void tt_new_search();
// Permille of the table written or refreshed by the current search, from
// its first thousand entries (every bucket is equally likely to be used).
int tt_hashfull();

void tt_store_upper(uint32_t key_low, uint32_t key_high, int depth, int value);
void tt_store_lower(uint32_t key_low, uint32_t key_high, Move move, int depth, int value);
// These take the key of cur_ply.
void tt_store_upper_cut(Worker &w, int depth, int value);
void tt_store_lower_all(Worker &w, Move move, int depth, int value);
void tt_store_exact(Worker &w, Move move, int depth, int value);
void pv_store(Worker &w, Move move, int depth, int value);

// Mate scores go into the hash table counted from the node that stores them
// and come out counted from the current search root, so that a mate found
// by an earlier search, or along another path, keeps its true distance.
// Scores within the tablebase range are not touched.
inline int table_value_in(const Position &w, int v) {
  const int ply = static_cast<int>(w.cur_ply - (w.ply_stack + 1));
  return v > MATE_BOUND ? v + ply : v < -MATE_BOUND ? v - ply : v;
}
inline int table_value_out(const Position &w, int v) {
  const int ply = static_cast<int>(w.cur_ply - (w.ply_stack + 1));
  return v > MATE_BOUND ? v - ply : v < -MATE_BOUND ? v + ply : v;
}
