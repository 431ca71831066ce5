// Transposition-table and PV-table store rules, replacement, generations
// and sizing.
#include "search/busy.h"
#include "search/search.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uint64_t KEY = 0x123456789abcdef0ull; // bucket by the low half
constexpr uint32_t KEY_LOW = static_cast<uint32_t>(KEY);
constexpr uint32_t KEY_HIGH = static_cast<uint32_t>(KEY >> 32);

// A key in the same bucket as KEY but for another position.
uint64_t other_key(uint32_t n) { return (static_cast<uint64_t>(KEY_HIGH + n) << 32) | KEY_LOW; }

class TT : public ::testing::Test {
protected:
  void SetUp() override {
    tt_allocate(4);
    w.cur_ply = &w.ply_stack[5];
    w.cur_ply->key = KEY;
  }
  TTSlot *bucket() { return tt_bucket(KEY); }
  int matching(uint32_t key_high = KEY_HIGH) {
    int n = 0;
    for (int i = 0; i < 4; ++i) n += bucket()[i].load().key_high == key_high && bucket()[i].load().flags != 0;
    return n;
  }
  TTSlot *find(uint8_t flag) {
    for (int i = 0; i < 4; ++i)
      if (bucket()[i].load().key_high == KEY_HIGH && (bucket()[i].load().flags & flag)) return bucket() + i;
    return nullptr;
  }
  // A 40-deep entry and three 2-deep ones from the previous search, the
  // shallow three refreshed by this one: which goes for a new key?
  void deep_entry_one_search_old() {
    tt_new_search();
    tt_store_upper(KEY_LOW, KEY_HIGH + 1, 40, 0);
    for (uint32_t i = 2; i <= 4; ++i) tt_store_upper(KEY_LOW, KEY_HIGH + i, 2, 0);
    tt_new_search();
    for (uint32_t i = 2; i <= 4; ++i) tt_store_upper(KEY_LOW, KEY_HIGH + i, 2, 0); // refreshed in place
  }
};

TEST_F(TT, SizingAndBucketMask) {
  EXPECT_EQ(tt_allocate(4), 4);
  EXPECT_EQ(tt_entries, 262144u);
  EXPECT_EQ(tt_mask, 262140u);
  EXPECT_EQ(tt_allocate(100), 64);
  EXPECT_EQ(tt_entries, 64u * 65536);
  // Above 2 GB the sizes need 64 bits; fresh pages cost nothing to map.
  EXPECT_EQ(tt_allocate(16384), 16384);
  EXPECT_EQ(tt_entries, 16384ull * 65536);
  EXPECT_EQ(tt_mask, 16384ull * 65536 - 4);
  tt_store_lower(0xfffffffcu, 7, 0x1234, 6, 50);
  EXPECT_EQ(trans_table[0xfffffffcu & tt_mask].load().lower_depth, 6);
  EXPECT_EQ(tt_allocate(4), 4);
  EXPECT_EQ(tt_generation, 0);
}

TEST_F(TT, LowerThenUpperShareOneEntry) {
  tt_store_lower(KEY_LOW, KEY_HIGH, 0x0abc, 10, 35);
  tt_store_upper(KEY_LOW, KEY_HIGH, 12, 80);
  ASSERT_EQ(matching(), 1);
  TTSlot *e = find(TT_LOWER);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->load().flags, TT_LOWER | TT_UPPER);
  EXPECT_EQ(e->load().lower_depth, 10);
  EXPECT_EQ(e->load().lower_value, 35);
  EXPECT_EQ(e->load().move, 0x0abc);
  EXPECT_EQ(e->load().upper_depth, 12);
  EXPECT_EQ(e->load().upper_value, 80);
  EXPECT_EQ(e->load().spare, 0);
}

TEST_F(TT, MoveIsMaskedTo15Bits) {
  tt_store_lower(KEY_LOW, KEY_HIGH, 0xffffffffu, 4, 1);
  EXPECT_EQ(find(TT_LOWER)->load().move, 0x7fff);
}

TEST_F(TT, UpperOverExactMakesSecondEntry) {
  tt_store_exact(w, 0x0123, 8, 20);
  tt_store_upper(KEY_LOW, KEY_HIGH, 10, -5);
  EXPECT_EQ(matching(), 2);
  TTSlot *exact = find(TT_EXACT);
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(exact->load().flags, TT_EXACT);
  EXPECT_EQ(exact->load().upper_depth, 8);
  EXPECT_EQ(exact->load().lower_depth, 8);
  EXPECT_EQ(exact->load().upper_value, 20);
  EXPECT_EQ(exact->load().lower_value, 20);
}

