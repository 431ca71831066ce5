/*
 * Holds the busy marks; busy_reset must run before helpers start, as `shared` is not atomic.
 */
#include "search/busy.h"

namespace busy_detail {
std::atomic<uint64_t> marks[ENTRIES];
bool shared = false;
} // namespace busy_detail

void busy_reset(bool shared) {
  for (auto &m : busy_detail::marks) m.store(0, std::memory_order_relaxed);
  busy_detail::shared = shared;
}
