// Positions that some thread is searching right now, near the root: the one
// thing the threads tell each other besides the shared tables. A thread
// that reaches a position another one is busy with has two ways not to do
// the same work twice: it leaves that move for last (by then the other
// thread's result is in the table), or, inside the position, it reduces
// its late moves further. With one thread nothing is marked or read.
#pragma once

#include "search/search.h"

#include <atomic>
#include <cstdint>

namespace busy_detail {
constexpr int ENTRIES = 4096;
// A mark is the key with its low bits replaced by the marking thread's
// index + 1, so that one word tells both; 0 is a free slot.
constexpr uint64_t OWNER_BITS = 0x3ff;
static_assert(MAX_SEARCH_THREADS < OWNER_BITS);
extern std::atomic<uint64_t> marks[ENTRIES];
// Set for the whole of a search with helpers.
extern bool shared;
// Nodes this many plies or fewer from the root mark themselves: deeper,
// the subtrees are too small for two threads to meet in one for long.
constexpr int MARK_PLIES = 8;
inline std::atomic<uint64_t> &slot_of(uint64_t key) { return marks[(key >> 40) & (ENTRIES - 1)]; }
} // namespace busy_detail

// Moves a node may leave for last; beyond them it searches in order.
constexpr int DEFER_CAPACITY = 16;
// How much further a node that another thread is in reduces its late quiet
// moves (half-plies): the other thread's result reaches the table soon, and
// the two threads then search different trees.
constexpr int BUSY_REDUCTION = 2;

// At the start of each search: every slot free, and whether helpers take
// part (without them nothing is marked, read or left for last).
void busy_reset(bool shared);

// Whether another thread than `thread_index` is searching `key` now.
inline bool busy_elsewhere(uint64_t key, int thread_index) {
  using namespace busy_detail;
  const uint64_t word = slot_of(key).load(std::memory_order_relaxed);
  return word != 0 && (word & ~OWNER_BITS) == (key & ~OWNER_BITS) &&
         (word & OWNER_BITS) != static_cast<uint64_t>(thread_index + 1);
}
// Whether the children of a node this far from the root mark themselves,
// so that the node may leave the busy ones for last.
inline bool busy_children_marked(int plies_from_root) {
  return busy_detail::shared && plies_from_root < busy_detail::MARK_PLIES;
}

// Held by a node for as long as it searches: marks the position as taken
// when its slot is free, and tells whether another thread holds it.
class BusyMark {
public:
  BusyMark(uint64_t key, int thread_index, int plies_from_root) {
    using namespace busy_detail;
    if (!shared || plies_from_root > MARK_PLIES) return;
    std::atomic<uint64_t> &s = slot_of(key);
    const uint64_t word = s.load(std::memory_order_relaxed);
    const uint64_t mine = (key & ~OWNER_BITS) | static_cast<uint64_t>(thread_index + 1);
    if (word == 0) {
      // Two threads may both see it free; the later store wins, the other
      // thread's release below then frees the slot early: harmless.
      s.store(mine, std::memory_order_relaxed);
      slot_ = &s;
      mine_ = mine;
    } else {
      elsewhere_ = busy_elsewhere(key, thread_index);
    }
  }
  ~BusyMark() {
    if (slot_ != nullptr && slot_->load(std::memory_order_relaxed) == mine_)
      slot_->store(0, std::memory_order_relaxed);
  }
  BusyMark(const BusyMark &) = delete;
  BusyMark &operator=(const BusyMark &) = delete;
  // Another thread is searching this position.
  bool elsewhere() const { return elsewhere_; }

private:
  std::atomic<uint64_t> *slot_ = nullptr;
  uint64_t mine_ = 0;
  bool elsewhere_ = false;
};

// A node's move words in its own order, then the ones it left for last.
// The first move is never left: one thread of those that meet in a node
// must go on into the moves the others are in, or none would.
class DeferredMoves {
public:
  explicit DeferredMoves(bool enabled) : enabled_(enabled) {}
  // The next word: `source()`'s until it answers 0, then the deferred
  // ones in the order they were left; 0 at the end.
  template <class Source> uint32_t next(Source source) {
    if (!replaying_) {
      if (const uint32_t word = source()) return word;
      replaying_ = true;
    }
    return replayed_ < count_ ? words_[replayed_++] : 0;
  }
  // Words handed out now are deferred ones.
  bool replaying() const { return replaying_; }
  // After a move is made: true when it is to be taken back and left for
  // last, because another thread is in the position it reached (then give
  // the word to defer); else the node goes on with it.
  bool leaves(uint64_t child_key, int thread_index) {
    if (enabled_ && went_on_ && !replaying_ && count_ < DEFER_CAPACITY && busy_elsewhere(child_key, thread_index))
      return true;
    went_on_ = true;
    return false;
  }
  void defer(uint32_t word) { words_[count_++] = word; }

private:
  uint32_t words_[DEFER_CAPACITY];
  int count_ = 0, replayed_ = 0;
  bool enabled_, went_on_ = false, replaying_ = false;
};
// A deferred word of the deep searches keeps whether the move came from
// the quiet list, which their pruning and reductions read.
constexpr uint32_t DEFERRED_QUIET = 1u << 31;
