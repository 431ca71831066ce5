// The transposition table and the PV table: allocation, clearing,
// generations and every store rule. Probing is done by the searches
// themselves, each with the cut-off rules of its node type.
#include "search/search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <sys/mman.h>

TTEntry *trans_table = nullptr;
uint64_t tt_entries = 0;
uint64_t tt_mask = 0;
uint8_t tt_generation = 0;
PVEntry pv_hash[PV_HASH_ENTRIES];

namespace {

constexpr uint64_t ENTRIES_PER_MB = 65536;

// Used only when not even one megabyte can be mapped, so that the searches
// always have a table to read and write. Untouched BSS costs nothing.
TTEntry fallback_table[ENTRIES_PER_MB];

uint64_t mapped_bytes = 0; // 0 while the table is the fallback or absent

// Fresh anonymous pages read as zero, so a table that nobody has written
// since it was mapped or cleared need not be cleared again; start-up maps
// the default table and new_game clears it right after.
bool tables_dirty = false;

TTEntry *map_table(uint64_t bytes) {
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  return static_cast<TTEntry *>(p);
}

void release_table() {
  if (mapped_bytes != 0) munmap(trans_table, mapped_bytes);
  trans_table = nullptr;
  mapped_bytes = 0;
}

// Handing the pages of a large table back makes them read as zero again at
// the cost of the pages a search has touched, where writing zeros would
// touch every page: seconds, and all of its memory, for a table of
// gigabytes. Small tables are zeroed in place and stay resident, so that
// the next search does not pay the page faults.
constexpr uint64_t RELEASE_PAGES_FROM_BYTES = 256ull << 20;

void zero_table() {
  const uint64_t bytes = tt_entries * sizeof(TTEntry);
  if (mapped_bytes >= RELEASE_PAGES_FROM_BYTES && madvise(trans_table, mapped_bytes, MADV_DONTNEED) == 0) return;
  std::memset(trans_table, 0, bytes);
}

void use_table(TTEntry *table, uint64_t megabytes) {
  trans_table = table;
  tt_entries = ENTRIES_PER_MB * megabytes;
  tt_mask = tt_entries - 4;
}

int age(uint8_t generation) { return static_cast<uint8_t>(generation - tt_generation); }

int replace_score(const TTEntry &e) {
  return age(e.generation) * 256 + 256 - std::max(e.upper_depth, e.lower_depth);
}

// The entry of the bucket that a store overwrites when it may update none
// in place: the oldest, then the shallowest; the first one on a tie.
TTEntry *victim(TTEntry *bucket) {
  TTEntry *best = bucket;
  for (int i = 1; i < 4; ++i)
    if (replace_score(bucket[i]) > replace_score(*best)) best = bucket + i;
  return best;
}

template <typename CanUpdate> TTEntry *find_in_place(TTEntry *bucket, uint32_t key_high, CanUpdate can_update) {
  for (int i = 0; i < 4; ++i)
    if (bucket[i].key_high == key_high && can_update(bucket[i])) return bucket + i;
  return nullptr;
}

void fill_upper(TTEntry *e, uint32_t key_high, uint8_t flags, int depth, int value) {
  *e = TTEntry{};
  e->key_high = key_high;
  e->flags = flags;
  e->generation = tt_generation;
  e->upper_depth = static_cast<uint8_t>(depth);
  e->upper_value = static_cast<int16_t>(value);
}

void fill_lower(TTEntry *e, uint32_t key_high, uint8_t flags, Move move, int depth, int value) {
  *e = TTEntry{};
  e->key_high = key_high;
  e->flags = flags;
  e->generation = tt_generation;
  e->lower_depth = static_cast<uint8_t>(depth);
  e->move = static_cast<uint16_t>(move & 0x7fff);
  e->lower_value = static_cast<int16_t>(value);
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
  TTEntry *table = nullptr;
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
  if (!fresh && tables_dirty) zero_table();
  if (tables_dirty) std::memset(pv_hash, 0, sizeof pv_hash);
  tables_dirty = false;
  tt_generation = 0;
  return static_cast<int>(got);
}

void tt_clear() {
  if (tables_dirty) {
    zero_table();
    std::memset(pv_hash, 0, sizeof pv_hash);
    tables_dirty = false;
  }
  tt_generation = 0;
}

void tt_new_search() {
  ++tt_generation;
  // Searches write the tables only after this point; generation refreshes
  // on probe hits need an entry that was stored first.
  tables_dirty = true;
}

void tt_store_upper(uint32_t key_low, uint32_t key_high, int depth, int value) {
  tables_dirty = true;
  TTEntry *bucket = trans_table + (key_low & tt_mask);
  TTEntry *e = find_in_place(bucket, key_high, [&](const TTEntry &x) {
    return !(x.flags & TT_EXACT) && x.upper_depth <= depth;
  });
  if (e == nullptr) {
    fill_upper(victim(bucket), key_high, TT_UPPER, depth, value);
    return;
  }
  e->upper_depth = static_cast<uint8_t>(depth);
  e->upper_value = static_cast<int16_t>(value);
  e->generation = tt_generation;
  e->flags = static_cast<uint8_t>((e->flags & ~TT_UPPER_FROM_CUT) | TT_UPPER);
}

void tt_store_lower(uint32_t key_low, uint32_t key_high, Move move, int depth, int value) {
  tables_dirty = true;
  TTEntry *bucket = trans_table + (key_low & tt_mask);
  TTEntry *e = find_in_place(bucket, key_high, [&](const TTEntry &x) {
    return !(x.flags & TT_EXACT) && x.lower_depth <= depth;
  });
  if (e == nullptr) {
    fill_lower(victim(bucket), key_high, TT_LOWER, move, depth, value);
    return;
  }
  e->lower_depth = static_cast<uint8_t>(depth);
  e->move = static_cast<uint16_t>(move & 0x7fff);
  e->lower_value = static_cast<int16_t>(value);
  e->generation = tt_generation;
  e->flags = static_cast<uint8_t>((e->flags & ~TT_LOWER_FROM_ALL) | TT_LOWER);
}

void tt_store_upper_cut(Worker &w, int depth, int value) {
  tables_dirty = true;
  uint64_t key = w.cur_ply->key;
  TTEntry *bucket = tt_bucket(key);
  // A plain or exact upper bound is trusted more than one from a cut node,
  // so this store never overwrites it in place.
  TTEntry *e = find_in_place(bucket, high_half(key), [&](const TTEntry &x) {
    return (x.upper_depth == 0 || (x.flags & TT_UPPER_FROM_CUT)) && x.upper_depth <= depth;
  });
  if (e == nullptr) {
    fill_upper(victim(bucket), high_half(key), TT_UPPER | TT_UPPER_FROM_CUT, depth, value);
    return;
  }
  e->flags |= TT_UPPER | TT_UPPER_FROM_CUT;
  e->generation = tt_generation;
  e->upper_depth = static_cast<uint8_t>(depth);
  e->upper_value = static_cast<int16_t>(value);
}

void tt_store_lower_all(Worker &w, Move move, int depth, int value) {
  tables_dirty = true;
  uint64_t key = w.cur_ply->key;
  TTEntry *bucket = tt_bucket(key);
  TTEntry *e = find_in_place(bucket, high_half(key), [&](const TTEntry &x) {
    return (x.lower_depth == 0 || (x.flags & TT_LOWER_FROM_ALL)) && x.lower_depth <= depth;
  });
  if (e == nullptr) {
    fill_lower(victim(bucket), high_half(key), TT_LOWER | TT_LOWER_FROM_ALL, move, depth, value);
    return;
  }
  e->flags |= TT_LOWER | TT_LOWER_FROM_ALL;
  e->generation = tt_generation;
  e->lower_depth = static_cast<uint8_t>(depth);
  e->move = static_cast<uint16_t>(move & 0x7fff);
  e->lower_value = static_cast<int16_t>(value);
}

void tt_store_exact(Worker &w, Move move, int depth, int value) {
  tables_dirty = true;
  pv_store(w, move & 0x7fff, depth, value);
  uint64_t key = w.cur_ply->key;
  uint32_t key_high = high_half(key);
  TTEntry *bucket = tt_bucket(key);
  auto shallow_enough = [&](const TTEntry &x) { return std::max(x.upper_depth, x.lower_depth) <= depth; };
  TTEntry *e = find_in_place(bucket, key_high, shallow_enough);
  if (e == nullptr) {
    TTEntry *v = victim(bucket);
    fill_lower(v, key_high, TT_EXACT, move, depth, value);
    v->upper_depth = static_cast<uint8_t>(depth);
    v->upper_value = static_cast<int16_t>(value);
    return;
  }
  fill_lower(e, key_high, TT_EXACT, move, depth, value);
  e->upper_depth = static_cast<uint8_t>(depth);
  e->upper_value = static_cast<int16_t>(value);
  // Shallower duplicates of the same position further on would only shadow
  // the exact entry; wipe them and age them so that they go first.
  for (TTEntry *x = e + 1; x < bucket + 4; ++x) {
    if (x->key_high == key_high && shallow_enough(*x)) {
      *x = TTEntry{};
      x->generation = static_cast<uint8_t>(tt_generation ^ 0x80);
    }
  }
}

void pv_store(Worker &w, Move move, int depth, int value) {
  tables_dirty = true;
  uint64_t key = w.cur_ply->key;
  PVEntry *bucket = pv_bucket(key);
  PVEntry *e = nullptr;
  for (int i = 0; i < 4 && e == nullptr; ++i)
    if (bucket[i].key_low == low_half(key) && bucket[i].key_high == high_half(key)) e = bucket + i;
  if (e == nullptr) {
    auto score = [](const PVEntry &x) { return age(x.generation) * 256 + 256 - x.depth; };
    e = bucket;
    for (int i = 1; i < 4; ++i)
      if (score(bucket[i]) > score(*e)) e = bucket + i;
    e->key_low = low_half(key);
    e->key_high = high_half(key);
  }
  e->generation = tt_generation;
  e->depth = static_cast<uint8_t>(depth);
  e->value = value;
  e->move = static_cast<uint16_t>(move & 0x7fff);
}
