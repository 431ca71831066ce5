// The transposition table and the PV table: allocation, clearing,
// generations and every store rule. Probing is done by the searches
// themselves, each with the cut-off rules of its node type.
#include "platform/platform.h"
#include "search/tt.h"

#include "search/worker.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <cstring>

TTSlot *trans_table = nullptr;
uint64_t tt_entries = 0;
uint64_t tt_mask = 0;
uint8_t tt_generation = 0;
bool tt_many_writers = false;
PVSlot pv_hash[PV_HASH_ENTRIES];

namespace {

constexpr uint64_t ENTRIES_PER_MB = 65536;

// Used only when not even one megabyte can be mapped, so that the searches
// always have a table to read and write. Untouched BSS costs nothing.
TTSlot fallback_table[ENTRIES_PER_MB];

uint64_t mapped_bytes = 0; // 0 while the table is the fallback or absent

// Fresh anonymous pages read as zero, so a table that nobody has written
// since it was mapped or cleared need not be cleared again; start-up maps
// the default table and new_game clears it right after. Every search
// thread sets it; only an idle engine reads it.
std::atomic<bool> tables_dirty{false};

// Read first: a store that every thread makes on every table write would
// pass the flag's cache line from core to core all search long.
void mark_dirty() {
  if (!tables_dirty.load(std::memory_order_relaxed)) tables_dirty.store(true, std::memory_order_relaxed);
}

TTSlot *map_table(uint64_t bytes) {
  return static_cast<TTSlot *>(platform_map_zeroed(bytes));
}

void release_table() {
  if (mapped_bytes != 0) platform_unmap(trans_table, mapped_bytes);
  trans_table = nullptr;
  mapped_bytes = 0;
}

// Handing the pages of a huge table back makes them read as zero again at
// the cost of the pages a search has touched, where writing zeros would
// touch every page: seconds, and all of its memory, for a table of
// gigabytes. Smaller tables, backed whole when they were made, are zeroed
// in place and stay resident, so that the next search does not wait for
// pages.
constexpr uint64_t RELEASE_PAGES_FROM_BYTES = PLATFORM_BACKED_BELOW;

void zero_table() {
  const uint64_t bytes = tt_entries * sizeof(TTSlot);
  if (mapped_bytes >= RELEASE_PAGES_FROM_BYTES && platform_rezero(trans_table, mapped_bytes)) return;
  // An all-zero slot holds the empty entry; no search runs while this does.
  std::memset(static_cast<void *>(trans_table), 0, bytes);
}

void use_table(TTSlot *table, uint64_t megabytes) {
  trans_table = table;
  tt_entries = ENTRIES_PER_MB * megabytes;
  tt_mask = tt_entries - 4;
}

int age(uint8_t generation) { return static_cast<uint8_t>(generation - tt_generation); }

// While several threads write the table they fill it several times as fast
// as one thread, and replacing every entry of an earlier search before any
// of this one (the previous search's first of all) wipes the deep entries of
// the last moves, the lines the game goes on in, within a move or two. So
// then the true age counts, each search of it weighing as this many
// half-plies of depth.
constexpr int MANY_WRITERS_AGE_WEIGHT = 16;

// The higher, the sooner an entry is overwritten.
int replace_score(const TTEntry &e) {
  const int depth = std::max(e.upper_depth, e.lower_depth);
  if (tt_many_writers)
    return static_cast<uint8_t>(tt_generation - e.generation) * MANY_WRITERS_AGE_WEIGHT + 256 - depth;
  return age(e.generation) * 256 + 256 - depth;
}

// A copy of the four entries of a bucket, which a store decides on.
struct BucketCopy {
  TTSlot *slots;
  TTEntry e[4];
  explicit BucketCopy(TTSlot *bucket) : slots(bucket) {
    for (int i = 0; i < 4; ++i) e[i] = bucket[i].load();
  }
  void write(int i) { slots[i].store(e[i]); }
};

// The entry of the bucket that a store overwrites when it may update none
// in place: the oldest, then the shallowest; the first one on a tie.
int victim(const BucketCopy &b) {
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (replace_score(b.e[i]) > replace_score(b.e[best])) best = i;
  return best;
}

// The first entry of the position that `can_update` accepts, or -1.
template <typename CanUpdate> int find_in_place(const BucketCopy &b, uint32_t key_high, CanUpdate can_update) {
  for (int i = 0; i < 4; ++i)
    if (b.e[i].key_high == key_high && can_update(b.e[i])) return i;
  return -1;
}

TTEntry upper_entry(uint32_t key_high, uint8_t flags, int depth, int value) {
  TTEntry e{};
  e.key_high = key_high;
  e.flags = flags;
  e.generation = tt_generation;
  e.upper_depth = static_cast<uint8_t>(depth);
  e.upper_value = static_cast<int16_t>(value);
  return e;
}

TTEntry lower_entry(uint32_t key_high, uint8_t flags, Move move, int depth, int value) {
  TTEntry e{};
  e.key_high = key_high;
  e.flags = flags;
  e.generation = tt_generation;
  e.lower_depth = static_cast<uint8_t>(depth);
  e.move = static_cast<uint16_t>(move & 0x7fff);
  e.lower_value = static_cast<int16_t>(value);
  return e;
}

uint32_t low_half(uint64_t key) { return static_cast<uint32_t>(key); }
uint32_t high_half(uint64_t key) { return static_cast<uint32_t>(key >> 32); }

} // namespace