TEST_F(TT, DeeperHalfIsNotOverwrittenInPlace) {
  tt_store_upper(KEY_LOW, KEY_HIGH, 9, 10);
  tt_store_upper(KEY_LOW, KEY_HIGH, 7, 20); // shallower: a new entry
  EXPECT_EQ(matching(), 2);
  tt_store_lower(KEY_LOW, KEY_HIGH, 5, 12, 30);
  tt_store_lower(KEY_LOW, KEY_HIGH, 6, 12, 40); // equal depth: in place
  int lowers = 0;
  for (int i = 0; i < 4; ++i) lowers += bucket()[i].load().key_high == KEY_HIGH && bucket()[i].load().lower_depth != 0;
  EXPECT_EQ(lowers, 1);
}

TEST_F(TT, CutAndAllMarksAndTheirInPlaceRules) {
  // A plain upper half of any depth is never replaced by a cut-node bound.
  tt_store_upper(KEY_LOW, KEY_HIGH, 5, 10);
  tt_store_upper_cut(w, 20, 30);
  EXPECT_EQ(matching(), 2);
  TTSlot *cut = find(TT_UPPER_FROM_CUT);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->load().flags, TT_UPPER | TT_UPPER_FROM_CUT);
  EXPECT_EQ(cut->load().upper_depth, 20);
  // A plain fail-low over a cut-node bound alone clears the mark.
  tt_clear();
  tt_store_upper_cut(w, 8, 30);
  tt_store_upper(KEY_LOW, KEY_HIGH, 8, 15);
  ASSERT_EQ(matching(), 1);
  EXPECT_EQ(find(TT_UPPER)->load().flags, TT_UPPER);
  EXPECT_EQ(find(TT_UPPER)->load().upper_value, 15);

  tt_clear();
  tt_store_lower_all(w, 0x0222, 6, 40);
  TTSlot *all = find(TT_LOWER_FROM_ALL);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->load().flags, TT_LOWER | TT_LOWER_FROM_ALL);
  // An empty upper half lets the cut-node store join the same entry.
  tt_store_upper_cut(w, 4, -10);
  EXPECT_EQ(matching(), 1);
  EXPECT_EQ(all->load().flags, TT_LOWER | TT_LOWER_FROM_ALL | TT_UPPER | TT_UPPER_FROM_CUT);
  tt_store_lower(KEY_LOW, KEY_HIGH, 0x0333, 6, 50);
  EXPECT_EQ(all->load().flags, TT_LOWER | TT_UPPER | TT_UPPER_FROM_CUT);
  EXPECT_EQ(all->load().move, 0x0333);
}

TEST_F(TT, ExactStoreRules) {
  // Not in place over a deeper lower half: the exact result goes elsewhere.
  tt_store_lower(KEY_LOW, KEY_HIGH, 0x0111, 12, 5);
  tt_store_exact(w, 0x0222, 9, 7);
  EXPECT_EQ(matching(), 2);
  EXPECT_EQ(find(TT_LOWER)->load().lower_depth, 12);

  // In place over the first shallow-enough entry; later shallow duplicates
  // are wiped and aged 128.
  tt_clear();
  tt_new_search();
  tt_store_upper(KEY_LOW, KEY_HIGH, 3, 1);
  TTSlot *first = find(TT_UPPER);
  tt_store_upper_cut(w, 4, 2);
  TTSlot *second = find(TT_UPPER_FROM_CUT);
  ASSERT_GT(second, first);
  tt_store_exact(w, 0x0444, 6, 9);
  EXPECT_EQ(first->load().flags, TT_EXACT);
  EXPECT_EQ(first->load().move, 0x0444);
  EXPECT_EQ(second->load().key_high, 0u);
  EXPECT_EQ(second->load().flags, 0);
  EXPECT_EQ(second->load().generation, tt_generation ^ 0x80);
  // The PV table got the same result under the full key.
  PVSlot *pv = pv_bucket(KEY);
  bool found = false;
  for (int i = 0; i < 4; ++i)
    if (pv[i].load().key_low == KEY_LOW && pv[i].load().key_high == KEY_HIGH) {
      found = true;
      EXPECT_EQ(pv[i].load().move, 0x0444);
      EXPECT_EQ(pv[i].load().depth, 6);
      EXPECT_EQ(pv[i].load().value, 9);
      EXPECT_EQ(pv[i].load().generation, tt_generation);
    }
  EXPECT_TRUE(found);
}