int tt_allocate(int megabytes) {
  tt_generation = 0;
  uint64_t wanted = std::bit_floor(static_cast<uint64_t>(std::max(megabytes, 1)));
  uint64_t old_megabytes = mapped_bytes >> 20;

  // Map the new table before giving up the old one, so that a request that
  // cannot be met leaves a usable table; when memory is short, try the
  // smaller powers of two down to the size already held.
  TTSlot *table = nullptr;
  uint64_t got = wanted;
  if (wanted == old_megabytes) {
    table = trans_table;
  } else {
    for (; got >= 1; got /= 2) {
      if (old_megabytes != 0 && got <= old_megabytes && got < wanted) break;
      if ((table = map_table(got << 20)) != nullptr) break;
    }
    if (table != nullptr) {
      release_table();
      mapped_bytes = got << 20;
    } else if (old_megabytes != 0) {
      table = trans_table; // keep the table we have
      got = old_megabytes;
    } else {
      table = fallback_table;
      got = 1;
    }
  }
  bool fresh = table != trans_table && table != fallback_table;
  use_table(table, got);
  // Freshly mapped pages are zero already; so are the untouched globals.
  const bool dirty = tables_dirty.load(std::memory_order_relaxed);
  if (!fresh && dirty) zero_table();
  if (dirty) std::memset(static_cast<void *>(pv_hash), 0, sizeof pv_hash);
  tables_dirty.store(false, std::memory_order_relaxed);
  tt_generation = 0;
  return static_cast<int>(got);
}

void tt_clear() {
  if (tables_dirty.load(std::memory_order_relaxed)) {
    zero_table();
    std::memset(static_cast<void *>(pv_hash), 0, sizeof pv_hash);
    tables_dirty.store(false, std::memory_order_relaxed);
  }
  tt_generation = 0;
}

void tt_new_search() {
  ++tt_generation;
  // Searches write the tables only after this point; generation refreshes
  // on probe hits need an entry that was stored first.
  mark_dirty();
}

int tt_hashfull() {
  int used = 0;
  for (uint64_t i = 0; i < 1000 && i < tt_entries; ++i) {
    // A slot torn by a helper's store reads as garbage: one miscount at most.
    const TTEntry e = trans_table[i].load();
    used += e.flags != 0 && e.generation == tt_generation;
  }
  return used;
}

void tt_store_upper(uint32_t key_low, uint32_t key_high, int depth, int value) {
  mark_dirty();
  BucketCopy b(trans_table + (key_low & tt_mask));
  const int i = find_in_place(b, key_high, [&](const TTEntry &x) {
    return !(x.flags & TT_EXACT) && x.upper_depth <= depth;
  });
  if (i < 0) {
    b.slots[victim(b)].store(upper_entry(key_high, TT_UPPER, depth, value));
    return;
  }
  TTEntry &e = b.e[i];
  e.upper_depth = static_cast<uint8_t>(depth);
  e.upper_value = static_cast<int16_t>(value);
  e.generation = tt_generation;
  e.flags = static_cast<uint8_t>((e.flags & ~TT_UPPER_FROM_CUT) | TT_UPPER);
  b.write(i);
}

void tt_store_lower(uint32_t key_low, uint32_t key_high, Move move, int depth, int value) {
  mark_dirty();
  BucketCopy b(trans_table + (key_low & tt_mask));
  const int i = find_in_place(b, key_high, [&](const TTEntry &x) {
    return !(x.flags & TT_EXACT) && x.lower_depth <= depth;
  });
  if (i < 0) {
    b.slots[victim(b)].store(lower_entry(key_high, TT_LOWER, move, depth, value));
    return;
  }
  TTEntry &e = b.e[i];
  e.lower_depth = static_cast<uint8_t>(depth);
  e.move = static_cast<uint16_t>(move & 0x7fff);
  e.lower_value = static_cast<int16_t>(value);
  e.generation = tt_generation;
  e.flags = static_cast<uint8_t>((e.flags & ~TT_LOWER_FROM_ALL) | TT_LOWER);
  b.write(i);
}