TEST_F(TT, ReplacementPrefersOldThenShallow) {
  tt_new_search();
  const int depths[4] = {9, 4, 7, 4};
  for (uint32_t i = 0; i < 4; ++i) tt_store_upper(KEY_LOW, KEY_HIGH + 1 + i, depths[i], 0);
  // The first of the two shallowest goes.
  tt_store_upper(KEY_LOW, KEY_HIGH, 8, 0);
  EXPECT_EQ(bucket()[1].load().key_high, KEY_HIGH);
  EXPECT_EQ(bucket()[3].load().key_high, KEY_HIGH + 4);

  // An entry from the previous search goes before any current one, even a
  // deep one before a shallow one.
  tt_clear();
  deep_entry_one_search_old();
  tt_store_upper(KEY_LOW, KEY_HIGH, 2, 0);
  EXPECT_EQ(bucket()[0].load().key_high, KEY_HIGH);

  // Ages count from the current generation across the wrap at 255.
  tt_clear();
  for (int i = 0; i < 255; ++i) tt_new_search();
  EXPECT_EQ(tt_generation, 255);
  for (uint32_t i = 1; i <= 4; ++i) tt_store_upper(KEY_LOW, KEY_HIGH + i, 2, 0);
  tt_new_search();
  EXPECT_EQ(tt_generation, 0);
  for (uint32_t i = 2; i <= 4; ++i) tt_store_upper(KEY_LOW, KEY_HIGH + i, 2, 0);
  tt_store_upper(KEY_LOW, KEY_HIGH, 2, 0);
  EXPECT_EQ(bucket()[0].load().key_high, KEY_HIGH);
  EXPECT_EQ(matching(KEY_HIGH + 1), 0);
}

TEST_F(TT, WithSeveralWritersAgeWeighsAsDepth) {
  struct ManyWriters {
    ManyWriters() { tt_many_writers = true; }
    ~ManyWriters() { tt_many_writers = false; }
  } many;
  deep_entry_one_search_old();
  // One search old, the deep entry outlives a shallow one of this search.
  tt_store_upper(KEY_LOW, KEY_HIGH, 2, 0);
  EXPECT_EQ(bucket()[0].load().key_high, KEY_HIGH + 1);
  EXPECT_EQ(bucket()[1].load().key_high, KEY_HIGH);
  // Three searches old, it goes first after all.
  for (int i = 0; i < 2; ++i) tt_new_search();
  for (const uint32_t i : {0u, 3u, 4u}) tt_store_upper(KEY_LOW, KEY_HIGH + i, 2, 0);
  tt_store_upper(KEY_LOW, KEY_HIGH + 5, 2, 0);
  EXPECT_EQ(bucket()[0].load().key_high, KEY_HIGH + 5);
}

TEST_F(TT, PvStoreOverwritesSameKeyWithoutDepthTest) {
  pv_store(w, 0x0101, 20, 5);
  pv_store(w, 0x0202, 2, 6);
  PVSlot *pv = pv_bucket(KEY);
  int n = 0;
  for (int i = 0; i < 4; ++i)
    if (pv[i].load().key_low == KEY_LOW && pv[i].load().key_high == KEY_HIGH) {
      ++n;
      EXPECT_EQ(pv[i].load().move, 0x0202);
      EXPECT_EQ(pv[i].load().depth, 2);
    }
  EXPECT_EQ(n, 1);
}

TEST_F(TT, HashfullCountsThisSearchsEntriesAmongTheFirstThousand) {
  tt_clear();
  tt_new_search();
  EXPECT_EQ(tt_hashfull(), 0);
  // Buckets 0, 4, ... 996 lie in the sample, 1000 and beyond do not.
  for (uint32_t low = 0; low < 1200; low += 4) tt_store_upper(low, 7, 3, 0);
  tt_store_lower(0, 8, 0x0101, 3, 0); // a second entry of bucket 0
  EXPECT_EQ(tt_hashfull(), 251);
  // The next search counts only what it writes or refreshes itself.
  tt_new_search();
  EXPECT_EQ(tt_hashfull(), 0);
  tt_store_upper(8, 7, 5, 0);
  EXPECT_EQ(tt_hashfull(), 1);
  // After the generation wraps, empty entries still do not count.
  tt_clear();
  for (int i = 0; i < 256; ++i) tt_new_search();
  EXPECT_EQ(tt_generation, 0);
  EXPECT_EQ(tt_hashfull(), 0);
}

TEST_F(TT, ClearMakesEveryProbeMiss) {
  tt_new_search();
  tt_store_exact(w, 0x0123, 8, 20);
  w.cur_ply->key = other_key(9);
  tt_store_lower(static_cast<uint32_t>(other_key(9)), static_cast<uint32_t>(other_key(9) >> 32), 1, 3, 3);
  tt_clear();
  EXPECT_EQ(tt_generation, 0);
  for (uint64_t i = 0; i < tt_entries; ++i) ASSERT_EQ(trans_table[i].load().key_high | trans_table[i].load().flags, 0u);
  for (int i = 0; i < PV_HASH_ENTRIES; ++i) ASSERT_EQ(pv_hash[i].load().key_high | pv_hash[i].load().move, 0u);
}