void tt_store_upper_cut(Worker &w, int depth, int value) {
  mark_dirty();
  value = table_value_in(w, value);
  uint64_t key = w.cur_ply->key;
  BucketCopy b(tt_bucket(key));
  // A plain or exact upper bound is trusted more than one from a cut node,
  // so this store never overwrites it in place.
  const int i = find_in_place(b, high_half(key), [&](const TTEntry &x) {
    return (x.upper_depth == 0 || (x.flags & TT_UPPER_FROM_CUT)) && x.upper_depth <= depth;
  });
  if (i < 0) {
    b.slots[victim(b)].store(upper_entry(high_half(key), TT_UPPER | TT_UPPER_FROM_CUT, depth, value));
    return;
  }
  TTEntry &e = b.e[i];
  e.flags |= TT_UPPER | TT_UPPER_FROM_CUT;
  e.generation = tt_generation;
  e.upper_depth = static_cast<uint8_t>(depth);
  e.upper_value = static_cast<int16_t>(value);
  b.write(i);
}

void tt_store_lower_all(Worker &w, Move move, int depth, int value) {
  mark_dirty();
  value = table_value_in(w, value);
  uint64_t key = w.cur_ply->key;
  BucketCopy b(tt_bucket(key));
  const int i = find_in_place(b, high_half(key), [&](const TTEntry &x) {
    return (x.lower_depth == 0 || (x.flags & TT_LOWER_FROM_ALL)) && x.lower_depth <= depth;
  });
  if (i < 0) {
    b.slots[victim(b)].store(lower_entry(high_half(key), TT_LOWER | TT_LOWER_FROM_ALL, move, depth, value));
    return;
  }
  TTEntry &e = b.e[i];
  e.flags |= TT_LOWER | TT_LOWER_FROM_ALL;
  e.generation = tt_generation;
  e.lower_depth = static_cast<uint8_t>(depth);
  e.move = static_cast<uint16_t>(move & 0x7fff);
  e.lower_value = static_cast<int16_t>(value);
  b.write(i);
}

void tt_store_exact(Worker &w, Move move, int depth, int value) {
  mark_dirty();
  pv_store(w, move & 0x7fff, depth, value);
  value = table_value_in(w, value);
  uint64_t key = w.cur_ply->key;
  uint32_t key_high = high_half(key);
  BucketCopy b(tt_bucket(key));
  auto shallow_enough = [&](const TTEntry &x) { return std::max(x.upper_depth, x.lower_depth) <= depth; };
  TTEntry exact = lower_entry(key_high, TT_EXACT, move, depth, value);
  exact.upper_depth = static_cast<uint8_t>(depth);
  exact.upper_value = static_cast<int16_t>(value);
  const int i = find_in_place(b, key_high, shallow_enough);
  if (i < 0) {
    b.slots[victim(b)].store(exact);
    return;
  }
  b.e[i] = exact;
  b.write(i);
  // Shallower duplicates of the same position further on would only shadow
  // the exact entry; wipe them and age them so that they go first.
  for (int x = i + 1; x < 4; ++x) {
    if (b.e[x].key_high == key_high && shallow_enough(b.e[x])) {
      b.e[x] = TTEntry{};
      b.e[x].generation = static_cast<uint8_t>(tt_generation ^ 0x80);
      b.write(x);
    }
  }
}

void pv_store(Worker &w, Move move, int depth, int value) {
  mark_dirty();
  uint64_t key = w.cur_ply->key;
  PVSlot *bucket = pv_bucket(key);
  PVEntry entries[4];
  for (int i = 0; i < 4; ++i) entries[i] = bucket[i].load();
  int found = -1;
  for (int i = 0; i < 4 && found < 0; ++i)
    if (entries[i].key_low == low_half(key) && entries[i].key_high == high_half(key)) found = i;
  if (found < 0) {
    auto score = [](const PVEntry &x) { return age(x.generation) * 256 + 256 - x.depth; };
    found = 0;
    for (int i = 1; i < 4; ++i)
      if (score(entries[i]) > score(entries[found])) found = i;
    entries[found].key_low = low_half(key);
    entries[found].key_high = high_half(key);
  }
  PVEntry &e = entries[found];
  e.generation = tt_generation;
  e.depth = static_cast<uint8_t>(depth);
  e.value = value;
  e.move = static_cast<uint16_t>(move & 0x7fff);
  bucket[found].store(e);
}