// Every page of the table is in memory: a timed search must never wait for
// the kernel to find (or compact) memory for the pages it touches first.
// Tables of 256 MB to 1 GB are ones whose pages used to be handed back at a clear.
TEST_F(TT, TablePagesAreBackedWhenMadeAndAfterAClear) {
  auto all_resident = [] {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = tt_entries * sizeof(TTSlot);
    std::vector<unsigned char> in((bytes + page - 1) / page);
    if (mincore(static_cast<void *>(trans_table), bytes, in.data()) != 0) return false;
    for (unsigned char c : in)
      if (!(c & 1)) return false;
    return true;
  };
  ASSERT_EQ(tt_allocate(256), 256);
  EXPECT_TRUE(all_resident());
  tt_new_search();
  tt_store_exact(w, 0x0123, 8, 20);
  tt_clear();
  EXPECT_TRUE(all_resident());
  tt_allocate(4);
}

#if defined(__SANITIZE_ADDRESS__)
#define VESPIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESPIN_ASAN 1
#endif
#endif

TEST_F(TT, FailedAllocationKeepsAUsableTable) {
#ifdef VESPIN_ASAN
  GTEST_SKIP() << "the address-space limit cannot be set under AddressSanitizer";
#else
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    tt_allocate(64);
    // Leave room for the 64 MB held and a little more, but not for 1 GB.
    rlimit lim;
    getrlimit(RLIMIT_AS, &lim);
    FILE *f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f == nullptr || std::fscanf(f, "%lu", &pages) != 1) _exit(10);
    std::fclose(f);
    lim.rlim_cur = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + (300ul << 20);
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(11);
    // Growing beyond the limit: the largest power of two that fits, and at
    // least the table held before.
    int got = tt_allocate(16384);
    if (got < 64 || got > 256) _exit(12);
    if (tt_entries != 65536ull * static_cast<uint64_t>(got)) _exit(13);
    w.cur_ply = &w.ply_stack[3];
    w.cur_ply->key = KEY;
    tt_store_exact(w, 0x0123, 8, 20); // the table is writable
    if (tt_bucket(KEY)[0].load().key_high != KEY_HIGH) _exit(14);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// The marks of positions being searched: seen by the other threads only,
// only while the node holds them (an abandoned search included), and only
// near the root of a search with helpers.
TEST(BusyMarks, OtherThreadsSeeAPositionOnlyWhileItIsHeld) {
  constexpr uint64_t key = 0x0123456789abcdefull;
  busy_reset(true);
  {
    const BusyMark held(key, 0, 3);
    EXPECT_FALSE(held.elsewhere());
    EXPECT_TRUE(busy_elsewhere(key, 1));
    EXPECT_FALSE(busy_elsewhere(key, 0)) << "a thread is not busy elsewhere with its own node";
    EXPECT_FALSE(busy_elsewhere(key ^ (1ull << 63), 1)) << "another position on the same slot";
    const BusyMark second(key, 1, 3);
    EXPECT_TRUE(second.elsewhere());
  }
  EXPECT_FALSE(busy_elsewhere(key, 1)) << "released when the node ends";
  try {
    const BusyMark held(key, 0, 1);
    throw SearchAborted{};
  } catch (const SearchAborted &) {
  }
  EXPECT_FALSE(busy_elsewhere(key, 1)) << "released when a search is abandoned";
  {
    const BusyMark deep(key, 0, busy_detail::MARK_PLIES + 1);
    EXPECT_FALSE(busy_elsewhere(key, 1)) << "too far from the root to mark";
  }
  busy_reset(false);
  {
    const BusyMark alone(key, 0, 1);
    EXPECT_FALSE(busy_elsewhere(key, 1)) << "nothing is marked without helpers";
  }
}

// A node that meets other threads still searches every move once: its own
// order first (the first move never left), then the left ones in order.
TEST(BusyMarks, ADeferringNodeSearchesEveryMoveOnce) {
  constexpr uint64_t BUSY = 0x1111111111111000ull, FREE = 0x2222222222222000ull;
  busy_reset(true);
  const BusyMark other(BUSY, 1, 2);
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "deferring" : "not deferring");
    const uint32_t words[] = {1, 2, 3, 4, 5, 0};
    const bool busy[] = {true, true, false, true, false};
    DeferredMoves later(enabled);
    std::vector<uint32_t> order;
    size_t next = 0;
    while (const uint32_t word = later.next([&] { return words[next] ? words[next++] : 0u; })) {
      if (!later.replaying() && later.leaves(busy[word - 1] ? BUSY : FREE, 0)) {
        later.defer(word);
        continue;
      }
      order.push_back(word);
    }
    const std::vector<uint32_t> expected = enabled ? std::vector<uint32_t>{1, 3, 5, 2, 4} : std::vector<uint32_t>{1, 2, 3, 4, 5};
    EXPECT_EQ(order, expected);
  }
  busy_reset(false);
}

} // namespace
